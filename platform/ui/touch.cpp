/*
 * Touches keep one location in window coordinates and convert it on demand; update overwrites
 * phase, location and timestamp in place, so the hash stays the touch's identity.
 */
#include "ui/touch.h"

#include "ui/window.h"

namespace ui {

Touch::Touch(uint64_t hash, TouchPhase phase, Point locationInWindow, double timestamp,
             std::shared_ptr<Window> window)
    : hash_(hash),
      phase_(phase),
      location_(locationInWindow),
      timestamp_(timestamp),
      window_(window) {}

Point Touch::locationInView(const View* view) const {
  if (!view) return location_;
  auto window = window_.lock();
  // A window already gone gives null here, and the view then converts by subtracting its own
  // offsets to its root.
  return view->convertPointFromView(location_, window.get());
}

void Touch::update(TouchPhase phase, Point locationInWindow, double timestamp) {
  phase_ = phase;
  location_ = locationInWindow;
  timestamp_ = timestamp;
}

Event::Event(EventType type, double timestamp, std::vector<std::shared_ptr<Touch>> touches)
    : type_(type), timestamp_(timestamp), touches_(std::move(touches)) {}

}  // namespace ui
