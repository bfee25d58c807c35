/*
 * Sets up each touch-window test on a freshly relaunched default device whose manual clock starts
 * at kStart, with a key, visible touch window covering the main screen. Tests build touches with
 * touch(), which keeps one ui::Touch per hash, so a sequence of phases for the same hash moves a
 * single touch object. send() wraps touches in one Touches event stamped with the clock's current
 * time. markers() and marker() read the marker views back from the overlay window, and
 * expectVanished checks the state that a removed marker is left in. Members are built in
 * declaration order, so the window is made only after DeviceScope has relaunched the application.
 */
#pragma once
// A touch window on a known device with the manual clock, and helpers to touch it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "device_scope.h"
#include "shell/ZUTapspotView.h"
#include "shell/ZUTapspotWindow.h"
#include "support/test_support.h"
#include "support/ui_printers.h"
#include "ui/touch.h"

namespace shell_testing {

class TapspotFixture : public ::testing::Test {
 protected:
  static constexpr double kStart = 1000.0;

  // now() starts at 1000 s here and only moves when a test advances, sets or runs the clock.
  TapspotFixture() : clock_(kStart) {}

  std::shared_ptr<ZUTapspotWindow> makeWindow() {
    auto made = std::make_shared<ZUTapspotWindow>(ui::Screen::mainScreen()->bounds());
    made->makeKeyAndVisible();
    return made;
  }

  // The touch with this hash, made on first use, moved to `phase` at `point` now.
  std::shared_ptr<ui::Touch> touch(uint64_t hash, ui::TouchPhase phase, ui::Point point) {
    // This is a linear search by hash. A repeated hash updates the stored touch's phase, location
    // and time in place instead of adding a second touch, so the window sees the same object
    // across phases.
    for (auto& existing : touches_) {
      if (existing->hash() == hash) {
        existing->update(phase, point, now());
        return existing;
      }
    }
    touches_.push_back(std::make_shared<ui::Touch>(hash, phase, point, now(), window));
    return touches_.back();
  }

  void send(std::vector<std::shared_ptr<ui::Touch>> touches) {
    window->sendEvent(ui::Event(ui::EventType::Touches, now(), std::move(touches)));
  }
  void send(uint64_t hash, ui::TouchPhase phase, ui::Point point) {
    send({touch(hash, phase, point)});
  }

  std::vector<std::shared_ptr<ZUTapspotView>> markers() const {
    std::vector<std::shared_ptr<ZUTapspotView>> found;
    // markers() checks hasOverlayWindow() first, so reading the markers never makes the overlay
    // window as a side effect; calling overlayWindow() directly would make one.
    if (!window->hasOverlayWindow()) return found;
    for (const auto& view : window->overlayWindow()->subviews()) {
      if (auto marker = std::dynamic_pointer_cast<ZUTapspotView>(view)) found.push_back(marker);
    }
    return found;
  }
  // Only ZUTapspotView subviews whose tag equals tapspotTag(hash) match. A second match records a
  // non-fatal failure, and the last match is returned; the result is null when nothing matches.
  std::shared_ptr<ZUTapspotView> marker(uint64_t hash) const {
    std::shared_ptr<ZUTapspotView> found;
    for (const auto& candidate : markers()) {
      if (candidate->tag() != tapspotTag(hash)) continue;
      EXPECT_FALSE(found) << "two markers with the tag of touch " << hash;
      found = candidate;
    }
    return found;
  }

  double now() const { return foundation::RunLoop::main().now(); }
  void runFor(double seconds) { foundation::RunLoop::main().runFor(seconds); }

  testing_support::ManualClockScope clock_;
  DeviceScope device_;
  std::vector<std::shared_ptr<ui::Touch>> touches_;
  // This member is declared last, so its initialiser runs after clock_ and device_ exist and the
  // window belongs to the relaunched application.
  std::shared_ptr<ZUTapspotWindow> window = makeWindow();
};

// A marker that has vanished at once from a 50 by 50 marker centred on `center`.
inline void expectVanished(const ZUTapspotView& marker, ui::Point center) {
  EXPECT_TRUE(marker.isFadingOut());
  EXPECT_EQ(marker.alpha(), 0);
  EXPECT_EQ(marker.frame(), ui::makeRect(center.x - 50, center.y - 50, 100, 100));
}

}  // namespace shell_testing
