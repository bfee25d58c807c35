/*
 * Stream operators for UI geometry and enums, declared in namespace ui so argument-dependent
 * lookup finds them from GoogleTest's printers. Geometry prints as plain numbers, and Rect reuses
 * the Point and Size printers: origin (1, 2) with size 3x4 prints as {(1, 2) 3x4}. Each enum
 * passes printEnumName a name table listed in the order of its values.
 */
#pragma once
// Readable UI values in test failures and traces: points, sizes, frames and insets as numbers, the
// UI enums by name (GoogleTest finds these through the types' namespace).
#include <ostream>

#include "support/enum_name.h"
#include "ui/device.h"
#include "ui/geometry.h"
#include "ui/touch.h"

namespace ui {

inline std::ostream& operator<<(std::ostream& out, const Point& p) {
  return out << "(" << p.x << ", " << p.y << ")";
}
inline std::ostream& operator<<(std::ostream& out, const Size& s) {
  return out << s.width << "x" << s.height;
}
inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "{" << r.origin << " " << r.size << "}";
}
inline std::ostream& operator<<(std::ostream& out, const EdgeInsets& i) {
  return out << "{top " << i.top << ", left " << i.left << ", bottom " << i.bottom << ", right "
             << i.right << "}";
}

inline std::ostream& operator<<(std::ostream& out, TouchPhase phase) {
  static const char* const names[] = {"Began",     "Moved",         "Stationary",  "Ended",
                                      "Cancelled", "RegionEntered", "RegionMoved", "RegionExited"};
  return testing_support::printEnumName(out, phase, "TouchPhase", names);
}
inline std::ostream& operator<<(std::ostream& out, EventType type) {
  static const char* const names[] = {"Touches", "Motion", "RemoteControl", "Presses"};
  return testing_support::printEnumName(out, type, "EventType", names);
}
inline std::ostream& operator<<(std::ostream& out, InterfaceIdiom idiom) {
  static const char* const names[] = {"Unspecified", "Phone", "Pad"};
  // Passing first=-1 makes names[0] the value -1, so Unspecified is -1, Phone 0 and Pad 1.
  return testing_support::printEnumName(out, idiom, "InterfaceIdiom", names, /*first=*/-1);
}

}  // namespace ui
