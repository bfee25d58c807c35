// Launch: the start page by screen width, the interface-style line, and the one main window.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device_scope.h"
#include "foundation/log.h"
#include "shell/AppDelegate.h"
#include "shell/MainViewController.h"
#include "shell/ZUTapspotWindow.h"
#include "support/test_support.h"

namespace {

using testing_support::ManualClockScope;
using testing_support::RecordingBridgeScope;
using testing_support::TempDir;

// Members are built in declaration order and this constructor body runs after all of them. wwwDir
// is therefore set after DeviceScope's first relaunch, and config.json exists before any launch()
// call.
class LaunchTest : public ::testing::Test {
 protected:
  // The configured startPage is "configured.html". Every case below expects indexPhone.html or
  // index.html instead, so the test also shows that launching ignores this value.
  LaunchTest() {
    // A configured start page that the launch must override.
    std::ofstream(www_.path() / "config.json")
        << R"({"name":"WebShell","startPage":"configured.html","plugins":[]})";
    foundation::LaunchSettings::current().wwwDir = www_.path();
  }

  // The device is relaunched first so the application is fresh. The delegate is installed on the
  // shared application before didFinishLaunching runs. The launch result is kept in launchResult_,
  // and the delegate is returned so a test can reach its view controller and window.
  std::shared_ptr<AppDelegate> launch(const foundation::LaunchSettings& device) {
    device_.reset(device);
    auto delegate = std::make_shared<AppDelegate>();
    ui::Application::shared().setDelegate(delegate);
    launchResult_ =
        delegate->didFinishLaunching(ui::Application::shared(), nlohmann::json::object());
    return delegate;
  }

  // The settings are the defaults, with only the screen size changed.
  static foundation::LaunchSettings deviceWith(double width, double height) {
    foundation::LaunchSettings device;
    device.screenWidth = width;
    device.screenHeight = height;
    return device;
  }

  // Collects the "page" field of every "load" message the recording bridge has seen, in the order
  // they arrived.
  std::vector<std::string> loadedPages() {
    std::vector<std::string> pages;
    for (const auto& message : recording_.bridge().ofType("load")) pages.push_back(message["page"]);
    return pages;
  }

  ManualClockScope clock_;
  RecordingBridgeScope recording_;
  shell_testing::DeviceScope device_;
  TempDir www_;
  bool launchResult_ = false;
};

// The choice depends only on the width at launch: below 768 gives the phone page, and 768 or more
// gives index.html. For example, 767.9 x 1024 gives indexPhone.html, while 844 x 390 gives
// index.html even though its height is small.
TEST_F(LaunchTest, StartPageFollowsTheWholeScreenWidthAtLaunch) {
  struct Case {
    double width, height;
    const char* page;
  };
  const Case cases[] = {
      {320, 568, "indexPhone.html"},    {414, 896, "indexPhone.html"},
      {767.9, 1024, "indexPhone.html"}, {768, 1024, "index.html"},
      {1024, 1366, "index.html"},       {1024, 768, "index.html"},
      {844, 390, "index.html"},  // a phone that launches in landscape is that wide at that moment
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    // The bridge outlives the loop, so clearing it here lets loadedPages() see only this case's
    // launch; the test expects exactly one load.
    recording_.bridge().messages.clear();
    auto delegate = launch(deviceWith(c.width, c.height));
    EXPECT_TRUE(launchResult_);
    // This assertion ends the test before the following lines dereference a null controller.
    ASSERT_TRUE(delegate->viewController());
    EXPECT_EQ(delegate->viewController()->startPage(), std::optional<std::string>(c.page));
    EXPECT_EQ(loadedPages(), std::vector<std::string>{c.page});
  }
}

// Expected behaviour: on iOS 12 or later, style 0 or 1 logs "Light mode", style 2 logs "Dark
// mode", and any other value logs nothing. Below 12 nothing is logged. The "12.0.0" case shows
// that a three-part version still counts as 12.
TEST_F(LaunchTest, InterfaceStyleIsLoggedOnceFromIos12On) {
  struct Case {
    const char* ios;
    long style;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"17.0", 0, {"Light mode"}},
      {"17.0", 1, {"Light mode"}},
      {"17.0", 2, {"Dark mode"}},
      {"17.0", 3, {}},
      {"17.0", -1, {}},
      {"12.0", 2, {"Dark mode"}},
      {"12.0.0", 0, {"Light mode"}},
      {"11.4", 2, {}},
      {"11.0", 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "iOS " << c.ios << ", style " << c.style);
    foundation::LaunchSettings device;
    device.iosVersion = c.ios;
    device.interfaceStyle = c.style;
    // The capture is opened before launch() so it records the launch's output. The loop then keeps
    // only the two style lines, so other log output cannot affect the comparison.
    foundation::LogCapture log;
    launch(device);
    std::vector<std::string> styleLines;
    for (const auto& line : log.lines()) {
      if (line == "Light mode" || line == "Dark mode") styleLines.push_back(line);
    }
    EXPECT_EQ(styleLines, c.lines);
  }
}

// The window is requested before didFinishLaunching. Repeated calls on this delegate, and a call
// on a second delegate, all return the same object, so the window is shared per process. The
// launch then reuses it as the key, visible window holding the MainViewController.
TEST_F(LaunchTest, OneMainWindowForTheProcessAndTheLaunchUsesIt) {
  // The device is reset directly instead of through launch(), so the test can ask for the window
  // before launching.
  device_.reset(foundation::LaunchSettings{});
  auto delegate = std::make_shared<AppDelegate>();
  ui::Application::shared().setDelegate(delegate);
  auto early = delegate->window();
  ASSERT_TRUE(std::dynamic_pointer_cast<ZUTapspotWindow>(early));
  EXPECT_EQ(delegate->window(), early);
  EXPECT_EQ(std::make_shared<AppDelegate>()->window(), early);

  ASSERT_TRUE(delegate->didFinishLaunching(ui::Application::shared(), nlohmann::json::object()));
  ASSERT_TRUE(std::dynamic_pointer_cast<MainViewController>(delegate->viewController()));
  EXPECT_EQ(early->rootViewController(), delegate->viewController());
  EXPECT_EQ(ui::Application::shared().keyWindow(), early);
  EXPECT_FALSE(early->isHidden());
}

// runCommand("setShowTouches", "true") switches alwaysShowTouches on and makes the window active,
// and a null argument switches both off. Both calls are expected to return an empty string.
TEST_F(LaunchTest, TheTouchSwitchCommandReachesTheMainWindow) {
  auto delegate = launch(foundation::LaunchSettings{});
  auto controller = std::dynamic_pointer_cast<MainViewController>(delegate->viewController());
  ASSERT_TRUE(controller);
  auto& window = dynamic_cast<ZUTapspotWindow&>(*delegate->window());

  EXPECT_EQ(controller->runCommand("setShowTouches", "true"), "");
  EXPECT_TRUE(window.alwaysShowTouches());
  EXPECT_TRUE(window.isActive());
  EXPECT_EQ(controller->runCommand("setShowTouches", std::nullopt), "");
  EXPECT_FALSE(window.alwaysShowTouches());
  EXPECT_FALSE(window.isActive());
}

}  // namespace
