// The page-message reader takes and refuses exactly what the app's other JSON reader (the settings
// file's, foundation::parseJsonWithinDepth) takes and refuses, with the same bounds, and makes the
// same values of it: one set of rules on every path.
#include "webshell/message_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using nlohmann::json;

// The reference reader; it returns no value when it refuses, and its reason is dropped here.
std::optional<json> readBySettingsReader(const std::string& text) {
  std::string whyNot;
  return foundation::parseJsonWithinDepth(text, whyNot);
}

// Refusal by exception is turned into an empty optional, so both readers compare in the same form.
std::optional<json> readByBridge(const std::string& text) {
  try {
    return webshell::parseMessageJson(std::string_view(text));
  } catch (const webshell::MalformedJson&) {
    return std::nullopt;
  }
}

// The same text read where it lies, from a buffer with room after it.
std::optional<json> readInPlaceByBridge(const std::string& text) {
  // The copy is passed as a std::string with capacity at least kMessagePaddingBytes past its end,
  // unlike readByBridge's string_view.
  std::string buffer = text;
  buffer.reserve(text.size() + webshell::kMessagePaddingBytes);
  try {
    return webshell::parseMessageJson(buffer);
  } catch (const webshell::MalformedJson&) {
    return std::nullopt;
  }
}

// For example, nested(2, "[", "1", "]") gives "[[1]]"; the depth is levels plus any nesting inside
// inner.
std::string nested(int levels, const std::string& open, const std::string& inner,
                   const std::string& close) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += inner;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

// A list of `items` empty lists: items + 1 values in all.
std::string valueList(size_t items) {
  std::string text = "[";
  // For example, valueList(2) gives "[[],[]]": three values in all.
  for (size_t i = 0; i < items; ++i) text += i ? ",[]" : "[]";
  return text + "]";
}

// A list of `value` and 2**64 (read by the other path of the reader).
std::string bigIntegerAfter(const std::string& value) {
  return "[" + value + ",18446744073709552000]";
}

constexpr size_t kMaxMessageValueCount = webshell::kMaxMessageValueCount;

struct TextCase {
  std::string name;
  std::string text;
};

class MessageParserTest : public ::testing::TestWithParam<TextCase> {};

// First the two readers must agree on whether to read; then, for a text both read, the values must
// match.
TEST_P(MessageParserTest, ReadsAndRefusesWhatTheSettingsReaderDoes) {
  const auto expected = readBySettingsReader(GetParam().text);
  const auto actual = readByBridge(GetParam().text);
  ASSERT_EQ(actual.has_value(), expected.has_value())
      << (expected ? "should be read" : "should be refused");
  if (!expected) return;
  // dump() also tells 1 from 1.0 and keeps the key order nlohmann sorts into.
  EXPECT_EQ(actual->dump(), expected->dump());
  // dump() writes a positive integer the same whether it is held signed or unsigned, so the kind
  // is compared as well.
  EXPECT_EQ(actual->is_number_unsigned(), expected->is_number_unsigned());
}

// Reading from the padded buffer must give the same answer as reading from the view, read or
// refused.
TEST_P(MessageParserTest, ReadsTheSameWhereTheTextLies) {
  const auto copied = readByBridge(GetParam().text);
  const auto inPlace = readInPlaceByBridge(GetParam().text);
  ASSERT_EQ(inPlace.has_value(), copied.has_value());
  if (copied) {
    EXPECT_EQ(inPlace->dump(), copied->dump());
  }
}

// The depth limit is 512 levels. objects_513_deep wraps {} in 512 objects, giving 513 levels, and
// the 512 empty-object case uses 511 wrappers. valueList(kMaxMessageValueCount - 1) holds exactly
// kMaxMessageValueCount values, the most allowed, and one more item is too many. Texts with a huge
// integer check that a limit still holds when the number takes the reader's other path.
INSTANTIATE_TEST_SUITE_P(
    Texts, MessageParserTest,
    ::testing::Values(
        TextCase{
            "exec_call",
            R"({"type":"exec","service":"SendCommand","action":"send","args":["getFavColors",null,true,false],"callbackId":"c1"})"},
        TextCase{
            "numbers",
            R"([0,-0,1,-1,1.0,1.5e3,1E2,-2.5e-3,9007199254740993,18446744073709551615,-9223372036854775808])"},
        TextCase{"integers_beyond_64_bits_become_floats",
                 R"([100000000000000000000000,-9223372036854775809])"},
        TextCase{"number_overflow", "[1e400]"}, TextCase{"bad_numbers", "[01]"},
        TextCase{"escapes_and_unicode",
                 R"(["a\"b\\c\/d\b\f\n\r\t","\u00e9\u20ac\ud83d\ude00","\u0000","Grüße 😀"])"},
        TextCase{"lone_surrogate", R"(["\ud800"])"}, TextCase{"invalid_utf8", "[\"\xff\"]"},
        TextCase{"raw_control_character", "[\"a\nb\"]"},
        TextCase{"repeated_key_keeps_the_last", R"({"a":1,"b":2,"a":3})"},
        TextCase{"byte_order_mark", "\xEF\xBB\xBF{\"type\":\"x\"}"},
        TextCase{"surrounding_white_space", " \t\r\n{\"type\":\"x\"}\n "},
        TextCase{"trailing_text", "{} x"}, TextCase{"two_values", "{}{}"}, TextCase{"empty", ""},
        TextCase{"white_space_only", "  "}, TextCase{"cut_off", R"({"type":"ping")"},
        TextCase{"single_quotes", "{'type':'x'}"}, TextCase{"bare_scalar", "true"},
        TextCase{"arrays_512_deep", nested(512, "[", "", "]")},
        TextCase{"arrays_512_deep_holding_a_value", nested(512, "[", "1", "]")},
        TextCase{"arrays_513_deep", nested(513, "[", "", "]")},
        TextCase{"arrays_513_deep_holding_a_value", nested(513, "[", "1", "]")},
        TextCase{"objects_512_deep_holding_a_value", nested(512, "{\"a\":", "1", "}")},
        TextCase{"objects_512_deep_holding_an_empty_object", nested(511, "{\"a\":", "{}", "}")},
        TextCase{"objects_513_deep", nested(512, "{\"a\":", "{}", "}")},
        TextCase{"objects_513_deep_holding_a_key", nested(512, "{\"a\":", "{\"b\":1}", "}")},
        TextCase{"number_then_nul", std::string("123\0garbage", 11)},
        TextCase{"literal_then_nul", std::string("[true]\0", 7)},
        TextCase{"nul_inside_a_text", std::string("[\"a\0b\"]", 7)},
        TextCase{"integer_of_2_to_the_64_as_javascript_writes_it", "[18446744073709552000]"},
        TextCase{
            "integer_of_2_to_the_64_in_a_long_message",
            "[\"" + std::string(100000, 'A') + "\",18446744073709552000,-18446744073709552000]"},
        TextCase{"most_values", valueList(kMaxMessageValueCount - 1)},
        TextCase{"one_value_too_many", valueList(kMaxMessageValueCount)},
        TextCase{"far_too_many_values", valueList(4 * kMaxMessageValueCount)},
        TextCase{"too_many_values_with_a_huge_integer",
                 bigIntegerAfter(valueList(kMaxMessageValueCount))},
        TextCase{"long_string", "[\"" + std::string(200000, 'A') + "\"]"},
        TextCase{"long_text_with_a_huge_integer", "[\"" + std::string(200000, 'A') + "\",1e400]"}),
    [](const auto& info) { return info.param.name; });

// The reasons are the reader's own words. valueList(kMaxMessageValueCount) holds
// kMaxMessageValueCount + 1 values, so "more than 100000 values" implies the limit is 100000.
TEST(MessageParserReasons, SayWhyWithoutALibraryPrefix) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {nested(513, "[", "", "]"), "nested deeper than 512 levels"},
      {nested(600, "[", "", "]"), "nested deeper than 512 levels"},
      {"[1e400]", "number overflow parsing '1e400'"},
      {valueList(kMaxMessageValueCount), "more than 100000 values"},
      {valueList(4 * kMaxMessageValueCount), "more than 100000 values"},
      {bigIntegerAfter(valueList(kMaxMessageValueCount)), "more than 100000 values"},
      {std::string("123\0garbage", 11), "a NUL byte outside a text escape"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text.substr(0, 20));
    try {
      webshell::parseMessageJson(text);
      // Every case here must be refused; reaching this line means the text was read.
      ADD_FAILURE() << "read";
    } catch (const webshell::MalformedJson& error) {
      EXPECT_EQ(error.what(), reason);
    }
  }
}

}  // namespace
