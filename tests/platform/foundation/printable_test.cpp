/*
 * Parameterized tests of printableText(text, limit): newlines, tabs, carriage returns and
 * backslashes become backslash escapes, other control bytes become hex escapes, UTF-8 bytes are
 * kept, and text over the limit is cut with a marker giving its full length.
 */
#include "foundation/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using foundation::printableText;

struct PrintableCase {
  const char* name;
  std::string text;
  size_t limit;
  std::string expected;
};

class PrintableTextTest : public testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTextTest, EscapesAndCuts) {
  EXPECT_EQ(printableText(GetParam().text, GetParam().limit), GetParam().expected);
}

// With limit 4, "abcdef" keeps "abcd" and reports 6 bytes, while "abcd" is returned whole; with
// limit 3 the cut would fall inside the two-byte sequence after "ab", so 2 bytes are kept and 5
// reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintableTextTest,
    testing::Values(
        PrintableCase{"Plain", "getFavColors", 200, "getFavColors"},
        PrintableCase{"ForgedLine", "x\nDark mode", 200, "x\\nDark mode"},
        PrintableCase{"CarriageReturnTabBackslash", "a\r\tb\\", 200, "a\\r\\tb\\\\"},
        PrintableCase{"OtherControls", std::string("\x01\x1B\x7F", 3) + std::string(1, '\0'), 200,
                      "\\x01\\x1B\\x7F\\x00"},
        PrintableCase{"Utf8Kept", "caf\xC3\xA9", 200, "caf\xC3\xA9"},
        PrintableCase{"CutAtLimit", "abcdef", 4, "abcd\xE2\x80\xA6 (cut, 6 bytes)"},
        PrintableCase{"ExactlyAtLimit", "abcd", 4, "abcd"},
        PrintableCase{"CutNeverSplitsUtf8", "ab\xC3\xA9z", 3, "ab\xE2\x80\xA6 (cut, 5 bytes)"}),
    [](const testing::TestParamInfo<PrintableCase>& info) { return std::string(info.param.name); });

TEST(PrintableText, AMegabyteBecomesAShortLine) {
  // With the default limit, a 1 MiB input must come back under 300 bytes.
  const std::string flood(1 << 20, 'x');
  EXPECT_LT(printableText(flood).size(), 300u);
}

}  // namespace
