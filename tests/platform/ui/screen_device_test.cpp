/*
 * Tests the screen registry and Device: the main screen's launch defaults, connecting and
 * disconnecting screens with notifications, mirroring and its summary flag, orientation, version
 * comparison, and applying launch settings. The ScreenTest fixture observes the connect and
 * disconnect notifications and records each one's name and sender in order, so tests can check
 * exactly which were posted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/notification_center.h"
#include "ui/device.h"
#include "ui/screen.h"
#include "ui_fixture.h"

namespace {

using ui::Device;
using ui::makeRect;
using ui::Screen;

class ScreenTest : public ui_test::UiTest {
 protected:
  ScreenTest() {
    // The lambda captures this, which is why the destructor must remove the observer before the
    // fixture is destroyed.
    auto record = [this](const foundation::Notification& n) {
      received.push_back({n.name, n.sender});
    };
    center().addObserver(this, ui::kScreenDidConnectNotification, record);
    center().addObserver(this, ui::kScreenDidDisconnectNotification, record);
  }
  ~ScreenTest() override { center().removeObserver(this); }
  static foundation::NotificationCenter& center() {
    return foundation::NotificationCenter::defaultCenter();
  }

  // Pairs of notification name and sender pointer, in the order they were posted.
  std::vector<std::pair<std::string, const void*>> received;
};

TEST_F(ScreenTest, MainScreenStartsWithTheLaunchDefaults) {
  auto main = Screen::mainScreen();
  // The defaults are 390 by 844 points at scale 3, and the main screen is the only attached
  // screen.
  EXPECT_EQ(main->bounds(), makeRect(0, 0, 390, 844));
  EXPECT_EQ(main->scale(), 3);
  EXPECT_EQ(main->traitCollection().userInterfaceStyle, 1);
  EXPECT_EQ(Screen::screens(), (std::vector<std::shared_ptr<Screen>>{main}));
}

TEST_F(ScreenTest, ConnectAndDisconnectPostWithTheScreenAsSender) {
  auto main = Screen::mainScreen();
  auto tv = std::make_shared<Screen>(makeRect(0, 0, 1920, 1080), 1);
  auto projector = std::make_shared<Screen>(makeRect(0, 0, 1024, 768), 1);

  Screen::connect(tv);
  Screen::connect(projector);
  // Connecting a screen that is already attached changes nothing; new screens are added at the
  // end, after main.
  Screen::connect(tv);  // already attached: no second entry, no notification
  EXPECT_EQ(Screen::screens(), (std::vector<std::shared_ptr<Screen>>{main, tv, projector}));

  Screen::disconnect(tv);
  Screen::disconnect(tv);  // no longer attached: nothing
  EXPECT_EQ(Screen::screens(), (std::vector<std::shared_ptr<Screen>>{main, projector}));

  using Received = std::vector<std::pair<std::string, const void*>>;
  // Exactly three notifications are expected: the repeated connect and disconnect posted none.
  EXPECT_EQ(received, (Received{{ui::kScreenDidConnectNotification, tv.get()},
                                {ui::kScreenDidConnectNotification, projector.get()},
                                {ui::kScreenDidDisconnectNotification, tv.get()}}));
}

TEST_F(ScreenTest, MirroringIsSeenThroughTheScreenList) {
  auto mirror = std::make_shared<Screen>(makeRect(0, 0, 1920, 1080), 1);
  mirror->setMirroredScreen(Screen::mainScreen());
  Screen::connect(mirror);
  EXPECT_EQ(Screen::screens().back()->mirroredScreen(), Screen::mainScreen());
  EXPECT_EQ(Screen::mainScreen()->mirroredScreen(), nullptr);
  EXPECT_TRUE(Screen::respondsToMirroredScreen());
  Screen::setRespondsToMirroredScreen(false);
  EXPECT_FALSE(Screen::respondsToMirroredScreen());

  // A new launch forgets attached screens without telling anyone.
  received.clear();
  // resetMain replaces the main screen, drops every other screen and sets respondsToMirroredScreen
  // back to true, all without posting.
  Screen::resetMain(makeRect(0, 0, 1024, 1366), 2, 2);
  EXPECT_EQ(Screen::screens().size(), 1u);
  EXPECT_TRUE(received.empty());
  EXPECT_TRUE(Screen::respondsToMirroredScreen());
  EXPECT_EQ(Screen::mainScreen()->scale(), 2);
  EXPECT_EQ(Screen::mainScreen()->traitCollection().userInterfaceStyle, 2);
}

TEST_F(ScreenTest, OrientationSwapsSidesOnlyWhenItChanges) {
  struct Case {
    double width, height;
    bool landscape;
    double expectedWidth, expectedHeight;
  };
  // Landscape puts the longer side first and portrait the shorter: 390 by 844 in landscape becomes
  // 844 by 390, a frame already in the asked orientation stays as it is, and a square never
  // changes.
  const std::vector<Case> cases = {
      {390, 844, true, 844, 390}, {390, 844, false, 390, 844}, {844, 390, false, 390, 844},
      {844, 390, true, 844, 390}, {500, 500, true, 500, 500},
  };
  for (const auto& c : cases) {
    Screen screen(makeRect(0, 0, c.width, c.height), 2);
    screen.setOrientation(c.landscape);
    EXPECT_EQ(screen.bounds(), makeRect(0, 0, c.expectedWidth, c.expectedHeight))
        << c.width << "x" << c.height << " landscape=" << c.landscape;
  }
}

TEST(DeviceTest, VersionTestComparesNumericallyPartByPart) {
  struct Case {
    const char* version;
    int major, minor, patch;
    bool atLeast;
  };
  // The comparison is numeric, so "11.10" is at least 11.9; missing parts count as zero, so "12"
  // is at least 12.0.0 but not 12.0.1; "" and "abc" fail even for low targets.
  const std::vector<Case> cases = {
      {"11.0", 11, 0, 0, true},   {"10.3.4", 11, 0, 0, false}, {"12", 12, 0, 0, true},
      {"12", 12, 0, 1, false},    {"11.10", 11, 9, 0, true},   {"11.2", 11, 10, 0, false},
      {"17.0.1", 17, 0, 1, true}, {"9.9.9", 10, 0, 0, false},  {"100.0", 99, 0, 0, true},
      {"12.0.0", 12, 0, 0, true}, {"", 0, 0, 1, false},        {"abc", 1, 0, 0, false},
  };
  Device device;
  for (const auto& c : cases) {
    device.setSystemVersion(c.version);
    EXPECT_EQ(device.isOperatingSystemAtLeast(c.major, c.minor, c.patch), c.atLeast)
        << c.version << " >= " << c.major << "." << c.minor << "." << c.patch;
  }
}

TEST_F(ScreenTest, ConfigureDeviceAppliesTheLaunchSettings) {
  foundation::LaunchSettings settings;
  settings.screenWidth = 1024;
  settings.screenHeight = 1366;
  settings.scale = 2;
  settings.idiom = "pad";
  settings.iosVersion = "10.3";
  settings.interfaceStyle = 7;
  settings.safeArea = {24, 0, 20, 0};
  // Applies screen size, scale, interface style, idiom, system version and safe area from one
  // settings object.
  ui::configureDevice(settings);

  EXPECT_EQ(Screen::mainScreen()->bounds(), makeRect(0, 0, 1024, 1366));
  EXPECT_EQ(Screen::mainScreen()->scale(), 2);
  EXPECT_EQ(Screen::mainScreen()->traitCollection().userInterfaceStyle, 7);
  EXPECT_EQ(Device::current().userInterfaceIdiom(), ui::InterfaceIdiom::Pad);
  EXPECT_EQ(Device::current().systemVersion(), "10.3");
  // "10.3" is below 11, so the version check fails.
  EXPECT_FALSE(Device::current().isOperatingSystemAtLeast(11));
  EXPECT_EQ(Device::current().portraitSafeAreaInsets(), (ui::EdgeInsets{24, 0, 20, 0}));

  settings.idiom = "phone";
  // Applying settings again replaces the idiom, so configureDevice can be called more than once.
  ui::configureDevice(settings);
  EXPECT_EQ(Device::current().userInterfaceIdiom(), ui::InterfaceIdiom::Phone);
}

// Whether any screen mirrors is known without visiting every attached screen, and it follows
// every way a screen can start or stop mirroring.
TEST_F(ScreenTest, AnyScreenMirrorsFollowsEveryChange) {
  std::vector<std::shared_ptr<Screen>> plain;
  // With a thousand attached screens, a change on any one of them must still update the summary.
  for (int i = 0; i < 1000; ++i) {
    plain.push_back(std::make_shared<Screen>(makeRect(0, 0, 1920, 1080), 1));
    Screen::connect(plain.back());
  }
  EXPECT_FALSE(Screen::anyScreenMirrors());

  auto mirror = std::make_shared<Screen>(makeRect(0, 0, 390, 844), 3);
  mirror->setMirroredScreen(Screen::mainScreen());
  // A mirroring screen counts only once it is attached.
  EXPECT_FALSE(Screen::anyScreenMirrors());  // not attached yet
  Screen::connect(mirror);
  EXPECT_TRUE(Screen::anyScreenMirrors());
  mirror->setMirroredScreen(nullptr);
  EXPECT_FALSE(Screen::anyScreenMirrors());
  plain[500]->setMirroredScreen(Screen::mainScreen());  // an attached screen starts mirroring
  EXPECT_TRUE(Screen::anyScreenMirrors());
  Screen::disconnect(plain[500]);
  EXPECT_FALSE(Screen::anyScreenMirrors());
  // Reconnecting adds it again at the end of the list, and its mirroring counts once more.
  Screen::connect(plain[500]);  // connected again, still mirroring
  EXPECT_TRUE(Screen::anyScreenMirrors());
  EXPECT_EQ(Screen::screens().back(), plain[500]);

  {  // a screen mirroring one that is gone mirrors nothing
    auto target = std::make_shared<Screen>(makeRect(0, 0, 100, 100), 1);
    // The only shared_ptr to the target leaves this scope at once, so the mirroring stops
    // counting.
    plain[500]->setMirroredScreen(target);
  }
  EXPECT_FALSE(Screen::anyScreenMirrors());

  // The main screen counts too when it mirrors.
  Screen::mainScreen()->setMirroredScreen(mirror);
  EXPECT_TRUE(Screen::anyScreenMirrors());
  Screen::mainScreen()->setMirroredScreen(nullptr);

  plain[7]->setMirroredScreen(Screen::mainScreen());
  // plain[7] still mirrors, but resetMain detaches it, so the summary drops to false.
  Screen::resetMain(makeRect(0, 0, 390, 844), 3, 1);  // forgets attached screens
  EXPECT_FALSE(Screen::anyScreenMirrors());
  Screen::connect(plain[7]);  // a forgotten screen can connect again
  // The new main screen plus the reconnected plain[7].
  EXPECT_EQ(Screen::screens().size(), 2u);
  EXPECT_TRUE(Screen::anyScreenMirrors());
}

}  // namespace
