/*
 * Tests the view tree: ordering and reparenting of subviews, refusal of cycles, tag lookups and
 * the per-superview tag index, hit testing, point conversion inside and across windows, and the
 * centre and alpha derived from the frame. Each test builds its own small tree of shared_ptr views
 * through makeView, so no tree is shared between tests. Index lookups are checked against what a
 * plain scan of subviews() finds. Case tables reset the views they change before each case, so no
 * case inherits another's settings.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "ui/view.h"
#include "ui/window.h"
#include "ui_fixture.h"

namespace {

using ui::makeRect;
using ui::Point;
using ui::View;
using ui::Window;

class ViewTreeTest : public ui_test::UiTest {};

// The frame is in the superview's coordinates. Tag 0 is the default and counts as an ordinary tag:
// the hit-test table reads 0 as the untagged root, and the random test uses tags 0 to 3.
std::shared_ptr<View> makeView(double x, double y, double w, double h, long tag = 0) {
  auto view = std::make_shared<View>(makeRect(x, y, w, h));
  view->setTag(tag);
  return view;
}

// subviews() runs back to front, so the last added is topmost. Adding a view that is already a
// subview moves it to the end without a second copy. Adding it to another superview takes it out
// of the old one.
TEST_F(ViewTreeTest, AddSubviewPutsOnTopAndMovesFromTheOldSuperview) {
  auto a = makeView(0, 0, 10, 10), b = makeView(0, 0, 10, 10);
  auto child1 = makeView(0, 0, 1, 1), child2 = makeView(0, 0, 1, 1);
  a->addSubview(child1);
  a->addSubview(child2);
  a->addSubview(child1);  // again: to the top
  EXPECT_EQ(a->subviews(), (std::vector<std::shared_ptr<View>>{child2, child1}));

  b->addSubview(child1);
  EXPECT_EQ(a->subviews(), (std::vector<std::shared_ptr<View>>{child2}));
  EXPECT_EQ(child1->superview(), b);

  // Removal clears both sides: b's list and child1's superview pointer.
  child1->removeFromSuperview();
  EXPECT_TRUE(b->subviews().empty());
  EXPECT_EQ(child1->superview(), nullptr);
  child1->removeFromSuperview();  // no superview: nothing happens
}

// Once `child` leaves its scope, the parent's list holds the only owning reference the test made.
TEST_F(ViewTreeTest, RemovingTheLastReferenceWhileRemovingIsSafe) {
  auto parent = makeView(0, 0, 10, 10);
  std::weak_ptr<View> weak;
  {
    auto child = makeView(0, 0, 1, 1);
    parent->addSubview(child);
    weak = child;
  }
  // The temporary from lock() keeps the view alive for the length of the call and is destroyed at
  // the end of the statement. After removal drops the parent's reference, the view is freed, so
  // `weak` has expired.
  weak.lock()->removeFromSuperview();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(parent->subviews().empty());
}

// Adding root under leaf would close a cycle, and so would adding leaf to itself; both calls
// change nothing. isDescendantOf counts a view as its own descendant.
TEST_F(ViewTreeTest, AnAncestorCannotBecomeASubview) {
  auto root = makeView(0, 0, 10, 10), middle = makeView(0, 0, 10, 10), leaf = makeView(0, 0, 1, 1);
  root->addSubview(middle);
  middle->addSubview(leaf);
  leaf->addSubview(root);
  leaf->addSubview(leaf);
  EXPECT_TRUE(leaf->subviews().empty());
  EXPECT_EQ(root->superview(), nullptr);
  EXPECT_TRUE(leaf->isDescendantOf(*root));
  EXPECT_TRUE(leaf->isDescendantOf(*leaf));
  EXPECT_FALSE(root->isDescendantOf(*leaf));
}

// viewWithTag tests the receiver first, then each subview in order, searching each one's whole
// subtree before moving to the next sibling. Tag 3 therefore finds deepInFirst, under first, ahead
// of second, even though second is a direct child.
TEST_F(ViewTreeTest, ViewWithTagSearchesSelfThenDescendantsDepthFirst) {
  auto root = makeView(0, 0, 10, 10, 1);
  auto first = makeView(0, 0, 1, 1, 2), second = makeView(0, 0, 1, 1, 3);
  auto deepInFirst = makeView(0, 0, 1, 1, 3);
  root->addSubview(first);
  root->addSubview(second);
  first->addSubview(deepInFirst);

  EXPECT_EQ(root->viewWithTag(1), root);
  EXPECT_EQ(root->viewWithTag(3), deepInFirst);  // depth first: first's subtree before second
  EXPECT_EQ(second->viewWithTag(3), second);
  EXPECT_EQ(root->viewWithTag(42), nullptr);
}

// subviewWithTag looks one level down only and returns the first subview in order whose tag
// matches and that the filter accepts. plain and wanted both carry tag 5, so the accept-all filter
// returns plain, which was added first. The identity filter skips to wanted.
TEST_F(ViewTreeTest, SubviewWithTagLooksAtDirectSubviewsThatTheFilterTakes) {
  auto root = makeView(0, 0, 100, 100);
  auto plain = makeView(0, 0, 10, 10, 5), wanted = makeView(0, 0, 10, 10, 5),
       grandchild = makeView(0, 0, 1, 1, 9);
  root->addSubview(plain);
  root->addSubview(wanted);
  plain->addSubview(grandchild);
  const auto any = [](const View&) { return true; };
  EXPECT_EQ(root->subviewWithTag(5, any), plain);
  EXPECT_EQ(root->subviewWithTag(5, [&](const View& v) { return &v == wanted.get(); }), wanted);
  EXPECT_EQ(root->subviewWithTag(9, any), nullptr);  // not a direct subview
  EXPECT_EQ(plain->subviewWithTag(9, any), grandchild);
}

// The index beside the subviews must agree with the subviews themselves after any sequence of
// adds, moves, removals and tag changes.
TEST_F(ViewTreeTest, SubviewWithTagStaysInStepWithTheTree) {
  // The fixed seed makes the 2000 steps replay the same way, and failure messages name the step
  // and tag.
  std::mt19937 random(7);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  std::vector<std::shared_ptr<View>> parents = {makeView(0, 0, 10, 10), makeView(0, 0, 10, 10)};
  std::vector<std::shared_ptr<View>> views;
  // Twelve views with tags 0, 1, 2 repeating, so several share a tag from the first step.
  for (int i = 0; i < 12; ++i) views.push_back(makeView(0, 0, 1, 1, i % 3));
  for (int step = 0; step < 2000; ++step) {
    auto& view = views[pick(views.size())];
    // Adding to a parent also takes the view out of the other parent, which exercises removal from
    // the old superview's index.
    switch (pick(4)) {
      case 0:
        parents[pick(2)]->addSubview(view);
        break;
      case 1:
        view->removeFromSuperview();
        break;
      case 2:
        // Tags go from 0 to 3, so this case and case 3 are the only ways tag 3 appears.
        view->setTag(static_cast<long>(pick(4)));
        break;
      case 3:
        // Only the test's reference is replaced. If the old view was a subview, its parent still
        // holds and indexes it, so parents can keep children that are no longer in `views`.
        view = makeView(0, 0, 1, 1, static_cast<long>(pick(4)));
        break;  // the old one stays where it is
    }
    // After every step, each parent is checked for tags 0 to 3 against the first matching child
    // found by scanning subviews() in order.
    for (const auto& parent : parents) {
      for (long tag = 0; tag < 4; ++tag) {
        std::shared_ptr<View> scanned;
        for (const auto& child : parent->subviews()) {
          // Only whether a match exists is compared, plus the indexed view's tag and superview.
          // When several children share a tag, the index need not return the same child as the
          // scan.
          if (child->tag() == tag) scanned = scanned ? scanned : child;
        }
        auto indexed = parent->subviewWithTag(tag, [](const View&) { return true; });
        // ASSERT stops at the first disagreement, so later steps do not pile further failures on a
        // tree that has already diverged.
        ASSERT_EQ(indexed == nullptr, scanned == nullptr) << "step " << step << ", tag " << tag;
        if (indexed) {
          ASSERT_EQ(indexed->tag(), tag);
          ASSERT_EQ(indexed->superview(), parent);
        }
      }
    }
  }
}

// A subview outlives the superview that indexed it: it no longer points into the released
// superview's index, and a new superview finds it by its tag, old or changed.
TEST_F(ViewTreeTest, SubviewOfAReleasedSuperviewIsIndexedByItsNextOne) {
  // `released` is destroyed at the end of the block while marker lives on through the test's
  // reference. The calls that follow must not reach into the released view's index.
  auto marker = makeView(0, 0, 1, 1, 5);
  {
    auto released = makeView(0, 0, 10, 10);
    released->addSubview(marker);
  }
  EXPECT_EQ(marker->superview(), nullptr);
  // The tag changes while marker has no superview, so `next` has to index it under 6, not the 5 it
  // had before.
  marker->setTag(6);
  // With no superview this does nothing, as in the first test.
  marker->removeFromSuperview();
  auto next = makeView(0, 0, 10, 10);
  next->addSubview(marker);
  const auto any = [](const View&) { return true; };
  EXPECT_EQ(next->subviewWithTag(6, any), marker);
  // The index follows a tag change while marker sits in `next`: 6 no longer finds it and 7 does.
  marker->setTag(7);
  EXPECT_EQ(next->subviewWithTag(6, any), nullptr);
  EXPECT_EQ(next->subviewWithTag(7, any), marker);
}

// Hit testing goes from the topmost subview down and returns the deepest view that contains the
// point and is shown, visible enough and interactive. If the receiver misses, the result is null.
TEST_F(ViewTreeTest, HitTestFindsTheDeepestTopmostViewThatTakesTouches) {
  auto root = makeView(0, 0, 100, 100);
  auto below = makeView(10, 10, 50, 50, 1);
  auto above = makeView(30, 30, 50, 50, 2);
  auto inner = makeView(5, 5, 10, 10, 3);  // in `above`: 35..45 in root
  root->addSubview(below);
  root->addSubview(above);
  above->addSubview(inner);

  struct Case {
    const char* what;
    Point point;
    std::function<void()> change;
    long expectedTag;  // -1: nothing, 0: the root
  };
  // Points are in root's coordinates. x = 100 lies on root's right edge and misses, so the far
  // edge is outside. Alpha 0.009 misses and 0.01 hits, which puts the cut-off between the two.
  // (40, 32) is inside below (10..60) and above (30..80) but outside inner (35..45), so above,
  // added later, wins.
  const std::vector<Case> cases = {
      {"root only", {5, 5}, [] {}, 0},
      {"below only", {15, 15}, [] {}, 1},
      {"overlap goes to the topmost", {40, 32}, [] {}, 2},
      {"deepest", {40, 40}, [] {}, 3},
      {"outside the root", {100, 50}, [] {}, -1},
      {"negative", {-1, 5}, [] {}, -1},
      {"hidden inner", {40, 40}, [&] { inner->setHidden(true); }, 2},
      {"transparent inner", {40, 40}, [&] { inner->setAlpha(0.009); }, 2},
      {"barely visible inner", {40, 40}, [&] { inner->setAlpha(0.01); }, 3},
      {"inner without interaction", {40, 40}, [&] { inner->setUserInteractionEnabled(false); }, 2},
      {"above without interaction hides its subtree",
       {40, 40},
       [&] { above->setUserInteractionEnabled(false); },
       1},
      {"hidden root", {40, 40}, [&] { root->setHidden(true); }, -1},
  };
  // change() alters views that every case shares, so each case first shows all four views, makes
  // them opaque and makes them interactive again.
  for (const auto& c : cases) {
    for (auto& v : std::vector<std::shared_ptr<View>>{root, below, above, inner}) {
      v->setHidden(false);
      v->setAlpha(1);
      v->setUserInteractionEnabled(true);
    }
    c.change();
    auto hit = root->hitTest(c.point, nullptr);
    if (c.expectedTag < 0) {
      EXPECT_EQ(hit, nullptr) << c.what;
    } else {
      // ASSERT keeps hit->tag() from reading null. It also ends the whole test, so the remaining
      // cases are skipped.
      ASSERT_NE(hit, nullptr) << c.what;
      EXPECT_EQ(hit->tag(), c.expectedTag) << c.what;
    }
  }
}

// Each step up adds a frame origin. For example, inner (1, 1) becomes (6, 6) in outer and (16, 26)
// in windowA. A null target means the view's own window. Windows sit in screen coordinates, so a
// conversion across windows passes through the screen.
TEST_F(ViewTreeTest, ConvertsPointsWithinATreeAndAcrossWindows) {
  auto windowA = std::make_shared<Window>(makeRect(0, 0, 390, 844));
  auto windowB = std::make_shared<Window>(makeRect(100, 200, 200, 200));
  auto outer = makeView(10, 20, 300, 300);
  auto inner = makeView(5, 5, 50, 50);
  auto inB = makeView(7, 3, 20, 20);
  windowA->addSubview(outer);
  outer->addSubview(inner);
  windowB->addSubview(inB);

  struct Case {
    const View* from;
    const View* to;
    Point in, out;
  };
  // For inB to inner: (0, 0) becomes (7, 3) in windowB, then (107, 203) on screen and in windowA,
  // whose origin is zero, then (97, 183) in outer, then (92, 178) in inner. For windowA to
  // windowB: (100, 200) minus windowB's origin gives (0, 0).
  const std::vector<Case> cases = {
      {inner.get(), nullptr, {1, 1}, {16, 26}},
      {inner.get(), windowA.get(), {1, 1}, {16, 26}},
      {inner.get(), outer.get(), {1, 1}, {6, 6}},
      {outer.get(), inner.get(), {6, 6}, {1, 1}},
      {windowA.get(), inner.get(), {16, 26}, {1, 1}},
      {inB.get(), nullptr, {0, 0}, {7, 3}},  // the window's own coordinates
      // Across windows through screen points: inB's origin is at (107, 203) on screen.
      {inB.get(), windowA.get(), {0, 0}, {107, 203}},
      {inB.get(), inner.get(), {0, 0}, {92, 178}},
      {windowA.get(), windowB.get(), {100, 200}, {0, 0}},
  };
  // Each case is also checked in reverse with convertPointFromView. Null targets are skipped here
  // because their reverse is checked separately below.
  for (const auto& c : cases) {
    EXPECT_EQ(c.from->convertPointToView(c.in, c.to), c.out);
    if (c.to) {
      EXPECT_EQ(c.from->convertPointFromView(c.out, c.to), c.in);
    }
  }
  EXPECT_EQ(inner->convertPointFromView({16, 26}, nullptr), (Point{1, 1}));
  // A view in no window reports null.
  EXPECT_EQ(inner->window(), windowA.get());
  EXPECT_EQ(makeView(0, 0, 1, 1)->window(), nullptr);
}

// The centre is the origin plus half the size: (10 + 20, 20 + 30) = (30, 50). setCenter keeps the
// size and puts the origin at centre minus half size, (-20, -30), while bounds stays at the
// origin. Alpha is clamped to the range 0 to 1.
TEST_F(ViewTreeTest, CentreAndAlphaFollowTheFrame) {
  auto view = makeView(10, 20, 40, 60);
  EXPECT_EQ(view->center(), (Point{30, 50}));
  view->setCenter({0, 0});
  EXPECT_EQ(view->frame(), makeRect(-20, -30, 40, 60));
  EXPECT_EQ(view->bounds(), makeRect(0, 0, 40, 60));
  view->setAlpha(1.5);
  EXPECT_EQ(view->alpha(), 1);
  view->setAlpha(-1);
  EXPECT_EQ(view->alpha(), 0);
}

}  // namespace
