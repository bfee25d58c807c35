#pragma once
// The AdMob adapter in-process: hosted by a web-view controller (like the app's main view
// controller) in the key window of a simulated phone, with the ad network in manual mode, the
// manual clock, a recording bridge and a log capture. The rest of the process starts fresh for
// every test (support/process_state.h).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "adkit/ad_network.h"
#include "adkit/ad_request.h"
#include "ads/AdMobPlugin.h"
#include "foundation/command_line.h"
#include "foundation/log.h"
#include "foundation/run_loop.h"
#include "support/enum_name.h"
#include "support/hosted_web_view.h"
#include "support/test_support.h"
#include "support/ui_printers.h"
#include "ui/application.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "webshell/invoked_command.h"
#include "webshell/scene.h"
#include "webshell/web_view.h"
#include "webshell/web_view_controller.h"

namespace adkit {
// Readable tags in test failures.
inline std::ostream& operator<<(std::ostream& out, ChildDirectedTag tag) {
  static const char* const names[] = {"Unset", "On", "Off"};
  return testing_support::printEnumName(out, tag, "ChildDirectedTag", names);
}
}  // namespace adkit

namespace ads_test {

using nlohmann::json;

// The advertising identifier of the fixture and the MD5 digest of its text.
inline constexpr const char* kAdvertisingId = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
inline constexpr const char* kAdvertisingIdMd5 = "f2d1311ca5c1ecb214c19a26e9ddbad0";

inline bool sameSize(const adkit::AdSize& a, const adkit::AdSize& b) {
  return adkit::adSizeEqualToSize(a, b);
}

class AdMobTest : public ::testing::Test {
 protected:
  static constexpr double kScreenWidth = 375, kScreenHeight = 812;

  AdMobTest() {
    auto& settings = foundation::LaunchSettings::current();
    settings.advertisingId = kAdvertisingId;
    settings.screenWidth = kScreenWidth;
    settings.screenHeight = kScreenHeight;
    settings.safeArea = {44, 0, 34, 0};
    ui::configureDevice(settings);

    host_.host(ui::makeRect(0, 0, kScreenWidth, kScreenHeight), /*makeKey=*/true);
    window_ = host_.window;
    controller_ = host_.controller;
    adapter_ = makeAdapter(controller_);
    foundation::RunLoop::main().runPending();
    bridge().messages.clear();
  }

  // The adapter goes before what hosts it, while the network is still in manual mode.
  ~AdMobTest() override {
    adapter_.reset();
    controller_.reset();
    window_.reset();
    host_.window.reset();
    host_.controller.reset();
  }

  static std::shared_ptr<AdMobPlugin> makeAdapter(
      const std::shared_ptr<webshell::WebViewController>& host) {
    auto adapter = std::make_shared<AdMobPlugin>();
    adapter->attach(host, host.get());
    adapter->pluginInitialize();
    return adapter;
  }

  testing_support::RecordingBridge& bridge() { return bridgeScope_.bridge(); }
  AdMobPlugin& adapter() { return *adapter_; }
  std::shared_ptr<ui::View> container() { return controller_->view(); }
  adkit::AdNetwork& network() { return adkit::AdNetwork::shared(); }

  // Runs one page action of the ad service and then the main queue; answers its result message.
  json run(const std::string& action, json args = json::array()) {
    const std::string callbackId = "cb" + std::to_string(++callbacks_);
    adapter_->execute(webshell::InvokedCommand(callbackId, "AdMob", action, std::move(args)));
    foundation::RunLoop::main().runPending();
    return bridge().resultFor(callbackId);
  }

  // The events sent to the page so far, as {"name":..., "data":...}, and then forgets them.
  std::vector<json> takeEvents() {
    std::vector<json> events;
    for (const auto& message : bridge().ofType("event")) {
      events.push_back({{"name", message["name"]}, {"data", message["data"]}});
    }
    bridge().messages.clear();
    return events;
  }

  // The base's banner as the network's banner view.
  std::shared_ptr<adkit::BannerView> bannerView() {
    return std::dynamic_pointer_cast<adkit::BannerView>(adapter_->banner());
  }
  std::shared_ptr<adkit::Interstitial> heldInterstitial() {
    return std::dynamic_pointer_cast<adkit::Interstitial>(adapter_->interstitial());
  }

  // Turns the simulated device: screen, window and the web view's container.
  void turnTo(double width, double height) {
    ui::Screen::mainScreen()->setBounds(ui::makeRect(0, 0, width, height));
    window_->setFrame(ui::makeRect(0, 0, width, height));
    container()->setFrame(ui::makeRect(0, 0, width, height));
  }

  testing_support::ManualClockScope clock_;
  testing_support::RecordingBridgeScope bridgeScope_;
  testing_support::HostedWebView host_;
  adkit::AdNetwork::ManualScope manualNetwork_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<webshell::WebViewController> controller_;
  std::shared_ptr<AdMobPlugin> adapter_;
  int callbacks_ = 0;
};

}  // namespace ads_test
