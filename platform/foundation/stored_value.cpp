/*
 * Turns JSON values into stored text and back, and reads a stored value leniently as text, flag or
 * integer. Encoding gives compact JSON; decoding goes through the depth-limited parser and reports
 * why it failed. Each reader accepts several JSON kinds and falls back to nullopt, false or 0 for
 * the rest.
 */
#include "foundation/stored_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "foundation/json_depth.h"
#include "foundation/text.h"

namespace foundation {
namespace {

// Integers print exactly, using the signedness they were parsed with. Doubles use to_chars'
// shortest form that reads back the same (0.1 gives "0.1"), or an empty string if that fails.
std::string numberText(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    return value.is_number_unsigned() ? std::to_string(value.get<uint64_t>())
                                      : std::to_string(value.get<int64_t>());
  }
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>());
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// NaN gives 0, and values at or past the int64 range are clamped before the cast, which could not
// represent them. Others truncate toward zero (-2.7 gives -2).
int64_t truncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

}  // namespace

std::string encodeStoredValue(const nlohmann::json& value) {
  // Compact output with no indentation; invalid UTF-8 in strings is replaced instead of throwing.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<nlohmann::json> decodeStoredValue(std::string_view text, std::string& whyNot) {
  return parseJsonWithinDepth(text, whyNot);
}

std::optional<std::string> storedText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return numberText(value);
  return std::nullopt;
}

bool storedFlag(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_float()) return value.get<double>() != 0;
  if (value.is_number()) return value.get<int64_t>() != 0;
  if (value.is_string()) return boolValue(value.get_ref<const std::string&>());
  return false;
}

int64_t storedInteger(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    // Unsigned values above the int64 maximum are clamped to it rather than wrapping negative.
    return static_cast<int64_t>(
        std::min<uint64_t>(value.get<uint64_t>(), std::numeric_limits<int64_t>::max()));
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) return truncateToInt64(value.get<double>());
  // Strings are parsed by intValue, booleans give 1 or 0, and null, arrays and objects give 0.
  if (value.is_string()) return intValue(value.get_ref<const std::string&>());
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  return 0;
}

}  // namespace foundation
