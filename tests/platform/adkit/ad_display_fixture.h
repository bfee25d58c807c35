/*
 * Sets up each ad-display test. SetUp fixes the advertising id and a 390 by 844 main screen, hosts
 * a web-view controller, attaches a fresh RecordingAdapter to it, initializes the plugin, drains
 * the main queue and clears the bridge so that tests see only their own messages. RecordingAdapter
 * overrides each hook to append a text line to calls and, where the base has work of its own,
 * forwards to it, so tests can assert both the hook sequence and the state the base ends up in.
 * run() gives each page call a fresh cb<n> id and answers only the results for it; prepare() does
 * the same and then forgets the hook calls.
 */
#pragma once
// A recording adapter under the ad-display base, hosted by a web-view controller in a window, with
// the manual clock and a recording bridge. The rest of the process starts fresh for every test
// (support/process_state.h).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "adkit/ad_display_plugin.h"
#include "foundation/command_line.h"
#include "foundation/notification_center.h"
#include "foundation/run_loop.h"
#include "support/hosted_web_view.h"
#include "support/test_support.h"
#include "support/ui_printers.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "webshell/invoked_command.h"
#include "webshell/scene.h"
#include "webshell/web_view.h"
#include "webshell/web_view_controller.h"

namespace adkit_test {

using nlohmann::json;

// Gives each fake ad object a label that nameOf can print.
struct NamedAd : adkit::AdObject {
  explicit NamedAd(std::string n) : name(std::move(n)) {}
  std::string name;
};

// Records every hook call as one line ("createAdView unit-1", "showBanner 8 0 0", ...); banner
// views and ad objects are numbered in order of creation.
class RecordingAdapter : public adkit::AdDisplayPlugin {
 public:
  // One line per hook call, in call order; the tests compare it whole and clear it between steps.
  std::vector<std::string> calls;
  // Size given to each banner view that createAdView makes.
  ui::Size bannerSize{320, 50};
  bool rewardShown = false;
  // Told the calls of the release, which end with the adapter.
  std::function<void(const std::vector<std::string>&)> onRelease;

  // calls is emptied first so that onRelease sees only the hook lines that releaseAds records.
  ~RecordingAdapter() override {
    calls.clear();
    releaseAds();
    if (onRelease) onRelease(calls);
  }

  std::string getProductShortName() override { return "AdMob"; }
  void parseOptions(const json& options) override {
    calls.push_back("parseOptions " + options.dump());
    AdDisplayPlugin::parseOptions(options);
  }
  std::shared_ptr<ui::View> createAdView(const std::optional<std::string>& adId) override {
    calls.push_back("createAdView " + adId.value_or("<none>"));
    auto view = std::make_shared<ui::View>(ui::Rect{{0, 0}, bannerSize});
    // Numbered by map size, and entries stay after a view is destroyed, so the first view is
    // banner#1 and a renewed one is banner#2.
    banners_[view.get()] = "banner#" + std::to_string(banners_.size() + 1);
    return view;
  }
  void loadAdView(const std::shared_ptr<ui::View>& view) override {
    calls.push_back("loadAdView " + nameOf(view));
  }
  void showBanner(int position, int x, int y) override {
    calls.push_back("showBanner " + std::to_string(position) + " " + std::to_string(x) + " " +
                    std::to_string(y));
    AdDisplayPlugin::showBanner(position, x, y);
  }
  void destroyAdView(const std::shared_ptr<ui::View>& view) override {
    calls.push_back("destroyAdView " + nameOf(view));
    AdDisplayPlugin::destroyAdView(view);
  }
  std::shared_ptr<adkit::AdObject> createInterstitial(
      const std::optional<std::string>& adId) override {
    calls.push_back("createInterstitial " + adId.value_or("<none>"));
    // The pre-increment makes the first interstitial #1; a replacement gets #2.
    return std::make_shared<NamedAd>("interstitial#" + std::to_string(++interstitials_));
  }
  void loadInterstitial(const std::shared_ptr<adkit::AdObject>& ad) override {
    calls.push_back("loadInterstitial " + nameOf(ad));
  }
  void showInterstitial(const std::shared_ptr<adkit::AdObject>& ad) override {
    calls.push_back("showInterstitial " + nameOf(ad));
  }
  void destroyInterstitial(const std::shared_ptr<adkit::AdObject>& ad) override {
    calls.push_back("destroyInterstitial " + nameOf(ad));
  }
  std::shared_ptr<adkit::AdObject> prepareRewardVideoAd(
      const std::optional<std::string>& adId) override {
    calls.push_back("prepareRewardVideoAd " + adId.value_or("<none>"));
    return std::make_shared<NamedAd>("rewardvideo");
  }
  bool showRewardVideoAd(const std::shared_ptr<adkit::AdObject>& ad) override {
    calls.push_back("showRewardVideoAd " + nameOf(ad));
    return rewardShown;
  }

  std::string nameOf(const std::shared_ptr<ui::View>& view) const {
    auto found = banners_.find(view.get());
    return found == banners_.end() ? "<none>" : found->second;
  }
  static std::string nameOf(const std::shared_ptr<adkit::AdObject>& ad) {
    auto named = std::dynamic_pointer_cast<NamedAd>(ad);
    return named ? named->name : "<none>";
  }

 private:
  std::map<const ui::View*, std::string> banners_;
  int interstitials_ = 0;
};

struct Call {
  std::string action;
  // An empty array by default, so a call written as {"showBanner"} passes no arguments.
  json args = json::array();
};

class AdDisplayTest : public ::testing::Test {
 protected:
  static constexpr double kScreenWidth = 390, kScreenHeight = 844;

  void SetUp() override {
    foundation::LaunchSettings::current().advertisingId = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    ui::Screen::resetMain(ui::makeRect(0, 0, kScreenWidth, kScreenHeight), 3, 1);

    host_.host(ui::makeRect(0, 0, kScreenWidth, kScreenHeight), /*makeKey=*/false);
    window_ = host_.window;
    controller_ = host_.controller;
    adapter_ = std::make_shared<RecordingAdapter>();
    adapter_->attach(controller_, controller_.get());
    adapter_->pluginInitialize();
    // Drains whatever setup queued and drops the messages it sent, so a test sees only its own.
    foundation::RunLoop::main().runPending();
    bridge().messages.clear();
  }

  void TearDown() override { adapter_.reset(); }

  testing_support::RecordingBridge& bridge() { return bridgeScope_.bridge(); }
  RecordingAdapter& adapter() { return *adapter_; }
  std::shared_ptr<webshell::WebView> webView() { return controller_->webView(); }
  std::shared_ptr<ui::View> container() { return controller_->view(); }

  // Runs one page call and the main queue after it; answers the result messages sent to its
  // callback id.
  std::vector<json> run(const Call& call) {
    // Fresh ids cb1, cb2, … for each run, so results of earlier calls, which the bridge still
    // holds, are filtered out below.
    const std::string callbackId = "cb" + std::to_string(++callbacks_);
    adapter_->execute(webshell::InvokedCommand(callbackId, "AdMob", call.action, call.args));
    foundation::RunLoop::main().runPending();
    std::vector<json> results;
    for (const auto& message : bridge().ofType("result")) {
      if (message.value("callbackId", "") == callbackId) results.push_back(message);
    }
    return results;
  }
  // Runs calls whose hook calls do not matter to the test, then forgets those calls.
  void prepare(const std::vector<Call>& calls) {
    for (const auto& call : calls) run(call);
    // Only the hook lines are forgotten; the bridge keeps the answers, which run() already filters
    // by id.
    adapter_->calls.clear();
  }

  // Resizes the container before posting the orientation notice, then drains the queue so that the
  // base's response has happened when this returns.
  void turnDevice(double width, double height) {
    container()->setFrame(ui::makeRect(0, 0, width, height));
    foundation::NotificationCenter::defaultCenter().post(
        "UIDeviceOrientationDidChangeNotification");
    foundation::RunLoop::main().runPending();
  }

  // Declared before host_ and adapter_, so the clock and bridge scopes are built first and torn
  // down last.
  testing_support::ManualClockScope clock_;
  testing_support::RecordingBridgeScope bridgeScope_;
  testing_support::HostedWebView host_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<webshell::WebViewController> controller_;
  std::shared_ptr<RecordingAdapter> adapter_;
  int callbacks_ = 0;
};

}  // namespace adkit_test
