/*
 * Decides the outcomes of ad loads and showings for one shared AdNetwork. In automatic mode, a
 * started load ends after the launch settings' latency, filled unless adFill is "never". A started
 * rewarded video pays the default reward and closes after adDismissAfter. Each timer carries the
 * ad's load or showing serial and ends quietly when the serial has moved on. In manual mode
 * nothing is scheduled, and completeLoad, failLoad, grantReward and dismiss are called directly;
 * ManualScope switches to manual mode for its lifetime.
 */
#include "adkit/ad_network.h"

#include <memory>

#include "adkit/banner_view.h"
#include "adkit/interstitial.h"
#include "foundation/command_line.h"
#include "foundation/run_loop.h"

namespace adkit {

AdNetwork& AdNetwork::shared() {
  static AdNetwork network;
  return network;
}

void AdNetwork::reset() {
  mode_ = Mode::Automatic;
  RewardBasedVideoAd::sharedInstance()->resetState();
}

foundation::Error AdNetwork::noFillError() {
  return {kAdErrorDomain, kErrorNoFill, kNoFillDescription};
}

void AdNetwork::loadStarted(NetworkAd& ad) {
  if (mode_ != Mode::Automatic) return;
  const auto& settings = foundation::LaunchSettings::current();
  // Only a weak reference goes into the timer, so a pending load doesn't keep the ad alive.
  std::weak_ptr<NetworkAd> weak = ad.strongSelf();
  uint64_t serial = ad.loadSerial_;
  bool fill = settings.adFill != "never";
  foundation::RunLoop::main().performAfter(settings.adLatency, [weak, serial, fill] {
    auto ad = weak.lock();
    // A load superseded by a later one, or an ad that is gone, has no outcome.
    if (!ad || ad->loadSerial_ != serial) return;
    if (fill) {
      AdNetwork::shared().completeLoad(*ad);
    } else {
      auto error = noFillError();
      AdNetwork::shared().failLoad(*ad, error.code, error.localizedDescription);
    }
  });
}

bool AdNetwork::completeLoad(NetworkAd& ad) {
  // Returns false when no load is in progress, so a second completion, or one after a failure,
  // changes nothing.
  if (!ad.loading_) return false;
  // The strong reference keeps the ad alive while its delegate callbacks run, even if one of them
  // drops the last outside reference.
  auto keep = ad.strongSelf();  // alive through its callbacks
  ad.loading_ = false;
  ad.ready_ = true;
  ad.notifyDidReceive();
  return true;
}

bool AdNetwork::failLoad(NetworkAd& ad, int64_t code, const std::string& description) {
  if (!ad.loading_) return false;
  auto keep = ad.strongSelf();
  ad.loading_ = false;
  ad.ready_ = false;
  ad.notifyDidFail(foundation::Error{kAdErrorDomain, code, description});
  return true;
}

void AdNetwork::leaveApplication(NetworkAd& ad) {
  auto keep = ad.strongSelf();
  ad.notifyWillLeaveApplication();
}

void AdNetwork::presentScreen(BannerView& banner) {
  auto keep = banner.strongSelf();
  banner.notifyWillPresentScreen();
}

void AdNetwork::dismissScreen(BannerView& banner) {
  auto keep = banner.strongSelf();
  banner.notifyDidDismissScreen();
}

bool AdNetwork::grantReward(RewardBasedVideoAd& ad, const AdReward& reward) {
  // Only a rewarded video on screen can be rewarded; otherwise false and no callback.
  if (!ad.isPresented()) return false;
  auto keep = ad.shared_from_this();
  ad.grantReward(reward);
  return true;
}

bool AdNetwork::dismiss(FullScreenAd& ad) {
  auto keep = ad.strongSelf();
  return ad.presentation_.close();
}

void AdNetwork::rewardedVideoStartedPlaying(RewardBasedVideoAd& ad) {
  if (mode_ != Mode::Automatic) return;
  std::weak_ptr<RewardBasedVideoAd> weak = ad.shared_from_this();
  uint64_t showing = ad.showingSerial_;
  double playTime = foundation::LaunchSettings::current().adDismissAfter;
  foundation::RunLoop::main().performAfter(playTime, [weak, showing] {
    auto ad = weak.lock();
    // The user closed this showing early (no reward), or a later showing is on screen.
    if (!ad || ad->showingSerial_ != showing || !ad->isPresented()) return;
    // The reward is granted before the dismissal, so the ad is still presented when it pays.
    ad->grantReward(kDefaultReward);
    AdNetwork::shared().dismiss(*ad);
  });
}

AdNetwork::ManualScope::ManualScope() {
  // reset runs before manual mode is set, so leftover rewarded-video state from earlier showings
  // is cleared; the destructor resets back to automatic mode.
  AdNetwork::shared().reset();
  AdNetwork::shared().setMode(Mode::Manual);
}

AdNetwork::ManualScope::~ManualScope() {
  AdNetwork::shared().reset();
}

}  // namespace adkit
