// The ad network's callbacks, each turned into one ad event for the pages.
#include "adkit/ad_event_data.h"
#include "ads/AdMobPlugin.h"
#include "foundation/format.h"

namespace {
// Kind names passed with each event, telling the pages whether a banner, an interstitial or the
// rewarded video called back.
constexpr const char* kBanner = "banner";
constexpr const char* kInterstitial = "interstitial";
constexpr const char* kRewardVideo = "rewardvideo";
}  // namespace

// ---- Banner ----

void AdMobPlugin::adViewDidReceiveAd(const std::shared_ptr<adkit::BannerView>& view) {
  // Auto-show applies only while no banner is visible; a banner already on screen that loads again
  // just fires the event.
  if (!bannerVisible() && autoShowBanner()) {
    // This is posted to the main loop, where showLoadedBanner reads the stored position and
    // offsets when it runs.
    runOnMain([this] { showLoadedBanner(); });
  }
  // The event text is the kind, a comma, then the view's height in whole points from
  // getAdViewHeight.
  fireAdEvent("onAdLoaded",
              std::string(kBanner) + "," + foundation::formatD(getAdViewHeight(view)));
}

void AdMobPlugin::showLoadedBanner() {
  showBanner(adPosition(), posX(), posY());
}

void AdMobPlugin::adViewDidFailToReceiveAd(const std::shared_ptr<adkit::BannerView>& /*view*/,
                                           const foundation::Error& error) {
  // The network's error code is cast to int for the error event, alongside its localized text and
  // the kind.
  fireAdErrorEvent("onAdFailLoad", static_cast<int>(error.code), error.localizedDescription,
                   kBanner);
}

void AdMobPlugin::adViewWillPresentScreen(const std::shared_ptr<adkit::BannerView>& /*view*/) {
  fireAdEvent("onAdPresent", kBanner);
}

void AdMobPlugin::adViewDidDismissScreen(const std::shared_ptr<adkit::BannerView>& /*view*/) {
  fireAdEvent("onAdDismiss", kBanner);
}

void AdMobPlugin::adViewWillLeaveApplication(const std::shared_ptr<adkit::BannerView>& /*view*/) {
  fireAdEvent("onAdLeaveApp", kBanner);
}

// ---- Interstitial: these act on the base's slot, not on the object that called back ----

void AdMobPlugin::interstitialDidReceiveAd(const std::shared_ptr<adkit::Interstitial>& /*ad*/) {
  // The ready flag is raised whether or not auto-show follows; with auto-show off, the pages
  // decide when to show.
  setInterstitialReady(true);
  // This also needs the base's slot to hold an interstitial; with the slot empty nothing is
  // posted, yet onAdLoaded still fires.
  if (interstitial() && autoShowInterstitial()) {
    runOnMain([this] { showLoadedInterstitial(); });
  }
  fireAdEvent("onAdLoaded", kInterstitial);
}

void AdMobPlugin::showLoadedInterstitial() {
  // This shows what the slot holds when the posted task runs, not necessarily the object whose
  // load triggered it.
  showInterstitial(interstitial());
}

void AdMobPlugin::interstitialDidFailToReceiveAd(const std::shared_ptr<adkit::Interstitial>& /*ad*/,
                                                 const foundation::Error& error) {
  fireAdErrorEvent("onAdFailLoad", static_cast<int>(error.code), error.localizedDescription,
                   kInterstitial);
}

void AdMobPlugin::interstitialWillPresentScreen(
    const std::shared_ptr<adkit::Interstitial>& /*ad*/) {
  fireAdEvent("onAdPresent", kInterstitial);
}

void AdMobPlugin::interstitialDidDismissScreen(const std::shared_ptr<adkit::Interstitial>& /*ad*/) {
  fireAdEvent("onAdDismiss", kInterstitial);
  // One showing per interstitial: the pages prepare a new one for the next.
  if (auto held = interstitial()) {
    // The adapter's destroy hook runs while the slot still holds the interstitial; the slot is
    // emptied afterwards, so the next showing needs a new one.
    destroyInterstitial(held);
    setInterstitial(nullptr);
  }
}

void AdMobPlugin::interstitialWillLeaveApplication(
    const std::shared_ptr<adkit::Interstitial>& /*ad*/) {
  fireAdEvent("onAdLeaveApp", kInterstitial);
}

// ---- Rewarded video: a loaded video waits for the pages' show ----

void AdMobPlugin::rewardBasedVideoAdDidReceiveAd(
    const std::shared_ptr<adkit::RewardBasedVideoAd>& /*ad*/) {
  fireAdEvent("onAdLoaded", kRewardVideo);
}

void AdMobPlugin::rewardBasedVideoAdDidFailToLoad(
    const std::shared_ptr<adkit::RewardBasedVideoAd>& /*ad*/, const foundation::Error& error) {
  fireAdErrorEvent("onAdFailLoad", static_cast<int>(error.code), error.localizedDescription,
                   kRewardVideo);
}

void AdMobPlugin::rewardBasedVideoAdDidOpen(
    const std::shared_ptr<adkit::RewardBasedVideoAd>& /*ad*/) {
  // Opening and starting to play both fire onAdWillPresent, so the pages can get it twice for one
  // showing.
  fireAdEvent("onAdWillPresent", kRewardVideo);
}

void AdMobPlugin::rewardBasedVideoAdDidStartPlaying(
    const std::shared_ptr<adkit::RewardBasedVideoAd>& /*ad*/) {
  fireAdEvent("onAdWillPresent", kRewardVideo);
}

void AdMobPlugin::rewardBasedVideoAdDidRewardUser(
    const std::shared_ptr<adkit::RewardBasedVideoAd>& /*ad*/, const adkit::AdReward& reward) {
  auto network = getProductShortName();
  // The reward's type and amount travel in the event data, which is built under the onAdPresent
  // name and this adapter's network name and then sent with fireEvent.
  auto data =
      adkit::rewardEventData(network, kRewardVideo, "onAdPresent", reward.type, reward.amount);
  fireEvent(network, "onAdPresent", data);
}

void AdMobPlugin::rewardBasedVideoAdDidClose(
    const std::shared_ptr<adkit::RewardBasedVideoAd>& /*ad*/) {
  fireAdEvent("onAdDismiss", kRewardVideo);
}

void AdMobPlugin::rewardBasedVideoAdWillLeaveApplication(
    const std::shared_ptr<adkit::RewardBasedVideoAd>& /*ad*/) {
  fireAdEvent("onAdLeaveApp", kRewardVideo);
}
