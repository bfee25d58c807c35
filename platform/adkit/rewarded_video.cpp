/*
 * Runs the one shared rewarded video: loading with a unit, presenting full screen with open,
 * start-playing and close callbacks, granting rewards, and resetting for tests. Each delegate call
 * reads the delegate at that moment, so a delegate changed inside a callback gets the later ones.
 * The network is told only when playing has actually started.
 */
#include "adkit/rewarded_video.h"

#include "adkit/ad_network.h"

namespace adkit {

std::shared_ptr<RewardBasedVideoAd> RewardBasedVideoAd::sharedInstance() {
  // Never destroyed: callbacks and delayed work may reach it until the process ends.
  static auto* instance = new std::shared_ptr<RewardBasedVideoAd>(new RewardBasedVideoAd());
  return *instance;
}

void RewardBasedVideoAd::loadRequest(std::shared_ptr<const Request> request,
                                     std::optional<std::string> adUnitID) {
  // The unit is stored before the load starts, so it is already in place when the network sees the
  // load.
  adUnitID_ = std::move(adUnitID);
  startLoad(std::move(request));
}

bool RewardBasedVideoAd::presentFromRootViewController(ui::ViewController& controller) {
  std::weak_ptr<RewardBasedVideoAd> weak = weak_from_this();
  bool shown = presentLoaded(controller, "rewardvideo", [weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate()) delegate->rewardBasedVideoAdDidClose(self);
  });
  if (!shown) return false;
  // Counted only for showings that actually went on screen.
  ++showingSerial_;
  auto self = shared_from_this();
  if (auto delegate = this->delegate()) delegate->rewardBasedVideoAdDidOpen(self);
  // The open callback may have closed it already.
  if (!isPresented()) return true;
  if (auto delegate = this->delegate()) delegate->rewardBasedVideoAdDidStartPlaying(self);
  AdNetwork::shared().rewardedVideoStartedPlaying(*this);
  return true;
}

void RewardBasedVideoAd::grantReward(const AdReward& reward) {
  if (auto delegate = this->delegate())
    delegate->rewardBasedVideoAdDidRewardUser(shared_from_this(), reward);
}

void RewardBasedVideoAd::resetState() {
  delegate_.reset();
  // The delegate was cleared just before, so closing a showing here runs its close handler without
  // a did-close reaching anyone; the unit and load are forgotten only afterwards.
  AdNetwork::shared().dismiss(*this);
  adUnitID_.reset();
  forgetLoad();
}

void RewardBasedVideoAd::notifyDidReceive() {
  if (auto delegate = this->delegate())
    delegate->rewardBasedVideoAdDidReceiveAd(shared_from_this());
}

void RewardBasedVideoAd::notifyDidFail(const foundation::Error& error) {
  if (auto delegate = this->delegate())
    delegate->rewardBasedVideoAdDidFailToLoad(shared_from_this(), error);
}

void RewardBasedVideoAd::notifyWillLeaveApplication() {
  if (auto delegate = this->delegate())
    delegate->rewardBasedVideoAdWillLeaveApplication(shared_from_this());
}

}  // namespace adkit
