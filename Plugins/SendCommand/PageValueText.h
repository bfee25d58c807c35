#pragma once
// The command table compares texts, while a page may pass any value. A value of another kind is
// turned into text before it reaches the table, so that no call fails and no setting is removed
// by a value that merely has the wrong kind.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// Text as it is; a number or true/false as JavaScript writes it (12 -> "12", 1.5 -> "1.5",
// 1e21 -> "1e+21"); a list or a map as compact JSON. Absent and null stay absent.
std::optional<std::string> pageValueText(const nlohmann::json* value);
std::optional<std::string> pageValueText(const std::optional<nlohmann::json>& value);

// JavaScript's text form of a number (Number.prototype.toString with radix 10).
std::string javaScriptNumberText(double value);
