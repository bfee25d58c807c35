#include "Plugins/SendCommand/PageValueText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

std::string javaScriptNumberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (value == 0) return "0";  // also -0
  if (value < 0) return javaScriptNumberText(-value).insert(0, 1, '-');
  if (std::isinf(value)) return "Infinity";

  // The shortest digits that read back as the same double, and the decimal exponent.
  char buffer[64];
  auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, written.ptr - buffer);
  const auto e = scientific.find('e');
  std::string text;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') text += c;
  }
  const int k = static_cast<int>(text.size());
  const int n = std::atoi(std::string(scientific.substr(e + 1)).c_str()) + 1;

  // Appends and inserts rather than chains of +, which g++ 12 at -O3 warns about wrongly.
  if (k <= n && n <= 21) return text.append(n - k, '0');
  if (0 < n && n <= 21) return text.insert(n, 1, '.');
  if (-6 < n && n <= 0) return std::string("0.").append(-n, '0').append(text);
  if (k > 1) text.insert(1, 1, '.');
  return text.append(n - 1 >= 0 ? "e+" : "e-").append(std::to_string(std::abs(n - 1)));
}

std::optional<std::string> pageValueText(const std::optional<nlohmann::json>& value) {
  return pageValueText(value ? &*value : nullptr);
}

std::optional<std::string> pageValueText(const nlohmann::json* value) {
  if (!value || value->is_null()) return std::nullopt;
  switch (value->type()) {
    case nlohmann::json::value_t::string:
      return value->get<std::string>();
    case nlohmann::json::value_t::boolean:
      return value->get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
      return std::to_string(value->get<int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(value->get<uint64_t>());
    case nlohmann::json::value_t::number_float:
      return javaScriptNumberText(value->get<double>());
    default:
      // Lists, maps and bytes: compact JSON; broken UTF-8 inside is replaced rather than thrown.
      return value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}
