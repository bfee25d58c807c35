// The touch window's set-up, activity, switch, removals, overlay window and marker image.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "foundation/notification_center.h"
#include "shell/ZUTapspotOverlayWindow.h"
#include "tapspot_fixture.h"
#include "ui/animation.h"
#include "ui/image.h"
#include "ui/screen.h"
#include "ui/view_controller.h"

namespace {

using shell_testing::expectVanished;
using ui::TouchPhase;

// externalScreen makes a 1920 x 1080 screen at scale 1, and can set it to mirror the main screen
// before it is connected. setDebugVariable overrides the process environment; DeviceScope unsets
// the variable again at its next reset.
class TapspotWindowTest : public shell_testing::TapspotFixture {
 protected:
  static std::shared_ptr<ui::Screen> externalScreen(bool mirrored) {
    auto screen = std::make_shared<ui::Screen>(ui::makeRect(0, 0, 1920, 1080), 1);
    if (mirrored) screen->setMirroredScreen(ui::Screen::mainScreen());
    return screen;
  }
  void setDebugVariable(std::optional<std::string> value) {
    foundation::ProcessInfo::processInfo().overrideEnvironment("DEBUG_TAPSPOT_WINDOW",
                                                               std::move(value));
  }
};

// The expected fill is (4, 179, 255) out of 255, with alpha 0.5 and a 0.3 s fade. Constructing the
// window creates neither the overlay window nor the marker image.
TEST_F(TapspotWindowTest, ANewWindowIsInactiveWithItsDefaultsAndMakesNothingYet) {
  EXPECT_FALSE(window->isActive());
  EXPECT_FALSE(window->alwaysShowTouches());
  EXPECT_FALSE(window->tapspotRemovalScheduled());
  EXPECT_EQ(window->strokeColor(), ui::Color::black());
  EXPECT_EQ(window->fillColor(), (ui::Color{4 / 255.0, 179 / 255.0, 1.0, 1.0}));
  EXPECT_EQ(window->touchAlpha(), 0.5);
  EXPECT_EQ(window->fadeDuration(), 0.3);
  EXPECT_FALSE(window->hasOverlayWindow());
  EXPECT_FALSE(window->hasTouchImage());
}

// Each window adds one connect observer and one disconnect observer. Both are removed when the
// scope drops the last reference to the window. The connect and disconnect afterwards must then
// run without reaching the destroyed window.
TEST_F(TapspotWindowTest, ScreenObserversLiveExactlyAsLongAsTheWindow) {
  auto& center = foundation::NotificationCenter::defaultCenter();
  const size_t connects = center.observerCount(ui::kScreenDidConnectNotification);
  const size_t disconnects = center.observerCount(ui::kScreenDidDisconnectNotification);
  {
    auto other = std::make_shared<ZUTapspotWindow>(ui::makeRect(0, 0, 10, 10));
    EXPECT_EQ(center.observerCount(ui::kScreenDidConnectNotification), connects + 1);
    EXPECT_EQ(center.observerCount(ui::kScreenDidDisconnectNotification), disconnects + 1);
  }
  EXPECT_EQ(center.observerCount(ui::kScreenDidConnectNotification), connects);
  EXPECT_EQ(center.observerCount(ui::kScreenDidDisconnectNotification), disconnects);
  // A screen change after the window has gone reaches nobody that is gone.
  auto screen = externalScreen(true);
  ui::Screen::connect(screen);
  ui::Screen::disconnect(screen);
}

// Accepted as true: YES, true, 1, 01, leading spaces or a tab, and a leading plus sign. NO, false,
// 0, -0, on, an empty value and an unset variable do not count. The variable is read as the window
// is constructed and never turns on alwaysShowTouches.
TEST_F(TapspotWindowTest, TheDebugVariableMakesTheWindowActiveFromSetUpWhenTheSystemReadsItAsTrue) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"YES", true}, {"true", true},  {"1", true},   {"01", true},          {"  1", true},
      {"+1", true},  {"\tyes", true}, {"NO", false}, {"false", false},      {"0", false},
      {"", false},   {"-0", false},   {"on", false}, {std::nullopt, false},
  };
  for (const auto& [value, active] : cases) {
    setDebugVariable(value);
    auto made = std::make_shared<ZUTapspotWindow>(ui::makeRect(0, 0, 10, 10));
    EXPECT_EQ(made->isActive(), active) << value.value_or("(unset)");
    EXPECT_FALSE(made->alwaysShowTouches());
  }
}

// The window is active only while a mirrored screen is connected and mirroring is supported.
// Disconnecting makes it inactive again, and the activity is worked out only when a screen
// connects or disconnects.
TEST_F(TapspotWindowTest, MirroringCountsAtConnectAndDisconnectOnly) {
  struct Case {
    bool mirrored, respondsToMirroredScreen, activeWhileConnected;
  };
  const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mirrored " << c.mirrored << ", responds " << c.respondsToMirroredScreen);
    ui::Screen::setRespondsToMirroredScreen(c.respondsToMirroredScreen);
    auto screen = externalScreen(c.mirrored);
    ui::Screen::connect(screen);
    EXPECT_EQ(window->isActive(), c.activeWhileConnected);
    ui::Screen::disconnect(screen);
    EXPECT_FALSE(window->isActive());
  }

  // Mirroring that starts without a connection is seen at the next connect or disconnect.
  ui::Screen::setRespondsToMirroredScreen(true);
  auto extended = externalScreen(false);
  ui::Screen::connect(extended);
  // No connect or disconnect happens here, so the new mirroring is not noticed.
  extended->setMirroredScreen(ui::Screen::mainScreen());
  EXPECT_FALSE(window->isActive());
  auto another = externalScreen(false);
  // The screen connected here is not mirrored, yet the window becomes active. The check at this
  // connect therefore finds the earlier screen's mirroring.
  ui::Screen::connect(another);
  EXPECT_TRUE(window->isActive());
}

// Losing activity through a disconnect leaves existing markers in place and not fading.
TEST_F(TapspotWindowTest, DisconnectingTheMirroredScreenRemovesNoMarker) {
  auto screen = externalScreen(true);
  ui::Screen::connect(screen);
  send(1, TouchPhase::Began, {100, 100});
  ui::Screen::disconnect(screen);
  EXPECT_FALSE(window->isActive());
  ASSERT_TRUE(marker(1));
  EXPECT_FALSE(marker(1)->isFadingOut());
}

// Setting the same value again leaves markers alone, and switching off removes live markers.
TEST_F(TapspotWindowTest, TheSwitchEvaluatesActivityOnlyWhenItChangesButAlwaysClearsOnOff) {
  window->setAlwaysShowTouches(true);
  EXPECT_TRUE(window->isActive());
  send(1, TouchPhase::Began, {10, 20});
  window->setAlwaysShowTouches(true);  // same value: nothing happens
  ASSERT_TRUE(marker(1));
  EXPECT_FALSE(marker(1)->isFadingOut());

  window->setAlwaysShowTouches(false);
  EXPECT_FALSE(window->isActive());
  expectVanished(*marker(1), {10, 20});

  // Off again: the rule is not evaluated (the debug variable set meanwhile is not seen), but the
  // switch-off removal runs, and makes the overlay window if there is none.
  auto fresh = std::make_shared<ZUTapspotWindow>(ui::makeRect(0, 0, 10, 10));
  setDebugVariable("1");
  fresh->setAlwaysShowTouches(false);
  EXPECT_FALSE(fresh->isActive());
  EXPECT_TRUE(fresh->hasOverlayWindow());
}

// While a mirrored screen is connected, switching off removes markers but the window stays active.
// A later Moved phase therefore places a new marker at the new point.
TEST_F(TapspotWindowTest, SwitchingOffWhileMirroredKeepsTheWindowActiveAndMarksTouchesAgain) {
  ui::Screen::connect(externalScreen(true));
  window->setAlwaysShowTouches(true);
  send(1, TouchPhase::Began, {50, 60});
  window->setAlwaysShowTouches(false);
  EXPECT_TRUE(window->isActive());
  expectVanished(*marker(1), {50, 60});
  send(1, TouchPhase::Moved, {70, 80});
  ASSERT_TRUE(marker(1));
  EXPECT_FALSE(marker(1)->isFadingOut());
  EXPECT_EQ(marker(1)->center(), (ui::Point{70, 80}));
}

// Timeline: touch 2 ends at 0 s, and the switch goes off at 0.1 s, removing marker 1 without
// committing an animation. The fading marker 2 is neither grown again nor rescheduled; it leaves
// at 0.3 s, and marker 1 leaves at 0.4 s.
TEST_F(TapspotWindowTest, SwitchOffRemovesLiveMarkersAtOnceAndLeavesFadingOnesOnTheirOwnSchedule) {
  window->setAlwaysShowTouches(true);
  send({touch(1, TouchPhase::Began, {100, 100}), touch(2, TouchPhase::Began, {200, 200})});
  send(2, TouchPhase::Ended, {200, 200});  // fading from now
  auto fading = marker(2);
  const ui::Rect fadingFrame = fading->frame();
  runFor(0.1);
  window->setAlwaysShowTouches(false);
  expectVanished(*marker(1), {100, 100});
  EXPECT_EQ(fading->frame(), fadingFrame);  // not grown a second time
  EXPECT_TRUE(ui::Animations::committed().empty());

  runFor(0.21);  // just past 0.3 s after the end of touch 2
  EXPECT_FALSE(marker(2));
  EXPECT_TRUE(marker(1));
  runFor(0.1);  // just past 0.3 s after the switch
  EXPECT_FALSE(marker(1));
}

TEST_F(TapspotWindowTest,
       RemovalGrowsAndFadesTheMarkerAnimatedOrAtOnceAndItLeavesAfterTheFadeTime) {
  for (bool animated : {false, true}) {
    SCOPED_TRACE(animated ? "animated" : "not animated");
    window->setAlwaysShowTouches(true);
    ui::Animations::clearCommitted();
    // Animations are disabled before the removal, so the test can check that removeTapspotWithHash
    // restores whatever setting it found.
    ui::Animations::setAnimationsEnabled(false);
    send(7, TouchPhase::Began, {120, 140});
    auto removed = marker(7);

    // An animated removal commits one 0.3 s block containing the marker, and a non-animated one
    // commits none. Either way the marker ends up in the vanished state.
    window->removeTapspotWithHash(7, animated);
    expectVanished(*removed, {120, 140});
    EXPECT_FALSE(ui::Animations::areAnimationsEnabled());  // put back as it was
    const auto& blocks = ui::Animations::committed();
    if (animated) {
      ASSERT_EQ(blocks.size(), 1u);
      EXPECT_EQ(blocks[0].duration, 0.3);
      ASSERT_EQ(blocks[0].views.size(), 1u);
      EXPECT_EQ(blocks[0].views[0].lock(), removed);
    } else {
      EXPECT_TRUE(blocks.empty());
    }

    // A second removal of the fading marker does nothing.
    window->removeTapspotWithHash(7, true);
    expectVanished(*removed, {120, 140});
    EXPECT_EQ(ui::Animations::committed().size(), animated ? 1u : 0u);

    // At 0.28 s the marker is still on the overlay, and by 0.31 s it has gone, just past the 0.3 s
    // fade.
    runFor(0.28);
    EXPECT_EQ(removed->superview(), window->overlayWindow());
    runFor(0.03);
    EXPECT_FALSE(removed->superview());
    // Switching off here removes any leftover marker before the next round switches on again.
    window->setAlwaysShowTouches(false);
  }
}

// The first marker for hash 5 leaves 0.3 s after its end. Its replacement, placed at 0.1 s with
// the same tag, is still there and not fading at 0.6 s, so the delayed departure targets the old
// view and not the tag.
TEST_F(TapspotWindowTest, ADepartureTakesOnlyItsOwnMarkerNotALaterOneWithTheSameTag) {
  window->setAlwaysShowTouches(true);
  send(5, TouchPhase::Began, {10, 10});
  send(5, TouchPhase::Ended, {10, 10});
  runFor(0.1);
  send(5, TouchPhase::Began, {30, 30});
  auto successor = marker(5);
  ASSERT_TRUE(successor);
  runFor(0.5);
  EXPECT_EQ(marker(5), successor);
  EXPECT_FALSE(successor->isFadingOut());
}

// Removal looks only at marker views. A plain view with tag 9, and the overlay window, which is
// reached through tag 0, keep their alpha and frame.
TEST_F(TapspotWindowTest, RemovalOfATagWithoutAMarkerDoesNothing) {
  window->setAlwaysShowTouches(true);
  auto plain = std::make_shared<ui::View>(ui::makeRect(0, 0, 5, 5));
  plain->setTag(9);
  window->overlayWindow()->addSubview(plain);
  window->removeTapspotWithHash(9, false);
  window->removeTapspotWithHash(0, false);  // the overlay window's own tag
  EXPECT_EQ(plain->alpha(), 1);
  EXPECT_EQ(window->overlayWindow()->alpha(), 1);
  EXPECT_EQ(window->overlayWindow()->frame(), window->frame());
}

// The plain view with tag 9 is added to the overlay before any marker. Lookups skip it, so moving
// and ending touch 9 act on the marker and leave the plain view untouched.
TEST_F(TapspotWindowTest, AViewOnTheOverlayWithAMarkersTagIsNeverTakenForTheMarker) {
  window->setAlwaysShowTouches(true);
  auto plain = std::make_shared<ui::View>(ui::makeRect(0, 0, 5, 5));
  plain->setTag(9);
  window->overlayWindow()->addSubview(plain);  // below, and earlier than, any marker
  send(9, TouchPhase::Began, {10, 10});
  auto placed = marker(9);
  ASSERT_TRUE(placed);
  send(9, TouchPhase::Moved, {40, 50});
  EXPECT_EQ(marker(9), placed);
  EXPECT_EQ(placed->center(), (ui::Point{40, 50}));
  send(9, TouchPhase::Ended, {40, 50});
  EXPECT_TRUE(placed->isFadingOut());
  EXPECT_EQ(plain->alpha(), 1);
  EXPECT_EQ(plain->frame(), ui::makeRect(0, 0, 5, 5));
}

// The first overlayWindow() call creates the overlay over the window's frame at that moment. It
// ignores user interaction, sits at status-bar level, is clear and shown, and never becomes key,
// so the fixture's window stays key. A later frame change neither resizes it nor replaces it.
TEST_F(TapspotWindowTest, TheOverlayWindowIsMadeOnceOverTheFrameOfThatMomentAndNeverKey) {
  auto touchWindow = std::make_shared<ZUTapspotWindow>(ui::makeRect(0, 0, 320, 480));
  auto overlay = touchWindow->overlayWindow();
  ASSERT_TRUE(std::dynamic_pointer_cast<ZUTapspotOverlayWindow>(overlay));
  EXPECT_EQ(overlay->frame(), ui::makeRect(0, 0, 320, 480));
  EXPECT_FALSE(overlay->isUserInteractionEnabled());
  EXPECT_EQ(overlay->windowLevel(), ui::kWindowLevelStatusBar);
  EXPECT_EQ(overlay->backgroundColor(), ui::Color::clear());
  EXPECT_FALSE(overlay->isHidden());
  EXPECT_FALSE(overlay->isKeyWindow());
  EXPECT_EQ(ui::Application::shared().keyWindow(), window);

  touchWindow->setFrame(ui::makeRect(0, 0, 480, 320));
  EXPECT_EQ(touchWindow->overlayWindow(), overlay);
  EXPECT_EQ(overlay->frame(), ui::makeRect(0, 0, 320, 480));
}

// The overlay reports the root of the first ZUTapspotWindow in the application's window list. A
// window joins that list only when it is made key and visible, plain ui::Window objects are
// skipped, and root changes show at once.
TEST_F(TapspotWindowTest, TheOverlayReportsTheRootOfTheFirstShownTouchWindow) {
  device_.reset(foundation::LaunchSettings{});  // no window shown yet
  auto main = std::make_shared<ZUTapspotWindow>(ui::Screen::mainScreen()->bounds());
  auto overlay = main->overlayWindow();
  auto controller = std::make_shared<ui::ViewController>();
  main->setRootViewController(controller);
  EXPECT_EQ(overlay->rootViewController(), nullptr);  // not in the window list yet

  auto plain = std::make_shared<ui::Window>(ui::Screen::mainScreen()->bounds());
  plain->setRootViewController(std::make_shared<ui::ViewController>());
  plain->makeKeyAndVisible();
  EXPECT_EQ(overlay->rootViewController(), nullptr);  // plain windows do not count

  main->makeKeyAndVisible();
  EXPECT_EQ(overlay->rootViewController(), controller);
  main->setRootViewController(nullptr);
  EXPECT_EQ(overlay->rootViewController(), nullptr);
  main->setRootViewController(controller);

  // Only the first touch window in the list counts, with a root or without.
  device_.reset(foundation::LaunchSettings{});
  auto first = std::make_shared<ZUTapspotWindow>(ui::Screen::mainScreen()->bounds());
  first->makeKeyAndVisible();
  main->makeKeyAndVisible();
  EXPECT_EQ(overlay->rootViewController(), nullptr);
  auto firstController = std::make_shared<ui::ViewController>();
  first->setRootViewController(firstController);
  EXPECT_EQ(overlay->rootViewController(), firstController);
}

// The image is 50 by 50 points at the screen scale: scale 3 gives 150 pixels and scale 2 gives
// 100. A second call returns the same cached image. The corners and radius 24.5 are transparent,
// the centre and radius 20 are fill, and radius 22.25 is the ring.
TEST_F(TapspotWindowTest, TheMarkerImageIsABlueDiscWithAThinBlackRingDrawnOnce) {
  struct Case {
    double scale;
    int pixels;
  };
  for (const auto& c : {Case{3, 150}, Case{2, 100}}) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale);
    foundation::LaunchSettings device;
    device.scale = c.scale;
    device_.reset(device);
    auto touchWindow = std::make_shared<ZUTapspotWindow>(ui::Screen::mainScreen()->bounds());
    auto image = touchWindow->touchImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(touchWindow->touchImage(), image);
    EXPECT_EQ(image->size(), (ui::Size{50, 50}));
    EXPECT_EQ(image->pixelWidth(), c.pixels);
    EXPECT_EQ(image->pixelHeight(), c.pixels);

    // The pixel whose centre lies `radius` points right of the image centre.
    auto atRadius = [&](double radius) {
      // This samples the middle row. For example, at scale 3 and radius 20, x = floor(45 * 3) =
      // 135 and the row is 75.
      const int x = static_cast<int>(std::floor((25 + radius) * c.scale));
      return image->pixelAt(x, c.pixels / 2);
    };
    // Pixels whose edges meet the circles may carry a trace of smoothing.
    auto expectNear = [](ui::Rgba actual, ui::Rgba expected) {
      EXPECT_NEAR(actual.r, expected.r, 6);
      EXPECT_NEAR(actual.g, expected.g, 6);
      EXPECT_NEAR(actual.b, expected.b, 6);
      EXPECT_NEAR(actual.a, expected.a, 6);
    };
    const ui::Rgba fill{4, 179, 255, 255}, ring{0, 0, 0, 255};
    EXPECT_EQ(image->pixelAt(0, 0).a, 0);
    EXPECT_EQ(image->pixelAt(c.pixels - 1, c.pixels - 1).a, 0);
    EXPECT_EQ(image->pixelAt(c.pixels / 2, c.pixels / 2), fill);
    EXPECT_EQ(atRadius(20), fill);
    expectNear(atRadius(22.25), ring);
    EXPECT_EQ(atRadius(24.5).a, 0);
  }
}

// A scale of 0 yields no image, and nothing is cached. After a relaunch at scale 2, the same
// window draws at the new scale: 50 points times 2 gives 100 pixels.
TEST_F(TapspotWindowTest, AMarkerImageThatCannotBeDrawnIsNotCachedAndIsDrawnOnTheNextRequest) {
  foundation::LaunchSettings device;
  device.scale = 0;  // a screen without pixels gives the context no image
  device_.reset(device);
  auto touchWindow = std::make_shared<ZUTapspotWindow>(ui::makeRect(0, 0, 10, 10));
  EXPECT_FALSE(touchWindow->touchImage());
  EXPECT_FALSE(touchWindow->hasTouchImage());

  device.scale = 2;
  device_.reset(device);
  auto image = touchWindow->touchImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 100);
}

}  // namespace
