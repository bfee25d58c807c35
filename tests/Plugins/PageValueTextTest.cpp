/*
 * Pins pageValueText to the text a page's JavaScript would write: strings as they are, integers in
 * full, doubles in JavaScript number form, booleans as words, and arrays and objects as compact
 * JSON. Null and absent values give no text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "Plugins/SendCommand/PageValueText.h"

namespace {

using nlohmann::json;

TEST(PageValueText, TurnsEveryKindIntoTheTextThePageWouldWrite) {
  struct Case {
    json value;
    std::string text;
  };
  // Doubles switch to exponent form at 1e21 and below 1e-6, so 1e20 prints in full and 1e-7 does
  // not. Negative zero prints as "0".
  const Case cases[] = {
      {"red", "red"},
      {"", ""},
      {12, "12"},
      {-3, "-3"},
      {json(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {1.5, "1.5"},
      {100.0, "100"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {-2.25, "-2.25"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {true, "true"},
      {false, "false"},
      {json::array(), "[]"},
      {json::parse(R"([1, "a", null, 2.5])"), R"([1,"a",null,2.5])"},
      {json::parse(R"({"a": {"b": []}})"), R"({"a":{"b":[]}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pageValueText(c.value), c.text) << c.value.dump();
  }
}

TEST(PageValueText, NullAndAbsentStayAbsent) {
  EXPECT_EQ(pageValueText(std::nullopt), std::nullopt);
  EXPECT_EQ(pageValueText(json(nullptr)), std::nullopt);
}

// JSON cannot carry NaN or the infinities, so javaScriptNumberText is checked directly for them.
TEST(PageValueText, NumbersNoPageCanSendStillGiveJavaScriptText) {
  EXPECT_EQ(javaScriptNumberText(std::nan("")), "NaN");
  EXPECT_EQ(javaScriptNumberText(std::numeric_limits<double>::infinity()), "Infinity");
  EXPECT_EQ(javaScriptNumberText(-std::numeric_limits<double>::infinity()), "-Infinity");
}

// A string with a byte that is not valid UTF-8 inside a list must still give text starting with
// '[' and must not throw.
TEST(PageValueText, BrokenUtf8InsideAListDoesNotThrow) {
  json list = json::array({std::string("a\xff")});
  auto text = pageValueText(list);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->front(), '[');
}

}  // namespace
