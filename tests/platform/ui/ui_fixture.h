#pragma once
// Puts the process-wide UI state (application, screens, device, animations) back to a fresh
// launch with default settings around each test.
#include <ostream>

#include <gtest/gtest.h>

#include "foundation/command_line.h"
#include "ui/animation.h"
#include "ui/application.h"
#include "ui/geometry.h"
#include "ui/image.h"

// Readable values in failure messages.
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
  return out << "{top " << i.top << ", left " << i.left << ", bottom " << i.bottom << ", right " << i.right << "}";
}
inline std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "rgba(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
}  // namespace ui

namespace ui_test {

inline void resetUiState() {
  ui::Application::shared().reset();
  ui::configureDevice(foundation::LaunchSettings{});
  ui::Animations::setAnimationsEnabled(true);
  while (ui::Animations::inAnimationBlock()) ui::Animations::commitAnimations();
  ui::Animations::clearCommitted();
}

class UiTest : public ::testing::Test {
 protected:
  UiTest() { resetUiState(); }
  ~UiTest() override { resetUiState(); }
};

}  // namespace ui_test
