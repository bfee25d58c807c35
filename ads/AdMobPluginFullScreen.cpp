// Interstitial and rewarded video hooks.
#include <typeinfo>

#include "ads/AdMobPlugin.h"

// The ready flag is cleared before the new interstitial exists, so it no longer speaks for any
// interstitial made earlier.
std::shared_ptr<adkit::AdObject> AdMobPlugin::createInterstitial(
    const std::optional<std::string>& adId) {
  setInterstitialReady(false);
  std::string unit = unitOrSample(adId, kSampleInterstitialUnit);
  std::shared_ptr<adkit::Interstitial> interstitial;
  // Ad Manager units get the AdManagerInterstitial subclass; loadInterstitial later tells the two
  // apart by exact type to pick the kind of request.
  if (isAdManagerUnit(unit)) {
    interstitial = std::make_shared<adkit::AdManagerInterstitial>(std::move(unit));
  } else {
    interstitial = std::make_shared<adkit::Interstitial>(std::move(unit));
  }
  // The delegate is held as a weak_ptr to the plugin, so the ad does not own the plugin.
  interstitial->setDelegate(std::weak_ptr<adkit::InterstitialDelegate>(self()));
  return interstitial;
}

void AdMobPlugin::loadInterstitial(const std::shared_ptr<adkit::AdObject>& interstitial) {
  if (!interstitial) return;
  // typeid compares the exact dynamic type, so any other AdObject, including some other subclass
  // of Interstitial, matches neither branch and nothing is loaded.
  const auto& kind = typeid(*interstitial);
  std::shared_ptr<adkit::Request> request;
  if (kind == typeid(adkit::AdManagerInterstitial)) {
    request = buildAdRequest(true, true);
  } else if (kind == typeid(adkit::Interstitial)) {
    request = buildAdRequest(false, false);
  } else {
    return;
  }
  // The static cast holds because both accepted types are Interstitial or derive from it, as the
  // assignment in createInterstitial shows.
  std::static_pointer_cast<adkit::Interstitial>(interstitial)->loadRequest(std::move(request));
}

void AdMobPlugin::showInterstitial(const std::shared_ptr<adkit::AdObject>& interstitial) {
  auto ad = std::dynamic_pointer_cast<adkit::Interstitial>(interstitial);
  // Objects that are not interstitials or are not yet ready are ignored, and so is the call when
  // no presenting controller exists.
  if (!ad || !ad->isReady()) return;
  if (auto controller = presentingViewController()) ad->presentFromRootViewController(*controller);
}

void AdMobPlugin::destroyInterstitial(const std::shared_ptr<adkit::AdObject>& interstitial) {
  // Clearing the delegate stops later callbacks from this ad reaching the plugin.
  if (auto ad = std::dynamic_pointer_cast<adkit::Interstitial>(interstitial)) ad->setDelegate({});
}

std::shared_ptr<adkit::AdObject> AdMobPlugin::prepareRewardVideoAd(
    const std::optional<std::string>& adId) {
  auto rewardVideo = adkit::RewardBasedVideoAd::sharedInstance();
  rewardVideo->setDelegate(std::weak_ptr<adkit::RewardBasedVideoAdDelegate>(self()));
  // A bare request, and the unit as given: no sample unit stands in for a missing one.
  rewardVideo->loadRequest(std::make_shared<adkit::Request>(), adId);
  // No object is handed back: the one shared instance serves, which is why showRewardVideoAd
  // ignores its argument.
  return nullptr;
}

// Answers whether the video went on screen: a ready video that cannot be presented (another
// full-screen view is up) is no success.
bool AdMobPlugin::showRewardVideoAd(const std::shared_ptr<adkit::AdObject>& /*rewardVideo*/) {
  auto rewardVideo = adkit::RewardBasedVideoAd::sharedInstance();
  if (!rewardVideo->isReady()) return false;
  auto controller = presentingViewController();
  return controller && rewardVideo->presentFromRootViewController(*controller);
}
