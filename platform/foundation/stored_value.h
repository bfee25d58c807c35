#pragma once
// A settings value as the settings file keeps it (JSON text), and its typed readings. The file may
// have been changed by anyone, so decoding trusts nothing in it.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// The text kept in the file. Invalid UTF-8 in a text value is replaced rather than thrown on.
std::string encodeStoredValue(const nlohmann::json& value);
// The value of a text from the file, or nullopt with the reason in `whyNot`: not JSON, a number
// out of range, or nested deeper than a page message may be.
std::optional<nlohmann::json> decodeStoredValue(std::string_view text, std::string& whyNot);

// Text values as they are; numbers as their decimal text; other kinds: nullopt.
std::optional<std::string> storedText(const nlohmann::json& value);
// Flags as they are; numbers non-zero; text through boolValue; other kinds: false.
bool storedFlag(const nlohmann::json& value);
// Integers as they are; other numbers truncated; text through intValue; flags 1/0; else 0.
int64_t storedInteger(const nlohmann::json& value);

}  // namespace foundation
