// The base's life (its actions registered and queued, its state set up and released) and the
// services it offers the adapter (events, digests, the identifier). The page actions are in
// ad_display_actions.cpp, the banner on screen in ad_display_banner.cpp.
#include "adkit/ad_display_plugin.h"

#include <nlohmann/json.hpp>

#include "adkit/ad_display_placement.h"
#include "adkit/ad_event_data.h"
#include "adkit/md5.h"
#include "foundation/command_line.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "foundation/printable.h"
#include "foundation/run_loop.h"
#include "webshell/scene.h"
#include "webshell/web_view.h"
#include "webshell/web_view_controller.h"

namespace adkit {

namespace {

constexpr const char* kOrientationDidChange = "UIDeviceOrientationDidChangeNotification";

}  // namespace

AdDisplayPlugin::AdDisplayPlugin() {
  // Creating and preparing ads, option parsing included, is queued; the rest runs at once.
  registerAdAction("setOptions", Turn::Direct, &AdDisplayPlugin::setOptions);
  // Four actions are queued: createBanner, prepareInterstitial, showInterstitial and
  // prepareRewardVideoAd. The other nine are Direct.
  registerAdAction("createBanner", Turn::Queued, &AdDisplayPlugin::createBannerAction);
  registerAdAction("removeBanner", Turn::Direct, &AdDisplayPlugin::removeBannerAction);
  registerAdAction("showBanner", Turn::Direct, &AdDisplayPlugin::showBannerAction);
  registerAdAction("showBannerAtXY", Turn::Direct, &AdDisplayPlugin::showBannerAtXYAction);
  registerAdAction("hideBanner", Turn::Direct, &AdDisplayPlugin::hideBannerAction);
  registerAdAction("prepareInterstitial", Turn::Queued,
                   &AdDisplayPlugin::prepareInterstitialAction);
  registerAdAction("showInterstitial", Turn::Queued, &AdDisplayPlugin::showInterstitialAction);
  registerAdAction("removeInterstitial", Turn::Direct, &AdDisplayPlugin::removeInterstitialAction);
  registerAdAction("isInterstitialReady", Turn::Direct,
                   &AdDisplayPlugin::isInterstitialReadyAction);
  registerAdAction("prepareRewardVideoAd", Turn::Queued,
                   &AdDisplayPlugin::prepareRewardVideoAdAction);
  registerAdAction("showRewardVideoAd", Turn::Direct, &AdDisplayPlugin::showRewardVideoAdAction);
  registerAdAction("getAdSettings", Turn::Direct, &AdDisplayPlugin::getAdSettingsAction);
}

AdDisplayPlugin::~AdDisplayPlugin() {
  // Stops the orientation observation added in pluginInitialize, whose handler captures this.
  foundation::NotificationCenter::defaultCenter().removeObserver(this);
  // Only the base's own hooks are left here; what the adapter did not release leaves the screen.
  releaseAds();
}

void AdDisplayPlugin::registerAdAction(
    const std::string& name, Turn turn,
    void (AdDisplayPlugin::*action)(const webshell::InvokedCommand&)) {
  registerAction(name, [this, turn, action](const webshell::InvokedCommand& command) {
    // A Direct action runs inside the call only while no queued action waits. Otherwise it joins
    // the queue, so a hideBanner sent right after createBanner runs after the banner exists.
    if (turn == Turn::Direct && queuedActions_ == 0) {
      (this->*action)(command);
      return;
    }
    // The action is counted before posting and uncounted as its work starts, so the count is
    // always the number of actions still waiting.
    ++queuedActions_;
    runOnMain([this, action, command] {
      --queuedActions_;
      (this->*action)(command);
    });
  });
}

void AdDisplayPlugin::runOnMain(std::function<void()> work) {
  foundation::RunLoop::main().post(
      [keepAlive = weak_from_this().lock(), work = std::move(work)] { work(); });
}

void AdDisplayPlugin::releaseAds() {
  if (banner_) destroyBanner();
  destroyHeldInterstitial();
}

void AdDisplayPlugin::pluginInitialize() {
  // The banner is taken off screen first, while banner_ still refers to it; the resets below only
  // drop the references.
  if (banner_) takeBannerOffScreen();
  testing_ = false;
  bannerWidth_ = 320;
  bannerHeight_ = 50;
  adPosition_ = kPositionBottomCenter;
  posX_ = posY_ = 0;
  autoShowBanner_ = autoShowInterstitial_ = autoShowRewardVideo_ = true;
  overlap_ = orientationRenew_ = false;
  bannerVisible_ = false;
  bannerId_.reset();
  interstitialId_.reset();
  rewardVideoId_.reset();
  banner_.reset();
  interstitial_.reset();
  rewardVideo_.reset();
  interstitialReady_ = false;
  lastWebViewWidth_ = 0;

  auto& center = foundation::NotificationCenter::defaultCenter();
  // Removing the observer before adding it means initialising again still leaves a single
  // orientation observer.
  center.removeObserver(this, kOrientationDidChange);
  center.addObserver(this, kOrientationDidChange,
                     [this](const foundation::Notification&) { deviceOrientationDidChange(); });

  // The flag keeps a second initialisation from adding another contributor that would write
  // "banner" again.
  if (!sceneContributorAdded_) {
    sceneContributorAdded_ = true;
    // The scene outlives plug-ins: a released plug-in contributes nothing.
    webshell::Scene::shared().addContributor([weak = weak_from_this()](nlohmann::json& scene) {
      if (auto plugin = weak.lock())
        scene["banner"] = static_cast<AdDisplayPlugin&>(*plugin).sceneBanner();
    });
  }
}

std::shared_ptr<ui::ViewController> AdDisplayPlugin::presentingViewController() const {
  return viewController();
}

std::string AdDisplayPlugin::md5(std::string_view text) {
  return md5Hex(text);
}

std::string AdDisplayPlugin::advertisingIdentifier() {
  return foundation::LaunchSettings::current().advertisingId;
}

void AdDisplayPlugin::answer(const std::string& callbackId, const webshell::PluginResult& result) {
  commandDelegate().sendPluginResult(result, callbackId);
}

std::shared_ptr<webshell::WebView> AdDisplayPlugin::webView() const {
  auto controller = viewController();
  // Null when there is no view controller.
  return controller ? controller->webView() : nullptr;
}

// ---- Ad events ----

std::string AdDisplayPlugin::quoted(std::string_view text) {
  return quotedEventText(text);
}

void AdDisplayPlugin::fireAdEvent(const std::string& event, const std::string& adType) {
  // The name comes from the adapter's hook; the base's version gives an empty text.
  const std::string network = getProductShortName();
  fireEvent(network, event, plainEventData(network, adType, event));
}

void AdDisplayPlugin::fireAdErrorEvent(const std::string& event, int code,
                                       const std::string& message, const std::string& adType) {
  const std::string network = getProductShortName();
  fireEvent(network, event, errorEventData(network, adType, event, code, message));
}

void AdDisplayPlugin::fireEvent(const std::string&, const std::string& event,
                                const std::string& dataText) {
  std::string why;
  // The text is parsed, not passed through, so only a well-formed literal reaches the page; on
  // refusal, why holds the reason and its offset.
  auto data = parseEventData(dataText, &why);
  if (!data) {
    // The event name is made printable before it goes into the log.
    foundation::log("Ad event '" + foundation::printableText(event) +
                    "' not fired: malformed data (" + why + ")");
    return;
  }
  commandDelegate().fireDocumentEvent(event, *data);
}

}  // namespace adkit
