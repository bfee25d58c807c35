#pragma once
// The UI tests' fixture and readable UI values in failure messages. The process-wide UI state
// starts each test as a fresh launch with default settings (support/process_state.h).
#include <gtest/gtest.h>

#include <ostream>

#include "support/process_state.h"
#include "support/ui_printers.h"
#include "ui/animation.h"
#include "ui/application.h"
#include "ui/geometry.h"
#include "ui/image.h"

namespace ui {
inline std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "rgba(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a)
             << ")";
}
}  // namespace ui

namespace ui_test {

class UiTest : public ::testing::Test {};

}  // namespace ui_test
