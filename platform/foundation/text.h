#pragma once
// The platform's text conversions. Their exact rules decide stored settings and request flags,
// so they are written out here rather than taken from strtol and friends.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// Flag from text: leading white space, then one optional sign followed by any zeros, are skipped;
// the flag is on when the next character is Y, y, T, t or a digit 1-9, off otherwise.
bool boolValue(std::string_view text);
// (The string and C-string overloads keep calls with those types from being ambiguous.)
inline bool boolValue(const std::string& text) {
  return boolValue(std::string_view(text));
}
inline bool boolValue(const char* text) {
  return boolValue(std::string_view(text));
}
inline bool boolValue(const std::optional<std::string>& text) {
  return text && boolValue(std::string_view(*text));
}

// Integer from text: leading white space, an optional sign and the decimal digits that follow,
// up to the first other character; 0 without digits; clamped to the signed 32-bit range.
int32_t intValue(std::string_view text);
inline int32_t intValue(const std::string& text) {
  return intValue(std::string_view(text));
}
inline int32_t intValue(const char* text) {
  return intValue(std::string_view(text));
}
inline int32_t intValue(const std::optional<std::string>& text) {
  return text ? intValue(std::string_view(*text)) : 0;
}

// Number from text: leading white space, then the longest decimal floating-point prefix
// (locale-free, point as separator); 0 when there is none.
double doubleValue(std::string_view text);

// Case-insensitive (ASCII) equality, as the platform's caseInsensitiveCompare does for ASCII text.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace foundation
