/*
 * Reads loosely typed option values from the page: flags from booleans, numbers or text, and whole
 * numbers from numbers or numeric text, rounded through wholePoints. A value of any other kind
 * gives nullopt, so callers keep what they held before.
 */
#include "adkit/ad_display_options.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "foundation/text.h"
#include "ui/whole_points.h"

namespace adkit {

namespace {

// Infinities are no whole number: such a value is ignored like one of the wrong kind.
std::optional<int32_t> clampedInt(double value) {
  // Without this check a NaN or an infinity would reach wholePoints; refusing it here keeps the
  // option's earlier value.
  if (!std::isfinite(value)) return std::nullopt;
  return ui::wholePoints(value);
}

// Trims spaces, tabs and line breaks at both ends and one leading plus, which from_chars would
// refuse, then needs the whole rest to be one number: " +12.5 " gives 12.5, while "12px", "++5"
// and "" give nullopt.
std::optional<double> numberInText(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<bool> optionFlag(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  // Any nonzero number is on, so 0.5 reads as true.
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) return foundation::boolValue(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<int32_t> optionInt(const nlohmann::json& value) {
  if (value.is_number()) return clampedInt(value.get<double>());
  if (value.is_string()) {
    if (auto number = numberInText(value.get_ref<const std::string&>())) return clampedInt(*number);
  }
  return std::nullopt;
}

}  // namespace adkit
