#include "adkit/ad_display_plugin.h"

#include "adkit/ad_display_options.h"
#include "adkit/ad_display_placement.h"
#include "adkit/ad_event_data.h"
#include "adkit/md5.h"
#include "adkit/whole_points.h"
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
  registerAdAction("createBanner", Turn::Queued, &AdDisplayPlugin::createBannerAction);
  registerAdAction("removeBanner", Turn::Direct, &AdDisplayPlugin::removeBannerAction);
  registerAdAction("showBanner", Turn::Direct, &AdDisplayPlugin::showBannerAction);
  registerAdAction("showBannerAtXY", Turn::Direct, &AdDisplayPlugin::showBannerAtXYAction);
  registerAdAction("hideBanner", Turn::Direct, &AdDisplayPlugin::hideBannerAction);
  registerAdAction("prepareInterstitial", Turn::Queued, &AdDisplayPlugin::prepareInterstitialAction);
  registerAdAction("showInterstitial", Turn::Queued, &AdDisplayPlugin::showInterstitialAction);
  registerAdAction("removeInterstitial", Turn::Direct, &AdDisplayPlugin::removeInterstitialAction);
  registerAdAction("isInterstitialReady", Turn::Direct, &AdDisplayPlugin::isInterstitialReadyAction);
  registerAdAction("prepareRewardVideoAd", Turn::Queued, &AdDisplayPlugin::prepareRewardVideoAdAction);
  registerAdAction("showRewardVideoAd", Turn::Direct, &AdDisplayPlugin::showRewardVideoAdAction);
  registerAdAction("getAdSettings", Turn::Direct, &AdDisplayPlugin::getAdSettingsAction);
}

AdDisplayPlugin::~AdDisplayPlugin() {
  foundation::NotificationCenter::defaultCenter().removeObserver(this);
  // Only the base's own hooks are left here; what the adapter did not release leaves the screen.
  releaseAds();
}

void AdDisplayPlugin::registerAdAction(const std::string& name, Turn turn,
                                       void (AdDisplayPlugin::*action)(const webshell::InvokedCommand&)) {
  registerAction(name, [this, turn, action](const webshell::InvokedCommand& command) {
    if (turn == Turn::Direct && queuedActions_ == 0) {
      (this->*action)(command);
      return;
    }
    ++queuedActions_;
    runOnMain([this, action, command] {
      --queuedActions_;
      (this->*action)(command);
    });
  });
}

void AdDisplayPlugin::releaseAds() {
  if (banner_) destroyBanner();
  destroyHeldInterstitial();
}

void AdDisplayPlugin::pluginInitialize() {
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
  center.removeObserver(this, kOrientationDidChange);
  center.addObserver(this, kOrientationDidChange,
                     [this](const foundation::Notification&) { deviceOrientationDidChange(); });

  if (!sceneContributorAdded_) {
    sceneContributorAdded_ = true;
    // The scene outlives plug-ins: a released plug-in contributes nothing.
    webshell::Scene::shared().addContributor([weak = weak_from_this()](nlohmann::json& scene) {
      if (auto plugin = weak.lock()) scene["banner"] = static_cast<AdDisplayPlugin&>(*plugin).sceneBanner();
    });
  }
}

// ---- Hooks: the base's own versions ----

void AdDisplayPlugin::parseOptions(const nlohmann::json& options) {
  if (!options.is_object()) return;
  if (auto on = optionAt(options, "isTesting", optionFlag)) testing_ = *on;
  if (auto position = optionAt(options, "position", optionInt); position && isPlacementCode(*position)) {
    adPosition_ = *position;
  }
  if (auto x = optionAt(options, "x", optionInt)) posX_ = *x;
  if (auto y = optionAt(options, "y", optionInt)) posY_ = *y;
  if (auto width = optionAt(options, "width", optionInt)) bannerWidth_ = *width;
  if (auto height = optionAt(options, "height", optionInt)) bannerHeight_ = *height;
  if (auto on = optionAt(options, "overlap", optionFlag)) overlap_ = *on;
  if (auto on = optionAt(options, "orientationRenew", optionFlag)) orientationRenew_ = *on;
  if (auto on = optionAt(options, "autoShow", optionFlag)) setAutoShow(optionsFor_, *on);
}

std::shared_ptr<ui::View> AdDisplayPlugin::createAdView(const std::optional<std::string>&) { return nullptr; }

void AdDisplayPlugin::loadAdView(const std::shared_ptr<ui::View>&) {}

void AdDisplayPlugin::showBanner(int position, int x, int y) {
  if (!banner_) return;
  if (position != kPositionNoChange) {
    if (!isPlacementCode(position)) return;
    adPosition_ = position;
    posX_ = x;
    posY_ = y;
  }
  auto web = webView();
  if (!web) return;
  const ui::Size bannerSize = banner_->frame().size;
  if (overlap_) {
    fitWebViewToSuperview();
    web->addSubview(banner_);
    banner_->setFrame(bannerFrameOverWebView(adPosition_, posX_, posY_, web->bounds().size, bannerSize));
  } else {
    auto container = web->superview();
    if (!container) return;
    container->addSubview(banner_);
    const auto layout = layoutBesideWebView(adPosition_, container->bounds().size, bannerSize);
    banner_->setFrame(layout.banner);
    web->setFrame(layout.webView);
  }
  bannerVisible_ = true;
  lastWebViewWidth_ = web->frame().size.width;
}

int AdDisplayPlugin::getAdViewHeight(const std::shared_ptr<ui::View>& view) {
  return view ? truncateToInt32(view->frame().size.height) : 0;
}

void AdDisplayPlugin::destroyAdView(const std::shared_ptr<ui::View>& view) {
  if (view) view->removeFromSuperview();
}

std::shared_ptr<AdObject> AdDisplayPlugin::createInterstitial(const std::optional<std::string>&) {
  return nullptr;
}

void AdDisplayPlugin::loadInterstitial(const std::shared_ptr<AdObject>&) {}

void AdDisplayPlugin::showInterstitial(const std::shared_ptr<AdObject>&) {}

void AdDisplayPlugin::destroyInterstitial(const std::shared_ptr<AdObject>&) {}

std::shared_ptr<AdObject> AdDisplayPlugin::prepareRewardVideoAd(const std::optional<std::string>&) {
  return nullptr;
}

bool AdDisplayPlugin::showRewardVideoAd(const std::shared_ptr<AdObject>&) { return false; }

// ---- State and services ----

bool AdDisplayPlugin::isLandscape() const {
  auto web = webView();
  auto container = web ? web->superview() : nullptr;
  if (!container) return false;
  const ui::Size size = container->bounds().size;
  return size.width > size.height;
}

std::shared_ptr<ui::ViewController> AdDisplayPlugin::presentingViewController() const {
  return viewController();
}

std::string AdDisplayPlugin::md5(std::string_view text) { return md5Hex(text); }

std::string AdDisplayPlugin::advertisingIdentifier() {
  return foundation::LaunchSettings::current().advertisingId;
}

std::string AdDisplayPlugin::quoted(std::string_view text) { return quotedEventText(text); }

void AdDisplayPlugin::fireAdEvent(const std::string& event, const std::string& adType) {
  const std::string network = getProductShortName();
  fireEvent(network, event, plainEventData(network, adType, event));
}

void AdDisplayPlugin::fireAdErrorEvent(const std::string& event, int code, const std::string& message,
                                       const std::string& adType) {
  const std::string network = getProductShortName();
  fireEvent(network, event, errorEventData(network, adType, event, code, message));
}

void AdDisplayPlugin::fireEvent(const std::string&, const std::string& event, const std::string& dataText) {
  std::string why;
  auto data = parseEventData(dataText, &why);
  if (!data) {
    foundation::log("Ad event '" + foundation::printableText(event) + "' not fired: malformed data (" + why + ")");
    return;
  }
  commandDelegate().fireDocumentEvent(event, *data);
}

// ---- Page actions ----

void AdDisplayPlugin::setOptions(const webshell::InvokedCommand& command) {
  if (command.argumentCount() > 0) parseOptions(command.at(0));
  answer(command.callbackId(), webshell::PluginResult::ok());
}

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

void AdDisplayPlugin::showBannerAction(const webshell::InvokedCommand& command) {
  int position = adPosition_;
  if (auto given = command.argumentAtIndex(0)) {
    if (auto code = optionInt(*given)) position = *code;
  }
  if (position != kPositionNoChange && !isPlacementCode(position)) {
    answer(command.callbackId(), webshell::PluginResult::error("showBanner needs a position from 0 to 10"));
    return;
  }
  if (!banner_) createAndLoadBanner(bannerId_);
  showBanner(position, 0, 0);
  answer(command.callbackId(), webshell::PluginResult::ok());
}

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

void AdDisplayPlugin::prepareInterstitialAction(const webshell::InvokedCommand& command) {
  auto adId = takeAdArguments(command, AdKind::Interstitial, interstitialId_);
  destroyHeldInterstitial();
  interstitial_ = createInterstitial(adId);
  if (auto created = interstitial_) loadInterstitial(created);
  answer(command.callbackId(), webshell::PluginResult::ok());
}

void AdDisplayPlugin::showInterstitialAction(const webshell::InvokedCommand& command) {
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

void AdDisplayPlugin::isInterstitialReadyAction(const webshell::InvokedCommand& command) {
  answer(command.callbackId(), webshell::PluginResult::ok(interstitialReady_ ? "true" : "false"));
}

void AdDisplayPlugin::prepareRewardVideoAdAction(const webshell::InvokedCommand& command) {
  auto adId = takeAdArguments(command, AdKind::RewardVideo, rewardVideoId_);
  prepareRewardVideoAd(adId);  // the shared rewarded video lives in the network client
  answer(command.callbackId(), webshell::PluginResult::ok());
}

void AdDisplayPlugin::showRewardVideoAdAction(const webshell::InvokedCommand& command) {
  const bool shown = showRewardVideoAd(rewardVideo_);
  answer(command.callbackId(), shown ? webshell::PluginResult::ok() : webshell::PluginResult::error());
}

void AdDisplayPlugin::getAdSettingsAction(const webshell::InvokedCommand& command) {
  const nlohmann::json settings = {{"adId", advertisingIdentifier()}, {"adTrackingEnabled", true}};
  answer(command.callbackId(), webshell::PluginResult::ok(settings.dump()));
}

// ---- Helpers ----

std::optional<std::string> AdDisplayPlugin::takeAdArguments(const webshell::InvokedCommand& command,
                                                            AdKind kind,
                                                            std::optional<std::string>& remembered) {
  std::optional<std::string> given;
  if (command.argumentCount() > 0) {
    const nlohmann::json& first = command.at(0);
    if (first.is_object()) {
      // Only a real set of options changes the stored ones, "autoShow" included; a lone entry
      // (a unit id, say) does not.
      if (first.size() >= 2) {
        struct Restore {
          AdKind& slot;
          ~Restore() { slot = AdKind::Any; }
        } restore{optionsFor_};
        optionsFor_ = kind;
        parseOptions(first);
      }
      if (auto id = first.find("adId"); id != first.end() && id->is_string()) given = id->get<std::string>();
    } else if (first.is_string()) {
      given = first.get<std::string>();
    }
  }
  if (given && !given->empty()) remembered = std::move(given);
  return remembered;
}

void AdDisplayPlugin::setAutoShow(AdKind kind, bool on) {
  if (kind == AdKind::Any || kind == AdKind::Banner) autoShowBanner_ = on;
  if (kind == AdKind::Any || kind == AdKind::Interstitial) autoShowInterstitial_ = on;
  if (kind == AdKind::Any || kind == AdKind::RewardVideo) autoShowRewardVideo_ = on;
}

void AdDisplayPlugin::createAndLoadBanner(const std::optional<std::string>& adId) {
  banner_ = createAdView(adId);
  bannerVisible_ = false;
  if (auto created = banner_) loadAdView(created);
}

void AdDisplayPlugin::destroyBanner() {
  takeBannerOffScreen();
  if (auto banner = banner_) {
    destroyAdView(banner);
    banner_.reset();
  }
}

void AdDisplayPlugin::destroyHeldInterstitial() {
  if (auto held = interstitial_) {
    destroyInterstitial(held);
    interstitial_.reset();
  }
}

void AdDisplayPlugin::takeBannerOffScreen() {
  if (banner_) banner_->removeFromSuperview();
  fitWebViewToSuperview();
  bannerVisible_ = false;
}

void AdDisplayPlugin::fitWebViewToSuperview() {
  auto web = webView();
  auto container = web ? web->superview() : nullptr;
  if (container) web->setFrame(container->bounds());
}

void AdDisplayPlugin::deviceOrientationDidChange() {
  // Queued, so that the screen and the view tree have turned before the web view is refitted.
  runOnMain([this] {
    auto web = webView();
    if (!web) return;
    fitWebViewToSuperview();
    if (!banner_ || !bannerVisible_) return;
    if (web->frame().size.width == lastWebViewWidth_) {
      // Same width: only put the web view back beside the banner where it was.
      AdDisplayPlugin::showBanner(kPositionNoChange, 0, 0);
    } else if (orientationRenew_) {
      destroyBanner();
      createAndLoadBanner(bannerId_);
    } else {
      showBanner(adPosition_, posX_, posY_);
    }
  });
}

void AdDisplayPlugin::runOnMain(std::function<void()> work) {
  foundation::RunLoop::main().dispatchAsync(
      [keepAlive = weak_from_this().lock(), work = std::move(work)] { work(); });
}

void AdDisplayPlugin::answer(const std::string& callbackId, const webshell::PluginResult& result) {
  commandDelegate().sendPluginResult(result, callbackId);
}

std::shared_ptr<webshell::WebView> AdDisplayPlugin::webView() const {
  auto controller = viewController();
  return controller ? controller->webView() : nullptr;
}

nlohmann::json AdDisplayPlugin::sceneBanner() const {
  if (!banner_) return nullptr;
  const ui::Point origin = banner_->convertPointToView({0, 0}, nullptr);
  const ui::Size size = banner_->frame().size;
  return {{"x", origin.x},
          {"y", origin.y},
          {"width", size.width},
          {"height", size.height},
          {"visible", bannerVisible_}};
}

}  // namespace adkit
