/*
 * Checks how animation blocks are recorded. Changes to animated properties between beginAnimations
 * and commitAnimations are listed with the block's duration, once per view and in the order of
 * each view's first change, and they take effect at once. With animations disabled a block commits
 * an empty record. Each commit of an open block adds one record, and a commit with none open is
 * ignored.
 */
#include "ui/animation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/view.h"
#include "ui_fixture.h"

namespace {

using ui::Animations;
using ui::makeRect;
using ui::View;

class AnimationTest : public ui_test::UiTest {};

// Records hold weak pointers, and lock() gives null for a destroyed view, so the comparison also
// shows that the recorded views are still alive.
std::vector<View*> recordedViews(const ui::AnimationRecord& record) {
  std::vector<View*> views;
  for (const auto& weak : record.views) views.push_back(weak.lock().get());
  return views;
}

TEST_F(AnimationTest, RecordsTheViewsChangedInsideABlockOnce) {
  auto a = std::make_shared<View>(makeRect(0, 0, 10, 10));
  auto b = std::make_shared<View>(makeRect(0, 0, 10, 10));
  a->setAlpha(0.5);  // outside any block: not recorded
  Animations::beginAnimations();
  Animations::setAnimationDuration(0.3);
  b->setCenter({5, 5});
  a->setFrame(makeRect(1, 1, 2, 2));
  b->setAlpha(0);
  a->setTag(3);  // not an animated property
  Animations::commitAnimations();

  ASSERT_EQ(Animations::committed().size(), 1u);
  EXPECT_EQ(Animations::committed()[0].duration, 0.3);
  // b was changed first, so it comes first. The later changes to a and b add no further entries.
  EXPECT_EQ(recordedViews(Animations::committed()[0]), (std::vector<View*>{b.get(), a.get()}));
  // The values took effect at once.
  EXPECT_EQ(a->frame(), makeRect(1, 1, 2, 2));
  EXPECT_EQ(b->alpha(), 0);
}

TEST_F(AnimationTest, DisabledAnimationsRecordNothingAndBlocksNest) {
  auto view = std::make_shared<View>();
  Animations::setAnimationsEnabled(false);
  Animations::beginAnimations();
  view->setAlpha(0.1);
  Animations::commitAnimations();
  ASSERT_EQ(Animations::committed().size(), 1u);
  EXPECT_TRUE(Animations::committed()[0].views.empty());
  // Without setAnimationDuration a block records 0.2.
  EXPECT_EQ(Animations::committed()[0].duration, 0.2);  // the default

  Animations::setAnimationsEnabled(true);
  Animations::clearCommitted();
  Animations::beginAnimations();
  Animations::beginAnimations();
  EXPECT_TRUE(Animations::inAnimationBlock());
  view->setAlpha(0.2);
  Animations::commitAnimations();
  EXPECT_TRUE(Animations::inAnimationBlock());
  Animations::commitAnimations();
  EXPECT_FALSE(Animations::inAnimationBlock());
  Animations::commitAnimations();  // nothing open: ignored
  // The inner commit made the first record, holding the view changed inside it. The outer commit
  // made the second, empty one.
  ASSERT_EQ(Animations::committed().size(), 2u);
  EXPECT_EQ(recordedViews(Animations::committed()[0]), (std::vector<View*>{view.get()}));
  EXPECT_TRUE(Animations::committed()[1].views.empty());
}

}  // namespace
