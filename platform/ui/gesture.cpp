/*
 * Collects the gesture recognisers of a view and its ancestors by walking up the superview chain.
 */
#include "ui/gesture.h"

#include "ui/view.h"

namespace ui {

std::vector<std::shared_ptr<GestureRecognizer>> recognizersForTouchIn(const View& view) {
  std::vector<std::shared_ptr<GestureRecognizer>> found;
  std::shared_ptr<const View> keep;  // holds each ancestor while it is read
  for (const View* v = &view; v;) {
    // The view's own recognisers come before its ancestors', each list in the order it was added.
    found.insert(found.end(), v->recognizers_.begin(), v->recognizers_.end());
    keep = v->superview();
    v = keep.get();
  }
  return found;
}

void addGestureRecognizer(View& view, std::shared_ptr<GestureRecognizer> recognizer) {
  if (recognizer) view.recognizers_.push_back(std::move(recognizer));
}

}  // namespace ui
