#include "ui/whole_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The start page's width test, a banner's height and its y all read points this way; NaN and the
// ends of the range are where a plain cast goes undefined.
TEST(WholePointsTest, TruncatesTowardZeroAndHoldsTheRange) {
  struct Case {
    double points;
    int32_t expected;
  };
  const double infinity = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {767.9, 767},
      {768, 768},
      {727.5, 727},
      {50.9, 50},
      {-0.5, 0},
      {-50.9, -50},
      {0, 0},
      {-0.0, 0},
      {2147483646.9, 2147483646},
      {2147483647.0, kMax},
      {1e300, kMax},
      {infinity, kMax},
      {-2147483647.9, -2147483647},
      {-2147483648.0, kMin},
      {-1e300, kMin},
      {-infinity, kMin},
      {std::nan(""), 0},
      {-std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::wholePoints(c.points), c.expected) << c.points;
}

}  // namespace
