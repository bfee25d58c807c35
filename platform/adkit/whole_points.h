#pragma once
// Points to a whole 32-bit number, truncated toward zero (727.5 -> 727, 50.9 -> 50). Values
// outside the 32-bit range are clamped and NaN gives 0, where a plain cast would be undefined.
#include <cmath>
#include <cstdint>
#include <limits>

namespace adkit {

inline int32_t truncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

}  // namespace adkit
