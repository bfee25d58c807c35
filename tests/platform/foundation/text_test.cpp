/*
 * Checks the text readers, number formatting, the error description and log capture against fixed
 * tables of inputs and expected results. Each table is walked in a loop that tags a failure with
 * its quoted input, so an empty or whitespace-only case still shows in the message. The locale
 * test changes the process-wide C locale and sets it back at its end, so it must not run alongside
 * other tests that read the locale.
 */
#include "foundation/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "foundation/error.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace {

using namespace foundation;

// The table sets the rule. Text that starts with an integer, after optional whitespace and one
// sign, is true when that integer is non-zero: "-0009" is true, while "00" and "-0" are false.
// Other text is true only for the y, Y, t and T forms shown, so "on" is false.
TEST(TextTest, BoolValueFollowsTheFlagRule) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {
      {"yes", true},    {"Y", true},    {"t", true},          {"1", true},    {"7", true},
      {"007", true},    {"-1", true},   {"+2", true},         {"true", true}, {" YES", true},
      {"+1", true},     {"01", true},   {"\t\n -0009", true}, {"TRUE", true}, {"no", false},
      {"false", false}, {"0", false},   {"00", false},        {"-0", false},  {"on", false},
      {"off", false},   {"x1", false},  {"", false},          {"   ", false}, {"+-1", false},
      {"--1", false},   {"0x1", false}, {" -", false},
  };
  for (const auto& c : cases) EXPECT_EQ(boolValue(c.text), c.expected) << '"' << c.text << '"';
  // An absent optional reads as false, and a present "y" as true.
  EXPECT_FALSE(boolValue(std::optional<std::string>()));
  EXPECT_TRUE(boolValue(std::optional<std::string>("y")));
}

// Values outside the int32 range clamp to the nearest limit instead of wrapping: "2147483648"
// gives 2147483647. The minimum is written -2147483647 - 1 because 2147483648 does not fit in int.
TEST(TextTest, IntValueReadsTheLeadingIntegerAndClamps) {
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"12px", 12},
      {"abc", 0},
      {" -3", -3},
      {"+42", 42},
      {"", 0},
      {"-", 0},
      {"- 3", 0},
      {"007", 7},
      {"3.9", 3},
      {"\n\t 15 16", 15},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"99999999999999999999999", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", -2147483647 - 1},
      {"-000000000000000000000000000000000000000005", -5},
  };
  for (const auto& c : cases) EXPECT_EQ(intValue(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(intValue(std::optional<std::string>()), 0);
}

// Parsing stops at the first character that cannot extend a decimal number: "1e" reads 1 and "1,5"
// reads 1. The words inf and nan give 0, and an underflow such as "1e-400" gives 0.
TEST(TextTest, DoubleValueReadsTheLongestDecimalPrefix) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"3.25", 3.25}, {"  -0.5kg", -0.5}, {"+2", 2}, {".5", 0.5}, {"1e3", 1000},
      {"1e", 1},      {"7.", 7},          {"", 0},   {"abc", 0},  {"inf", 0},
      {"nan", 0},     {"-", 0},           {".", 0},  {"1,5", 1},  {"1e-400", 0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(doubleValue(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_TRUE(std::isinf(doubleValue("1e400")));
  EXPECT_LT(doubleValue("-1e400"), 0);
}

TEST(TextTest, EqualsIgnoringCaseComparesAsciiLetters) {
  EXPECT_TRUE(equalsIgnoringCase("yes", "YeS"));
  EXPECT_TRUE(equalsIgnoringCase("", ""));
  EXPECT_FALSE(equalsIgnoringCase("yes", "yes "));
  EXPECT_FALSE(equalsIgnoringCase("[", "{"));  // one letter apart in ASCII, not the same letter
}

TEST(FormatTest, NumbersUseAPointAndFixedDigits) {
  EXPECT_EQ(formatF(34), "34.000000");
  EXPECT_EQ(formatF(-0.5), "-0.500000");
  EXPECT_EQ(formatF(0), "0.000000");
  // The same digits as printf in the C locale, rounding included.
  for (double value : {0.0000004, 0.0000005, 2.0000005, 1.0 / 3, -123.4567895, 1e20, 5e-324,
                       std::numeric_limits<double>::max()}) {
    // Each value is compared with snprintf "%f", so rounding ties and the double maximum must
    // match digit for digit. The 400-byte buffer holds the longest "%f" form of a double.
    char expected[400];
    std::snprintf(expected, sizeof expected, "%f", value);
    EXPECT_EQ(formatF(value), expected);
  }
  EXPECT_EQ(formatLD(-3), "-3");
  EXPECT_EQ(formatLD(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(formatD(std::numeric_limits<int32_t>::max()), "2147483647");
}

TEST(FormatTest, AGermanLocaleChangesNothing) {
  // The name is copied before switching, because the pointer setlocale returns may be overwritten
  // by the next call.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  // Both spellings are tried. A German locale uses a comma as its decimal mark, so these checks
  // show that formatting and parsing ignore the process locale.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE")) {
    GTEST_SKIP() << "no German locale installed";
  }
  EXPECT_EQ(formatF(1.5), "1.500000");
  EXPECT_DOUBLE_EQ(doubleValue("1.5"), 1.5);
  EXPECT_DOUBLE_EQ(doubleValue("1e999"), HUGE_VAL);
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(ErrorTest, DescriptionHasThePlatformLayout) {
  Error error{"ALAssetsLibraryErrorDomain", -3310, "Data unavailable"};
  EXPECT_EQ(error.description(),
            "Error Domain=ALAssetsLibraryErrorDomain Code=-3310 \"Data unavailable\" "
            "UserInfo={NSLocalizedDescription=Data unavailable}");
}

// While the inner capture exists it takes the log lines. Once it ends, lines go back to the outer
// one, which never sees "second".
TEST(LogTest, CapturesNestAndRestoreTheOuterOne) {
  LogCapture outer;
  log("first");
  {
    LogCapture inner;
    log("second");
    EXPECT_TRUE(inner.contains("second"));
    EXPECT_FALSE(inner.contains("first"));
  }
  log("third");
  EXPECT_EQ(outer.lines(), (std::vector<std::string>{"first", "third"}));
  EXPECT_FALSE(outer.contains("thir"));  // whole lines only
}

}  // namespace
