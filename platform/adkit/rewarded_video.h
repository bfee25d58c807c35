#pragma once
// The ad network's rewarded video ad: one shared object for the whole process. Loaded with a
// request and an ad unit, presented full screen (the controller "rewardvideo"); while it plays it
// may grant its reward, and it closes when the user (or, in the running app, the ad itself after
// the play time) dismisses it.
// Main thread only; the delegate is called there too.
#include <memory>
#include <optional>
#include <string>

#include "adkit/ad_network_full_screen.h"
#include "foundation/error.h"
#include "ui/view_controller.h"

namespace adkit {

struct AdReward {
  std::string type;
  double amount = 0;
};

class RewardBasedVideoAd;

class RewardBasedVideoAdDelegate {
 public:
  virtual ~RewardBasedVideoAdDelegate() = default;
  virtual void rewardBasedVideoAdDidReceiveAd(const std::shared_ptr<RewardBasedVideoAd>& ad) = 0;
  virtual void rewardBasedVideoAdDidFailToLoad(const std::shared_ptr<RewardBasedVideoAd>& ad,
                                               const foundation::Error& error) = 0;
  virtual void rewardBasedVideoAdDidOpen(const std::shared_ptr<RewardBasedVideoAd>& ad) = 0;
  virtual void rewardBasedVideoAdDidStartPlaying(const std::shared_ptr<RewardBasedVideoAd>& ad) = 0;
  virtual void rewardBasedVideoAdDidRewardUser(const std::shared_ptr<RewardBasedVideoAd>& ad,
                                               const AdReward& reward) = 0;
  virtual void rewardBasedVideoAdDidClose(const std::shared_ptr<RewardBasedVideoAd>& ad) = 0;
  virtual void rewardBasedVideoAdWillLeaveApplication(
      const std::shared_ptr<RewardBasedVideoAd>& ad) = 0;
};

class RewardBasedVideoAd : public FullScreenAd,
                           public std::enable_shared_from_this<RewardBasedVideoAd> {
 public:
  static std::shared_ptr<RewardBasedVideoAd> sharedInstance();

  // Held weakly: a delegate that is gone or cleared gets no callbacks.
  std::shared_ptr<RewardBasedVideoAdDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<RewardBasedVideoAdDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // The unit is passed on as given, missing or empty included.
  void loadRequest(std::shared_ptr<const Request> request, std::optional<std::string> adUnitID);
  // The unit of the last load.
  const std::optional<std::string>& adUnitID() const { return adUnitID_; }

  // Presents the loaded video (did-open and did-start-playing follow). False, and nothing
  // happens, when it is not ready or the controller already presents something.
  bool presentFromRootViewController(ui::ViewController& controller);

 protected:
  void notifyDidReceive() override;
  void notifyDidFail(const foundation::Error& error) override;
  void notifyWillLeaveApplication() override;
  std::shared_ptr<NetworkAd> strongSelf() override { return shared_from_this(); }

 private:
  friend class AdNetwork;
  RewardBasedVideoAd() = default;
  void grantReward(const AdReward& reward);
  // Forgets delegate, load, unit and showing (tests start from a fresh shared ad).
  void resetState();

  std::weak_ptr<RewardBasedVideoAdDelegate> delegate_;
  std::optional<std::string> adUnitID_;
  uint64_t showingSerial_ = 0;
};

}  // namespace adkit
