#include "foundation/format.h"

#include <charconv>

namespace foundation {

std::string formatF(double value) {
  // Fixed notation of the largest double needs 309 digits before the point.
  char buffer[400];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (ec != std::errc()) return {};
  return std::string(buffer, end);
}

std::string formatLD(int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 24 characters hold any 64-bit integer
  return std::string(buffer, end);
}

std::string formatD(int32_t value) {
  return formatLD(value);
}

}  // namespace foundation
