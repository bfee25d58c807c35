#pragma once
// Reading the values of the pages' ad options and action arguments. Each reader answers nothing
// for a value of the wrong kind, so that such a value is ignored rather than misread.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace adkit {

// true/false, a number (non-zero is on) or a text (the platform's text-to-flag rule).
std::optional<bool> optionFlag(const nlohmann::json& value);
// A number, or a text that holds exactly one number (blanks around it allowed), truncated toward
// zero and clamped to the 32-bit range.
std::optional<int32_t> optionInt(const nlohmann::json& value);
// The value under `key` of an options object through one of the readers above; nothing when the
// options are no object or lack the key.
template <class Reader>
auto optionAt(const nlohmann::json& options, const char* key, Reader reader)
    -> decltype(reader(options)) {
  if (!options.is_object()) return std::nullopt;
  auto found = options.find(key);
  if (found == options.end()) return std::nullopt;
  return reader(*found);
}

}  // namespace adkit
