#pragma once
// What every ad of the simulated network shares: a load that the network completes or fails,
// the ready state, and the request of the last load. The kinds (banner view, interstitial,
// rewarded video) turn the network's outcomes into their own delegate callbacks.
#include <cstdint>
#include <memory>

#include "adkit/ad_request.h"
#include "foundation/error.h"

namespace adkit {

class AdNetwork;

class NetworkAd {
 public:
  virtual ~NetworkAd() = default;

  // Loaded and not yet shown.
  bool isReady() const { return ready_; }
  // A load was started and has had no outcome yet.
  bool isLoading() const { return loading_; }
  // The request of the last load, nullptr before any.
  std::shared_ptr<const Request> lastRequest() const { return lastRequest_; }

 protected:
  // Starts a load; a load still pending is superseded and never has an outcome.
  void startLoad(std::shared_ptr<const Request> request);
  void setReady(bool ready) { ready_ = ready; }
  // Not ready, nothing pending (a pending outcome is dropped), no last request.
  void forgetLoad() {
    ready_ = loading_ = false;
    ++loadSerial_;
    lastRequest_.reset();
  }

  // The network's outcomes as the kind's delegate callbacks (main thread).
  virtual void notifyDidReceive() = 0;
  virtual void notifyDidFail(const foundation::Error& error) = 0;
  virtual void notifyWillLeaveApplication() = 0;
  // This ad as its owners hold it; empty when it is not held by a shared_ptr.
  virtual std::shared_ptr<NetworkAd> strongSelf() = 0;

 private:
  friend class AdNetwork;
  bool ready_ = false;
  bool loading_ = false;
  uint64_t loadSerial_ = 0;
  std::shared_ptr<const Request> lastRequest_;
};

}  // namespace adkit
