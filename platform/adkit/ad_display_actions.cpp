// The page actions of the ad-display base: their arguments, the options they carry, and the
// hooks they call; with the base's own full-screen hooks, which have no ad network behind them.
#include <nlohmann/json.hpp>

#include "adkit/ad_display_options.h"
#include "adkit/ad_display_placement.h"
#include "adkit/ad_display_plugin.h"

namespace adkit {

// A value that is not an object is ignored as a whole. Each key is applied only when present and
// readable, so a missing or unreadable entry leaves its field as it was.
void AdDisplayPlugin::parseOptions(const nlohmann::json& options) {
  if (!options.is_object()) return;
  if (auto on = optionAt(options, "isTesting", optionFlag)) testing_ = *on;
  // A number that is no placement code is dropped, and adPosition_ keeps its earlier value.
  if (auto position = optionAt(options, "position", optionInt);
      position && isPlacementCode(*position)) {
    adPosition_ = *position;
  }
  if (auto x = optionAt(options, "x", optionInt)) posX_ = *x;
  if (auto y = optionAt(options, "y", optionInt)) posY_ = *y;
  if (auto width = optionAt(options, "width", optionInt)) bannerWidth_ = *width;
  if (auto height = optionAt(options, "height", optionInt)) bannerHeight_ = *height;
  if (auto on = optionAt(options, "overlap", optionFlag)) overlap_ = *on;
  if (auto on = optionAt(options, "orientationRenew", optionFlag)) orientationRenew_ = *on;
  // Inside takeAdArguments, optionsFor_ is the kind being prepared, so autoShow there reaches only
  // that kind's flag; with Any, setAutoShow sets all three.
  if (auto on = optionAt(options, "autoShow", optionFlag)) setAutoShow(optionsFor_, *on);
}

// Answers ok even when nothing in the options could be read.
void AdDisplayPlugin::setOptions(const webshell::InvokedCommand& command) {
  if (command.argumentCount() > 0) parseOptions(command.at(0));
  answer(command.callbackId(), webshell::PluginResult::ok());
}

// The remembered id reaches only a newly created banner; an existing banner is reloaded as it is.
void AdDisplayPlugin::createBannerAction(const webshell::InvokedCommand& command) {
  auto adId = takeAdArguments(command, AdKind::Banner, bannerId_);
  if (auto banner = banner_) {
    loadAdView(banner);  // a new request for the banner that exists
  } else {
    createAndLoadBanner(adId);
  }
  answer(command.callbackId(), webshell::PluginResult::ok());
}

void AdDisplayPlugin::removeBannerAction(const webshell::InvokedCommand& command) {
  destroyBanner();
  answer(command.callbackId(), webshell::PluginResult::ok());
}

// A first argument that reads as a number overrides the stored position, and one that does not is
// ignored. kPositionNoChange passes the check and only lays the banner out again. When
// createAndLoadBanner leaves banner_ null, showBanner does nothing, yet the answer is still ok.
void AdDisplayPlugin::showBannerAction(const webshell::InvokedCommand& command) {
  int position = adPosition_;
  if (auto given = command.argumentAtIndex(0)) {
    if (auto code = optionInt(*given)) position = *code;
  }
  if (position != kPositionNoChange && !isPlacementCode(position)) {
    answer(command.callbackId(),
           webshell::PluginResult::error("showBanner needs a position from 0 to 10"));
    return;
  }
  if (!banner_) createAndLoadBanner(bannerId_);
  showBanner(position, 0, 0);
  answer(command.callbackId(), webshell::PluginResult::ok());
}

// Examples: [5] shows at 5,0; ["a", 2] and [] are refused.
void AdDisplayPlugin::showBannerAtXYAction(const webshell::InvokedCommand& command) {
  const auto givenX = command.argumentAtIndex(0), givenY = command.argumentAtIndex(1);
  // A coordinate the page leaves out counts as 0 (it must give one at least); one it gives must
  // be a number.
  auto coordinate = [](const nlohmann::json* given) -> std::optional<int32_t> {
    return given ? optionInt(*given) : 0;
  };
  const auto x = coordinate(givenX), y = coordinate(givenY);
  if ((!givenX && !givenY) || !x || !y) {
    answer(command.callbackId(), webshell::PluginResult::error("showBannerAtXY needs x and y"));
    return;
  }
  if (!banner_) createAndLoadBanner(bannerId_);
  showBanner(kPositionXY, *x, *y);
  answer(command.callbackId(), webshell::PluginResult::ok());
}

void AdDisplayPlugin::hideBannerAction(const webshell::InvokedCommand& command) {
  takeBannerOffScreen();
  answer(command.callbackId(), webshell::PluginResult::ok());
}

// Destroying the held interstitial first means at most one is held. When createInterstitial gives
// nullptr, nothing is loaded but the answer is still ok.
void AdDisplayPlugin::prepareInterstitialAction(const webshell::InvokedCommand& command) {
  auto adId = takeAdArguments(command, AdKind::Interstitial, interstitialId_);
  destroyHeldInterstitial();
  interstitial_ = createInterstitial(adId);
  if (auto created = interstitial_) loadInterstitial(created);
  answer(command.callbackId(), webshell::PluginResult::ok());
}

void AdDisplayPlugin::showInterstitialAction(const webshell::InvokedCommand& command) {
  // A held interstitial is shown whether or not it has loaded; interstitialReady_ is not consulted
  // here.
  if (auto held = interstitial_) {
    showInterstitial(held);
  } else {
    // Nothing prepared: make one for the earlier unit and show it once it is there.
    interstitial_ = createInterstitial(interstitialId_);
    autoShowInterstitial_ = true;
  }
  answer(command.callbackId(), webshell::PluginResult::ok());
}

void AdDisplayPlugin::removeInterstitialAction(const webshell::InvokedCommand& command) {
  destroyHeldInterstitial();
  answer(command.callbackId(), webshell::PluginResult::ok());
}

// The answer carries the text "true" or "false", not a JSON boolean.
void AdDisplayPlugin::isInterstitialReadyAction(const webshell::InvokedCommand& command) {
  answer(command.callbackId(), webshell::PluginResult::ok(interstitialReady_ ? "true" : "false"));
}

// The object prepareRewardVideoAd returns is discarded; the answer is ok either way.
void AdDisplayPlugin::prepareRewardVideoAdAction(const webshell::InvokedCommand& command) {
  auto adId = takeAdArguments(command, AdKind::RewardVideo, rewardVideoId_);
  prepareRewardVideoAd(adId);  // the shared rewarded video lives in the network client
  answer(command.callbackId(), webshell::PluginResult::ok());
}

void AdDisplayPlugin::showRewardVideoAdAction(const webshell::InvokedCommand& command) {
  // With the base hook, which always returns false, the page gets an error.
  const bool shown = showRewardVideoAd(rewardVideo_);
  answer(command.callbackId(),
         shown ? webshell::PluginResult::ok() : webshell::PluginResult::error());
}

// adTrackingEnabled is always reported true.
void AdDisplayPlugin::getAdSettingsAction(const webshell::InvokedCommand& command) {
  const nlohmann::json settings = {{"adId", advertisingIdentifier()}, {"adTrackingEnabled", true}};
  answer(command.callbackId(), webshell::PluginResult::ok(settings.dump()));
}

// The first argument may be an options object or a bare id string. An object with two or more
// entries is parsed as options for this kind, and its "adId" is taken at any size. Only a
// non-empty id replaces the remembered one, which is returned, so it may be nullopt. Example:
// {"adId":"u","autoShow":true} for Banner remembers "u" and sets only autoShowBanner_.
std::optional<std::string> AdDisplayPlugin::takeAdArguments(
    const webshell::InvokedCommand& command, AdKind kind, std::optional<std::string>& remembered) {
  std::optional<std::string> given;
  if (command.argumentCount() > 0) {
    const nlohmann::json& first = command.at(0);
    if (first.is_object()) {
      // Only a real set of options changes the stored ones, "autoShow" included; a lone entry
      // (a unit id, say) does not.
      if (first.size() >= 2) {
        // The destructor puts optionsFor_ back to Any even if parseOptions throws, so later
        // setOptions calls reach every kind.
        struct Restore {
          AdKind& slot;
          ~Restore() { slot = AdKind::Any; }
        } restore{optionsFor_};
        optionsFor_ = kind;
        parseOptions(first);
      }
      if (auto id = first.find("adId"); id != first.end() && id->is_string())
        given = id->get<std::string>();
    } else if (first.is_string()) {
      given = first.get<std::string>();
    }
  }
  if (given && !given->empty()) remembered = std::move(given);
  return remembered;
}

// Any sets all three flags; a single kind sets only its own.
void AdDisplayPlugin::setAutoShow(AdKind kind, bool on) {
  if (kind == AdKind::Any || kind == AdKind::Banner) autoShowBanner_ = on;
  if (kind == AdKind::Any || kind == AdKind::Interstitial) autoShowInterstitial_ = on;
  if (kind == AdKind::Any || kind == AdKind::RewardVideo) autoShowRewardVideo_ = on;
}

// ---- Full-screen hooks: the base's own versions ----

std::shared_ptr<AdObject> AdDisplayPlugin::createInterstitial(const std::optional<std::string>&) {
  // The base has no ad network, so it creates nothing and the callers load and show nothing.
  return nullptr;
}

void AdDisplayPlugin::loadInterstitial(const std::shared_ptr<AdObject>&) {}

void AdDisplayPlugin::showInterstitial(const std::shared_ptr<AdObject>&) {}

void AdDisplayPlugin::destroyInterstitial(const std::shared_ptr<AdObject>&) {}

std::shared_ptr<AdObject> AdDisplayPlugin::prepareRewardVideoAd(const std::optional<std::string>&) {
  return nullptr;
}

bool AdDisplayPlugin::showRewardVideoAd(const std::shared_ptr<AdObject>&) {
  return false;
}

// The copy keeps the object alive while the hook sees it, before the member lets it go.
void AdDisplayPlugin::destroyHeldInterstitial() {
  if (auto held = interstitial_) {
    destroyInterstitial(held);
    interstitial_.reset();
  }
}

}  // namespace adkit
