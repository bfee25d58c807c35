/*
 * Keeps one process-wide AnimationState. beginAnimations pushes an open block with a 0.2 second
 * duration, setAnimationDuration changes the innermost block, and commitAnimations moves that
 * block's record to the committed list. View setters call noteChange in between; it records each
 * view once, in the innermost block only, and records nothing when animations are disabled or no
 * block is open.
 */
#include "ui/animation.h"

#include <algorithm>

#include "ui/view.h"

namespace ui {

namespace {

constexpr double kDefaultDuration = 0.2;

struct OpenBlock {
  AnimationRecord record;
  std::vector<const View*> seen;  // identity of the views already recorded
};

struct AnimationState {
  bool enabled = true;
  std::vector<OpenBlock> open;  // innermost last
  std::vector<AnimationRecord> committed;
};

AnimationState& state() {
  static AnimationState s;
  return s;
}

}  // namespace

bool Animations::areAnimationsEnabled() {
  return state().enabled;
}
void Animations::setAnimationsEnabled(bool enabled) {
  state().enabled = enabled;
}

void Animations::beginAnimations() {
  OpenBlock block;
  block.record.duration = kDefaultDuration;
  state().open.push_back(std::move(block));
}

void Animations::setAnimationDuration(double seconds) {
  // With no open block the duration is dropped.
  if (!state().open.empty()) state().open.back().record.duration = seconds;
}

void Animations::commitAnimations() {
  auto& s = state();
  // An unmatched commit does nothing.
  if (s.open.empty()) return;
  s.committed.push_back(std::move(s.open.back().record));
  s.open.pop_back();
}

bool Animations::inAnimationBlock() {
  return !state().open.empty();
}

void Animations::noteChange(View& view) {
  auto& s = state();
  if (!s.enabled || s.open.empty()) return;
  OpenBlock& block = s.open.back();
  // Views are compared by address, so a view changed twice keeps the place of its first change;
  // the record holds weak references and does not keep the view alive.
  if (std::find(block.seen.begin(), block.seen.end(), &view) != block.seen.end()) return;
  block.seen.push_back(&view);
  block.record.views.push_back(view.weak_from_this());
}

const std::vector<AnimationRecord>& Animations::committed() {
  return state().committed;
}
void Animations::clearCommitted() {
  state().committed.clear();
}

}  // namespace ui
