/*
 * Keeps one process-wide Device and answers version checks by splitting its version text into
 * three numbers and comparing them in order.
 */
#include "ui/device.h"

#include <array>
#include <string_view>

namespace ui {

namespace {

// "X.Y.Z" into three numbers; missing or non-numeric parts count 0 ("12" is 12.0.0).
std::array<long, 3> versionParts(std::string_view text) {
  std::array<long, 3> parts{0, 0, 0};
  size_t index = 0;
  size_t pos = 0;
  while (index < parts.size() && pos <= text.size()) {
    const size_t dot = text.find('.', pos);
    const std::string_view part =
        text.substr(pos, dot == std::string_view::npos ? text.npos : dot - pos);
    long value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') break;
      // Digits after a billion is reached are skipped: "12345678901" counts as 1234567890.
      if (value < 1'000'000'000) value = value * 10 + (c - '0');
    }
    parts[index++] = value;
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return parts;
}

}  // namespace

Device& Device::current() {
  static Device device;
  return device;
}

bool Device::isOperatingSystemAtLeast(int major, int minor, int patch) const {
  // Arrays compare element by element: "17.2" gives 17,2,0, which is at least 17.1.5.
  return versionParts(systemVersion_) >= std::array<long, 3>{major, minor, patch};
}

}  // namespace ui
