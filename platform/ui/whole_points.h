#pragma once
// Points to a whole 32-bit number, truncated toward zero (727.5 -> 727, 50.9 -> 50, -0.5 -> 0).
// Values outside the 32-bit range are held at its ends, and NaN (no measure at all) gives 0, where
// a plain cast would be undefined.
#include <cmath>
#include <cstdint>
#include <limits>

namespace ui {

inline int32_t wholePoints(double points) {
  if (std::isnan(points)) return 0;
  if (points <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  if (points >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(points);
}

}  // namespace ui
