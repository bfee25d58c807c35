// The overlay window's root view controller: the one of the first touch-indicator window in the
// application's window list, which keeps windows that were shown and are hidden now.
#include <gtest/gtest.h>

#include <memory>

#include "shell/ZUTapspotOverlayWindow.h"
#include "tapspot_fixture.h"
#include "ui/view_controller.h"

namespace {

class TapspotOverlayWindowTest : public shell_testing::TapspotFixture {};

TEST_F(TapspotOverlayWindowTest, AHiddenTouchWindowStillLendsItsRoot) {
  auto controller = std::make_shared<ui::ViewController>();
  window->setRootViewController(controller);
  auto overlay = window->overlayWindow();

  window->setHidden(true);

  EXPECT_EQ(overlay->rootViewController(), controller);
}

TEST_F(TapspotOverlayWindowTest, AHiddenFirstTouchWindowStillComesFirst) {
  auto overlay = window->overlayWindow();
  auto second = makeWindow();
  second->setRootViewController(std::make_shared<ui::ViewController>());

  window->setHidden(true);

  EXPECT_EQ(overlay->rootViewController(), nullptr);  // the first one has no root
}

}  // namespace
