#pragma once
// View animations. Property changes take effect at once (nothing is interpolated here); what an
// animation block would animate, and over how long, is recorded so that tests and the scene can
// see it.
// Main thread only, like the views it records.
#include <memory>
#include <vector>

namespace ui {

class View;

struct AnimationRecord {
  double duration = 0;
  // The views whose frame, centre or alpha changed inside the block, in order of first change.
  std::vector<std::weak_ptr<View>> views;
};

class Animations {
 public:
  static bool areAnimationsEnabled();
  static void setAnimationsEnabled(bool enabled);
  static void beginAnimations();  // opens a block; duration defaults to 0.2 s
  static void setAnimationDuration(double seconds);
  static void commitAnimations();  // closes the innermost block and records it
  static bool inAnimationBlock();

  // Called by View's setters.
  static void noteChange(View& view);

  // Committed blocks, oldest first. Tests clear them.
  static const std::vector<AnimationRecord>& committed();
  static void clearCommitted();
};

}  // namespace ui
