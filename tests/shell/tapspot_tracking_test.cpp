// The touch window's event handling, timed sweep and timeout test.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "tapspot_fixture.h"
#include "ui/animation.h"
#include "ui/gesture.h"
#include "ui/table_view.h"

namespace {

using shell_testing::expectVanished;
using ui::TouchPhase;

// The frames built below put (20, 20) on the label, (200, 20) in the cell but off the label, (20,
// 300) in the table below its only cell, and y = 550 on the plain view.
class TapspotTrackingTest : public shell_testing::TapspotFixture {
 protected:
  // A table view with one cell in the upper part of the screen, and a plain view below it.
  void buildTable() {
    table = std::make_shared<ui::TableView>(ui::makeRect(0, 0, 390, 400));
    cell = std::make_shared<ui::TableViewCell>(ui::makeRect(0, 0, 390, 44));
    label = std::make_shared<ui::View>(ui::makeRect(10, 10, 100, 20));
    plain = std::make_shared<ui::View>(ui::makeRect(0, 500, 390, 100));
    cell->addSubview(label);
    table->addSubview(cell);
    window->addSubview(table);
    window->addSubview(plain);
  }

  // A marker flagged for timeout: its touch lies in the table view and carries no recogniser.
  void placeFlaggedMarker(uint64_t hash, ui::Point point) {
    // The marker is flagged because the touch's view is the table and it carries no recogniser.
    // The ASSERTs here are fatal failures inside a helper, so they end only this helper and not
    // the calling test.
    auto flagged = touch(hash, TouchPhase::Began, point);
    flagged->setView(table);
    flagged->setGestureRecognizers({});
    send({flagged});
    ASSERT_TRUE(marker(hash));
    ASSERT_TRUE(marker(hash)->shouldAutomaticallyRemoveAfterTimeout());
  }

  std::shared_ptr<ui::TableView> table;
  std::shared_ptr<ui::TableViewCell> cell;
  std::shared_ptr<ui::View> label, plain;
};

// Before is the marker state a case starts from: no marker, a live marker, or a marker already
// fading after Ended. After is what the case expects once the new phase has been sent.
enum class Before { None, Live, Fading };
enum class After { NoMarker, New, Refreshed, Untouched, Vanished, StillFading };

// Began or Moved with no marker, or with only a fading one, places a new marker. Stationary
// refreshes only a live marker. Ended or Cancelled removes a live marker and leaves a fading one
// alone. The Region phases change nothing.
TEST_F(TapspotTrackingTest, EachPhaseActsOnTheMarkerByItsState) {
  struct Case {
    TouchPhase phase;
    Before before;
    After after;
  };
  const Case cases[] = {
      {TouchPhase::Began, Before::None, After::New},
      {TouchPhase::Moved, Before::None, After::New},
      {TouchPhase::Stationary, Before::None, After::NoMarker},
      {TouchPhase::Ended, Before::None, After::NoMarker},
      {TouchPhase::Cancelled, Before::None, After::NoMarker},
      {TouchPhase::RegionMoved, Before::None, After::NoMarker},
      {TouchPhase::Began, Before::Live, After::Refreshed},
      {TouchPhase::Moved, Before::Live, After::Refreshed},
      {TouchPhase::Stationary, Before::Live, After::Refreshed},
      {TouchPhase::Ended, Before::Live, After::Vanished},
      {TouchPhase::Cancelled, Before::Live, After::Vanished},
      {TouchPhase::RegionEntered, Before::Live, After::Untouched},
      {TouchPhase::Began, Before::Fading, After::New},
      {TouchPhase::Moved, Before::Fading, After::New},
      {TouchPhase::Stationary, Before::Fading, After::StillFading},
      {TouchPhase::Ended, Before::Fading, After::StillFading},
      {TouchPhase::Cancelled, Before::Fading, After::StillFading},
  };
  // Switching on makes the window active, so touches get markers.
  window->setAlwaysShowTouches(true);
  uint64_t hash = 100;
  const ui::Point start{40, 60}, next{90, 130};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << static_cast<int>(c.phase) << ", before "
                                    << static_cast<int>(c.before));
    // Each case uses a new hash, so no marker carries over from an earlier case.
    ++hash;
    if (c.before != Before::None) send(hash, TouchPhase::Began, start);
    if (c.before == Before::Fading) send(hash, TouchPhase::Ended, start);
    auto previous = marker(hash);
    const double startedAt = now();
    // Advancing the clock by 0.05 s makes a refreshed timestamp different from startedAt, so the
    // Untouched case can tell the two apart.
    clock_.clock().advance(0.05);
    send(hash, c.phase, next);

    auto current = marker(hash);
    switch (c.after) {
      case After::NoMarker:
        EXPECT_FALSE(current);
        break;
      case After::New:
      case After::Refreshed:
        ASSERT_TRUE(current);
        // New requires a different object than before. With Before::None, previous is null, so
        // current != previous holds for any placed marker.
        EXPECT_EQ(c.after == After::New, current != previous);
        EXPECT_FALSE(current->isFadingOut());
        // A shown marker is expected to have the default touchAlpha of 0.5 and the 50 by 50 image
        // size, centred on the touch's new location.
        EXPECT_EQ(current->alpha(), 0.5);
        EXPECT_EQ(current->center(), next);
        EXPECT_EQ(current->frame().size, (ui::Size{50, 50}));
        EXPECT_EQ(current->timestamp(), now());
        EXPECT_FALSE(current->shouldAutomaticallyRemoveAfterTimeout());
        // A marker that replaces a fading one with the same tag takes it off the overlay at once.
        if (previous && c.after == After::New) {
          EXPECT_FALSE(previous->superview());
        }
        break;
      case After::Untouched:
        ASSERT_EQ(current, previous);
        EXPECT_EQ(current->center(), start);
        EXPECT_EQ(current->timestamp(), startedAt);
        break;
      case After::Vanished:
        ASSERT_EQ(current, previous);
        expectVanished(*current, start);
        break;
      case After::StillFading:
        ASSERT_EQ(current, previous);
        expectVanished(*current, start);  // neither refreshed nor grown again
        break;
    }
  }
  // Across every case, no departure committed an animation block, so removals on Ended or
  // Cancelled are not animated.
  EXPECT_TRUE(ui::Animations::committed().empty());
}

// The tag is the hash converted to long. For example, 1 << 63 and the maximum uint64_t become
// negative tags, and the maximum becomes -1; the lookup still finds each marker through
// tapspotTag.
TEST_F(TapspotTrackingTest, TouchHashesBecomeTagsBitForBitAndEveryHashWorks) {
  window->setAlwaysShowTouches(true);
  for (uint64_t hash :
       {uint64_t{0}, uint64_t{1}, uint64_t{1} << 63, std::numeric_limits<uint64_t>::max()}) {
    SCOPED_TRACE(hash);
    send(hash, TouchPhase::Began, {10, 10});
    send(hash, TouchPhase::Moved, {20, 30});
    auto placed = marker(hash);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->tag(), static_cast<long>(hash));
    EXPECT_EQ(placed->center(), (ui::Point{20, 30}));
    EXPECT_EQ(markers().size(), 1u);
    send(hash, TouchPhase::Ended, {20, 30});
    expectVanished(*placed, {20, 30});
    // runFor(0.3) waits the default fadeDuration of 0.3 s, after which the vanished marker has
    // left the overlay and the next hash starts from an empty overlay.
    runFor(0.3);
    EXPECT_TRUE(markers().empty());
  }
}

// Within one event, touch 1 moving and touch 2 ending are applied to their own markers and do not
// affect each other.
TEST_F(TapspotTrackingTest, SeveralTouchesInOneEventEachGetTheirOwnMarker) {
  window->setAlwaysShowTouches(true);
  send({touch(1, TouchPhase::Began, {10, 10}), touch(2, TouchPhase::Began, {300, 700})});
  send({touch(1, TouchPhase::Moved, {15, 15}), touch(2, TouchPhase::Ended, {300, 700})});
  ASSERT_TRUE(marker(1) && marker(2));
  EXPECT_EQ(marker(1)->center(), (ui::Point{15, 15}));
  EXPECT_FALSE(marker(1)->isFadingOut());
  expectVanished(*marker(2), {300, 700});
}

// Active or not, each event is passed on to the base window and arms the sweep; only an active
// window adds a marker. Each round uses its own hash so the rounds' markers are never confused.
TEST_F(TapspotTrackingTest, EveryEventReachesTheBaseWindowAndArmsTheSweepActiveOrNot) {
  for (bool active : {true, false}) {
    SCOPED_TRACE(active ? "active" : "inactive");
    window->setAlwaysShowTouches(active);
    // A full second covers any fade and sweep left by the previous round, so the sweep is not
    // scheduled when the round starts.
    runFor(1.0);  // whatever an earlier round left has gone, and the sweep has stopped
    ASSERT_FALSE(window->tapspotRemovalScheduled());
    const size_t delivered = window->deliveredEventCount();
    const uint64_t hash = active ? 3 : 4;

    // An event that carries no touches still arms the sweep. Together with the touch event below,
    // it accounts for the count of delivered + 2.
    window->sendEvent(ui::Event(ui::EventType::Touches, now()));
    EXPECT_TRUE(window->tapspotRemovalScheduled());
    send(hash, TouchPhase::Began, {5, 5});
    EXPECT_EQ(window->deliveredEventCount(), delivered + 2);
    EXPECT_EQ(static_cast<bool>(marker(hash)), active);
    send(hash, TouchPhase::Ended, {5, 5});
  }
}

TEST_F(TapspotTrackingTest, TheSweepRemovesFlaggedMarkersOnlyWhenStrictlyOlderThanHalfASecond) {
  struct Case {
    bool flagged;
    double age;
    bool swept;
  };
  const Case cases[] = {
      {true, 0.5, false},
      {true, 0.5 + 1e-6, true},
      {true, 0.2, false},
      {false, 60, false},
  };
  buildTable();
  window->setAlwaysShowTouches(true);
  uint64_t hash = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flagged " << c.flagged << ", age " << c.age);
    ++hash;
    // The clock is set back and committed animations are cleared for each case, so the age and the
    // count of one apply to this case alone.
    clock_.clock().set(kStart);
    ui::Animations::clearCommitted();
    // (200, 300) lies in the table below its cell, and (200, 550) lies over the plain view.
    const ui::Point point = c.flagged ? ui::Point{200, 300} : ui::Point{200, 550};
    if (c.flagged) {
      placeFlaggedMarker(hash, point);
    } else {
      send(hash, TouchPhase::Began, point);  // over the plain view
    }
    auto placed = marker(hash);
    clock_.clock().set(kStart + c.age);
    window->removeInactiveTapspots();
    EXPECT_EQ(placed->isFadingOut(), c.swept);
    if (c.swept) {
      expectVanished(*placed, point);
      ASSERT_EQ(ui::Animations::committed().size(), 1u);
      EXPECT_EQ(ui::Animations::committed()[0].duration, 0.3);
    }
    // Ending the touch starts this case's marker fading before the next hash is used.
    send(hash, TouchPhase::Ended, point);
  }
}

// A connected mirrored screen makes the window active without the switch, so both markers get
// placed. Disconnecting the screen then makes the window inactive while the markers stay.
TEST_F(TapspotTrackingTest, AnInactiveWindowStillSweepsFlaggedMarkers) {
  buildTable();
  auto mirror = std::make_shared<ui::Screen>(ui::makeRect(0, 0, 1920, 1080), 1);
  mirror->setMirroredScreen(ui::Screen::mainScreen());
  ui::Screen::connect(mirror);
  placeFlaggedMarker(1, {50, 300});
  send(2, TouchPhase::Began, {50, 550});  // over the plain view: never swept
  ui::Screen::disconnect(mirror);
  ASSERT_FALSE(window->isActive());

  // Because the window is inactive, this Ended phase does not remove marker 1.
  send(1, TouchPhase::Ended, {50, 300});  // not looked at while inactive
  EXPECT_FALSE(marker(1)->isFadingOut());
  runFor(0.45);
  EXPECT_FALSE(marker(1)->isFadingOut());
  // By now 1.05 s has passed in total: the sweep found the flagged marker older than 0.5 s, and
  // its fade has ended. The unflagged marker 2 is never swept.
  runFor(0.6);
  EXPECT_FALSE(marker(1));  // swept once older than 0.5 s and gone after the fade
  ASSERT_TRUE(marker(2));
  EXPECT_FALSE(marker(2)->isFadingOut());
}

// Five events in quick succession leave only one pending timer. After a sweep runs, it arms the
// next one for as long as the overlay window has any subview.
TEST_F(TapspotTrackingTest, SweepsAreCoalescedAndRepeatWhileTheOverlayHasSubviews) {
  window->setAlwaysShowTouches(true);
  for (int i = 0; i < 5; ++i) {
    send(1, i == 0 ? TouchPhase::Began : TouchPhase::Moved, {10.0 + i, 10});
    clock_.clock().advance(0.01);
  }
  EXPECT_EQ(foundation::RunLoop::main().pendingTimerCount(), 1u);

  runFor(0.1);  // the sweep ran and, with a marker left, armed the next one
  EXPECT_TRUE(window->tapspotRemovalScheduled());
  EXPECT_EQ(foundation::RunLoop::main().pendingTimerCount(), 1u);

  // Any view on the overlay window keeps the sweep going, a marker or not.
  auto other = std::make_shared<ui::View>(ui::makeRect(0, 0, 1, 1));
  // This plain view is not a marker, but it still counts as an overlay subview, so the sweep keeps
  // re-arming after every marker has gone.
  window->overlayWindow()->addSubview(other);
  send(1, TouchPhase::Ended, {14, 10});
  runFor(1.0);
  EXPECT_TRUE(markers().empty());
  EXPECT_TRUE(window->tapspotRemovalScheduled());

  // Once the overlay is empty, the next sweep does not re-arm and no timer is left.
  other->removeFromSuperview();
  runFor(0.1);
  EXPECT_FALSE(window->tapspotRemovalScheduled());
  EXPECT_EQ(foundation::RunLoop::main().pendingTimerCount(), 0u);
}

// The switch is never turned on here, so the window is inactive. Even so, a motion event arms the
// sweep, and the first sweep creates the overlay window. With the overlay empty, the sweep does
// not arm again.
TEST_F(TapspotTrackingTest, TheFirstSweepMakesTheOverlayWindowEvenWhileInactive) {
  window->sendEvent(ui::Event(ui::EventType::Motion, now()));
  EXPECT_FALSE(window->hasOverlayWindow());
  runFor(0.1);
  EXPECT_TRUE(window->hasOverlayWindow());
  EXPECT_FALSE(window->tapspotRemovalScheduled());
}

// Expected rule, from the cases below: the touch must lie within its own view, and that view must
// be inside a table view. Given that, the marker is flagged when the touch carries no recogniser,
// or when it is inside a cell and carries a swipe recogniser. A null view is never flagged. The
// window's own query must agree with the flag on the marker it places.
TEST_F(TapspotTrackingTest, TimeoutFlagFollowsTableViewsCellsAndTheTouchsRecognisers) {
  buildTable();
  window->setAlwaysShowTouches(true);
  auto swipe = std::make_shared<ui::SwipeGestureRecognizer>();
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  using Recognizers = std::vector<std::shared_ptr<ui::GestureRecognizer>>;
  struct Case {
    const char* name;
    std::shared_ptr<ui::View> view;
    ui::Point point;  // in the window
    Recognizers recognizers;
    bool flagged;
  };
  const Case cases[] = {
      {"cell with a swipe", label, {20, 20}, {tap, swipe}, true},
      {"cell with no recogniser", label, {20, 20}, {}, true},
      {"table view with no recogniser", table, {20, 300}, {}, true},
      {"cell without a swipe", cell, {200, 20}, {tap}, false},
      {"swipe outside every cell", table, {20, 300}, {swipe}, false},
      {"no table", plain, {20, 550}, {}, false},
      {"no table, with a swipe", plain, {20, 550}, {swipe}, false},
      {"location outside its view", cell, {20, 300}, {swipe}, false},
      {"no view", nullptr, {20, 20}, {}, false},
  };
  uint64_t hash = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new hash, so every case places a new marker instead of refreshing an
    // earlier one.
    auto t = touch(++hash, TouchPhase::Began, c.point);
    t->setView(c.view);
    t->setGestureRecognizers(c.recognizers);
    EXPECT_EQ(window->shouldAutomaticallyRemoveTapspotForTouch(*t), c.flagged);
    send({t});
    ASSERT_TRUE(marker(hash));
    EXPECT_EQ(marker(hash)->shouldAutomaticallyRemoveAfterTimeout(), c.flagged);
  }
}

// The touch keeps the table as its view, but (20, 450) is below the table's 400-point height. The
// flag is worked out again on this Moved refresh and turns false.
TEST_F(TapspotTrackingTest, TheTimeoutFlagIsWorkedOutAgainAtEveryRefresh) {
  buildTable();
  window->setAlwaysShowTouches(true);
  auto t = touch(1, TouchPhase::Began, {20, 300});
  t->setView(table);
  send({t});
  EXPECT_TRUE(marker(1)->shouldAutomaticallyRemoveAfterTimeout());
  send(1, TouchPhase::Moved, {20, 450});  // has left the table view
  EXPECT_FALSE(marker(1)->shouldAutomaticallyRemoveAfterTimeout());
}

}  // namespace
