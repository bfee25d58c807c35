#pragma once
// The ad-display plug-in base: takes the pages' ad actions and options, keeps the ad state, calls
// the adapter's hooks (virtual functions below), places banners beside or over the web view, and
// fires ad events in the page. An adapter for one ad network derives from it.
//
// Page actions (arguments in brackets):
//   "setOptions" [options], "createBanner" [options or unit id], "removeBanner",
//   "showBanner" [position], "showBannerAtXY" [x, y], "hideBanner",
//   "prepareInterstitial" [options or unit id], "showInterstitial", "removeInterstitial",
//   "isInterstitialReady" (answers "true"/"false"), "prepareRewardVideoAd" [options or unit id],
//   "showRewardVideoAd", "getAdSettings" (answers
//   {"adId":ADVERTISING_ID,"adTrackingEnabled":true}).
// Own option keys: "adId", "isTesting", "autoShow", "position", "x", "y", "overlap",
//   "orientationRenew", "width", "height".
// Main thread only, like every plug-in: page actions, the adapter's hooks and the network's
// callbacks all run there.
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "webshell/plugin.h"

namespace ui {
class View;
class ViewController;
}  // namespace ui
namespace webshell {
class WebView;
}

namespace adkit {

// What the base holds in its interstitial and rewarded-video slots.
class AdObject {
 public:
  virtual ~AdObject() = default;
};

// Position codes: rows top/middle/bottom times columns left/centre/right, and the explicit x/y.
enum AdPosition : int {
  kPositionNoChange = 0,
  kPositionTopLeft = 1,
  kPositionTopCenter = 2,
  kPositionTopRight = 3,
  kPositionLeft = 4,
  kPositionCenter = 5,
  kPositionRight = 6,
  kPositionBottomLeft = 7,
  kPositionBottomCenter = 8,
  kPositionBottomRight = 9,
  kPositionXY = 10,
};

class AdDisplayPlugin : public webshell::Plugin {
 public:
  AdDisplayPlugin();
  ~AdDisplayPlugin() override;

  // The base's initialisation: state to its initial values; watches device orientation.
  void pluginInitialize() override;

  // ---- Hooks. The base's own versions do nothing useful except where said. ----
  virtual std::string getProductShortName() { return {}; }
  // Base: takes the base's own keys from the options; a null value (or a non-object) is ignored.
  virtual void parseOptions(const nlohmann::json& options);
  virtual std::shared_ptr<ui::View> createAdView(const std::optional<std::string>& adId);
  virtual void loadAdView(const std::shared_ptr<ui::View>& view);
  // Base: the placement. A non-zero position is stored with x and y; 0 reuses the stored ones.
  // With overlap on the banner goes over the web view (at x, y for the explicit code); with it off
  // beside the web view, which is resized. Marks the banner visible.
  virtual void showBanner(int position, int x, int y);
  virtual int getAdViewHeight(const std::shared_ptr<ui::View>& view);
  virtual void destroyAdView(const std::shared_ptr<ui::View>& view);
  virtual std::shared_ptr<AdObject> createInterstitial(const std::optional<std::string>& adId);
  virtual void loadInterstitial(const std::shared_ptr<AdObject>& interstitial);
  virtual void showInterstitial(const std::shared_ptr<AdObject>& interstitial);
  virtual void destroyInterstitial(const std::shared_ptr<AdObject>& interstitial);
  virtual std::shared_ptr<AdObject> prepareRewardVideoAd(const std::optional<std::string>& adId);
  virtual bool showRewardVideoAd(const std::shared_ptr<AdObject>& rewardVideo);

  // ---- State ----
  bool isTesting() const { return testing_; }
  int bannerWidth() const { return bannerWidth_; }
  int bannerHeight() const { return bannerHeight_; }
  // The web view's container is wider than high (false without a web view).
  bool isLandscape() const;
  bool bannerVisible() const { return bannerVisible_; }
  bool autoShowBanner() const { return autoShowBanner_; }
  bool autoShowInterstitial() const { return autoShowInterstitial_; }
  bool autoShowRewardVideo() const { return autoShowRewardVideo_; }
  bool overlap() const { return overlap_; }
  bool orientationRenew() const { return orientationRenew_; }
  int adPosition() const { return adPosition_; }
  int posX() const { return posX_; }
  int posY() const { return posY_; }
  std::shared_ptr<ui::View> banner() const { return banner_; }
  std::shared_ptr<AdObject> interstitial() const { return interstitial_; }
  void setInterstitial(std::shared_ptr<AdObject> interstitial) {
    interstitial_ = std::move(interstitial);
  }
  bool interstitialReady() const { return interstitialReady_; }
  void setInterstitialReady(bool ready) { interstitialReady_ = ready; }
  // The controller full-screen ads are presented from (the shell's view controller).
  std::shared_ptr<ui::ViewController> presentingViewController() const;

  // ---- Services ----
  // MD5 of the text's UTF-8 bytes as 32 lowercase hex digits (OpenSSL).
  static std::string md5(std::string_view text);
  // This device's advertising identifier (LaunchSettings::advertisingId).
  static std::string advertisingIdentifier();
  // A text as it goes between single quotes in a data form: \, ', CR, LF, U+2028 and U+2029
  // escaped, so that any text stays data (see ad_event_data.h).
  static std::string quoted(std::string_view text);

  // Builds {'adNetwork':'%@','adType':'%@','adEvent':'%@'} and fires it.
  void fireAdEvent(const std::string& event, const std::string& adType);
  // Builds {'adNetwork':'%@','adType':'%@','adEvent':'%@','error':%d,'reason':'%@'} and fires it.
  void fireAdErrorEvent(const std::string& event, int code, const std::string& message,
                        const std::string& adType);
  // Fires the document event `event` in the page with the object the data text describes.
  // The network name does not reach the page.
  void fireEvent(const std::string& network, const std::string& event, const std::string& dataText);

 protected:
  // Queues work on the main queue; the queued work keeps the plug-in alive until it has run.
  void runOnMain(std::function<void()> work);
  // Takes the held banner and interstitial down through the destroy hooks. C++ reaches an
  // adapter's hooks only while the adapter still exists, so an adapter calls this from its own
  // destructor; the base's destructor then finds nothing left.
  void releaseAds();

 private:
  // How a page action runs: at once, or queued on the main queue. A direct action that comes
  // while the page's queued actions wait is queued behind them, so the page's calls take effect
  // in the order it made them.
  enum class Turn { Direct, Queued };
  void registerAdAction(const std::string& name, Turn turn,
                        void (AdDisplayPlugin::*action)(const webshell::InvokedCommand&));

  // page actions
  void setOptions(const webshell::InvokedCommand& command);
  void createBannerAction(const webshell::InvokedCommand& command);
  void removeBannerAction(const webshell::InvokedCommand& command);
  void showBannerAction(const webshell::InvokedCommand& command);
  void showBannerAtXYAction(const webshell::InvokedCommand& command);
  void hideBannerAction(const webshell::InvokedCommand& command);
  void prepareInterstitialAction(const webshell::InvokedCommand& command);
  void showInterstitialAction(const webshell::InvokedCommand& command);
  void removeInterstitialAction(const webshell::InvokedCommand& command);
  void isInterstitialReadyAction(const webshell::InvokedCommand& command);
  void prepareRewardVideoAdAction(const webshell::InvokedCommand& command);
  void showRewardVideoAdAction(const webshell::InvokedCommand& command);
  void getAdSettingsAction(const webshell::InvokedCommand& command);

  enum class AdKind { Any, Banner, Interstitial, RewardVideo };
  // Reads an action's first argument: options (parsed when they hold two entries or more, and
  // then their "autoShow" sets this kind's flag; their "adId" is the unit id) or a unit id text.
  // A non-empty unit id replaces `remembered`; the answer is the unit id to use (the remembered
  // one). Runs with the action's queued work, so that earlier calls have taken effect.
  std::optional<std::string> takeAdArguments(const webshell::InvokedCommand& command, AdKind kind,
                                             std::optional<std::string>& remembered);
  void setAutoShow(AdKind kind, bool on);
  void createAndLoadBanner(const std::optional<std::string>& adId);
  void destroyBanner();
  void destroyHeldInterstitial();
  // Off screen, the web view filling its superview again, not visible.
  void takeBannerOffScreen();
  void fitWebViewToSuperview();
  void deviceOrientationDidChange();
  void answer(const std::string& callbackId, const webshell::PluginResult& result);
  std::shared_ptr<webshell::WebView> webView() const;
  // {"x","y","width","height","visible"} in screen points, or null without a banner.
  nlohmann::json sceneBanner() const;

  AdKind optionsFor_ = AdKind::Any;  // whose automatic showing an "autoShow" option sets
  size_t queuedActions_ = 0;         // page actions waiting on the main queue
  bool sceneContributorAdded_ = false;

  bool testing_ = false;
  int bannerWidth_ = 320, bannerHeight_ = 50;
  bool bannerVisible_ = false;
  bool autoShowBanner_ = true, autoShowInterstitial_ = true, autoShowRewardVideo_ = true;
  bool overlap_ = false, orientationRenew_ = false;
  int adPosition_ = kPositionBottomCenter, posX_ = 0, posY_ = 0;
  std::optional<std::string> bannerId_, interstitialId_, rewardVideoId_;
  std::shared_ptr<ui::View> banner_;
  std::shared_ptr<AdObject> interstitial_;
  std::shared_ptr<AdObject> rewardVideo_;
  bool interstitialReady_ = false;
  double lastWebViewWidth_ = 0;
};

}  // namespace adkit
