/*
 * Converts settings and request text to typed values by scanning it by hand. Each reader first
 * drops leading white space through skipSpace, then takes an optional sign and reads only a prefix
 * of the text, never failing: text it cannot read gives false or 0. doubleValue passes the digits
 * to std::from_chars and calls strtod_l in a cached "C" locale only when from_chars reports the
 * value out of range.
 */
#include "foundation/text.h"

#include <locale.h>

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>

namespace foundation {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view skipSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  return text.substr(i);
}

// Out-of-range prefixes: let the C library decide between overflow (±HUGE_VAL) and underflow
// (±0 or a denormal), in the "C" locale so the separator is still a point.
double parseOutOfRange(std::string_view prefix) {
  // Made once, on the first out-of-range parse, and kept for every later call.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  // strtod_l needs a NUL-terminated string, which a string_view does not promise.
  std::string copy(prefix);
  return strtod_l(copy.c_str(), nullptr, cLocale);
}

}  // namespace

bool boolValue(std::string_view text) {
  text = skipSpace(text);
  size_t i = 0;
  // The sign is skipped and then the zeros, so "-007" stops at '7' and is on, "000" runs to the
  // end and is off, and "0x" stops at 'x' and is off.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i == text.size()) return false;
  char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int32_t intValue(std::string_view text) {
  text = skipSpace(text);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate in 64 bits and stop growing once past the 32-bit range: the result clamps anyway.
  constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    // Growth stops once past the limit, so a digit run of any length cannot overflow int64. The
    // limit is INT32_MAX + 1 so that "-2147483648" reaches exactly INT32_MIN.
    if (magnitude <= limit) magnitude = magnitude * 10 + (text[i] - '0');
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

double doubleValue(std::string_view text) {
  text = skipSpace(text);
  size_t start = 0;
  bool negative = false;
  // from_chars rejects a leading '+', so the sign is taken off here and put back on the result.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    start = 1;
  }
  std::string_view body = text.substr(start);
  // Only decimal numbers: from_chars would also take "inf" and "nan".
  if (body.empty() ||
      !(isDigit(body[0]) || (body[0] == '.' && body.size() > 1 && isDigit(body[1])))) {
    // Covers "", "abc" and ".x"; ".5" gets through.
    return 0;
  }
  double value = 0;
  auto [end, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // end marks the matched prefix even on out-of-range, so "1e999" becomes infinity and "1e-999"
    // becomes 0 instead of an error.
    value = parseOutOfRange(body.substr(0, static_cast<size_t>(end - body.data())));
  } else if (ec != std::errc()) {
    return 0;
  }
  return negative ? -value : value;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only A-Z are folded; every other byte, including non-ASCII bytes, must match exactly.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace foundation
