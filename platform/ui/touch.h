#pragma once
// Touches and events.
// Main thread only: touches come from the page's messages on the main loop.
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/geometry.h"

namespace ui {

class GestureRecognizer;
class View;
class Window;

enum class TouchPhase {
  Began,
  Moved,
  Stationary,
  Ended,
  Cancelled,
  RegionEntered,
  RegionMoved,
  RegionExited
};

class Touch {
 public:
  // `hash` is the touch's identity for its whole life; `timestamp` is seconds of system up-time.
  Touch(uint64_t hash, TouchPhase phase, Point locationInWindow, double timestamp,
        std::shared_ptr<Window> window);

  uint64_t hash() const { return hash_; }
  TouchPhase phase() const { return phase_; }
  double timestamp() const { return timestamp_; }
  // The location in `view`'s coordinates; nullptr: the window's.
  Point locationInView(const View* view) const;

  // The view the touch began in (its hit view at Began), and the window.
  std::shared_ptr<View> view() const { return view_.lock(); }
  std::shared_ptr<Window> window() const { return window_.lock(); }
  // Recognisers of the view and its ancestors that receive this touch.
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
    return recognizers_;
  }

  // Updated by whoever delivers events (the host, tests).
  void update(TouchPhase phase, Point locationInWindow, double timestamp);
  void setView(const std::shared_ptr<View>& view) { view_ = view; }
  void setGestureRecognizers(std::vector<std::shared_ptr<GestureRecognizer>> recognizers) {
    recognizers_ = std::move(recognizers);
  }

 private:
  uint64_t hash_;
  TouchPhase phase_;
  Point location_;  // in the window (screen points)
  double timestamp_;
  std::weak_ptr<View> view_;
  std::weak_ptr<Window> window_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
};

enum class EventType { Touches, Motion, RemoteControl, Presses };

class Event {
 public:
  Event(EventType type, double timestamp, std::vector<std::shared_ptr<Touch>> touches = {});
  EventType type() const { return type_; }
  double timestamp() const { return timestamp_; }
  const std::vector<std::shared_ptr<Touch>>& allTouches() const { return touches_; }

 private:
  EventType type_;
  double timestamp_;
  std::vector<std::shared_ptr<Touch>> touches_;
};

}  // namespace ui
