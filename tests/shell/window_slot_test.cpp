// The main-window slot in a process where nothing has asked for the window yet.
#include <gtest/gtest.h>

#include <memory>

#include "device_scope.h"
#include "shell/AppDelegate.h"
#include "shell/ZUTapspotWindow.h"
#include "support/test_support.h"

namespace {

TEST(MainWindowSlot, FirstRequestMakesItOverTheScreenOfThatMomentAndNothingReplacesIt) {
  testing_support::ManualClockScope clock;
  shell_testing::DeviceScope device;
  foundation::LaunchSettings small;
  small.screenWidth = 500;
  small.screenHeight = 600;
  device.reset(small);

  // The switch is the first to ask: it makes the window, then passes the flag.
  auto first = std::make_shared<AppDelegate>();
  first->setAlwaysShowTouches(true);
  auto window = std::dynamic_pointer_cast<ZUTapspotWindow>(first->window());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->frame(), ui::makeRect(0, 0, 500, 600));
  EXPECT_TRUE(window->alwaysShowTouches());

  foundation::LaunchSettings large;
  large.screenWidth = 1024;
  large.screenHeight = 1366;
  device.reset(large);
  auto second = std::make_shared<AppDelegate>();
  EXPECT_EQ(second->window(), window);
  EXPECT_EQ(window->frame(), ui::makeRect(0, 0, 500, 600));
}

}  // namespace
