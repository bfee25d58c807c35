#pragma once
// Interstitials of the ad network: the standard kind and the ad-manager kind, each made for one
// ad unit and good for one showing. Presented full screen (the controller "interstitial") from a
// view controller; closing it brings interstitialDidDismissScreen.
// Main thread only; the delegate is called there too.
#include <memory>
#include <string>

#include "adkit/ad_network_full_screen.h"
#include "foundation/error.h"
#include "ui/view_controller.h"

namespace adkit {

class Interstitial;

class InterstitialDelegate {
 public:
  virtual ~InterstitialDelegate() = default;
  virtual void interstitialDidReceiveAd(const std::shared_ptr<Interstitial>& ad) = 0;
  virtual void interstitialDidFailToReceiveAd(const std::shared_ptr<Interstitial>& ad,
                                              const foundation::Error& error) = 0;
  virtual void interstitialWillPresentScreen(const std::shared_ptr<Interstitial>& ad) = 0;
  virtual void interstitialDidDismissScreen(const std::shared_ptr<Interstitial>& ad) = 0;
  virtual void interstitialWillLeaveApplication(const std::shared_ptr<Interstitial>& ad) = 0;
};

class Interstitial : public FullScreenAd, public std::enable_shared_from_this<Interstitial> {
 public:
  explicit Interstitial(std::string adUnitID) : adUnitID_(std::move(adUnitID)) {}

  const std::string& adUnitID() const { return adUnitID_; }
  // Held weakly: a delegate that is gone or cleared gets no callbacks.
  std::shared_ptr<InterstitialDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<InterstitialDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  void loadRequest(std::shared_ptr<const Request> request) { startLoad(std::move(request)); }
  // Presents the loaded ad full screen (will-present follows). Nothing happens, and false is
  // answered, when it is not ready or the controller already presents something.
  bool presentFromRootViewController(ui::ViewController& controller);

 protected:
  void notifyDidReceive() override;
  void notifyDidFail(const foundation::Error& error) override;
  void notifyWillLeaveApplication() override;
  std::shared_ptr<NetworkAd> strongSelf() override { return shared_from_this(); }

 private:
  std::string adUnitID_;
  std::weak_ptr<InterstitialDelegate> delegate_;
};

// The ad-manager interstitial: the same behaviour, a kind of its own.
class AdManagerInterstitial : public Interstitial {
 public:
  using Interstitial::Interstitial;
};

}  // namespace adkit
