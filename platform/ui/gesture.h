#pragma once
// Gesture recognisers attached to views. Only their kinds matter here.
// Main thread only, like the views they are attached to.
#include <memory>
#include <vector>

namespace ui {

class View;

class GestureRecognizer {
 public:
  virtual ~GestureRecognizer() = default;
};
class SwipeGestureRecognizer : public GestureRecognizer {};
class TapGestureRecognizer : public GestureRecognizer {};

// The recognisers of a view and of its ancestors, nearest first: the ones a touch in it gets.
std::vector<std::shared_ptr<GestureRecognizer>> recognizersForTouchIn(const View& view);
void addGestureRecognizer(View& view, std::shared_ptr<GestureRecognizer> recognizer);

}  // namespace ui
