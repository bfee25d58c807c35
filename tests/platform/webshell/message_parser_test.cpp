// The page-message reader takes and refuses exactly what nlohmann's own parser (with the nesting
// guard the bridge always had) takes and refuses, and makes the same values of it.
#include "webshell/message_parser.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// The reading the bridge did before: nlohmann's parser, refusing nesting deeper than 512.
std::optional<json> readByNlohmann(const std::string& text) {
  try {
    return json::parse(text, [](int depth, json::parse_event_t, json&) {
      if (depth > webshell::kMaxMessageNestingDepth) throw std::length_error("too deep");
      return true;
    });
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<json> readByBridge(const std::string& text) {
  try {
    return webshell::parseMessageJson(std::string_view(text));
  } catch (const webshell::MalformedJson&) {
    return std::nullopt;
  }
}

// The same text read where it lies, from a buffer with room after it.
std::optional<json> readInPlaceByBridge(const std::string& text) {
  std::string buffer = text;
  buffer.reserve(text.size() + webshell::kMessagePaddingBytes);
  try {
    return webshell::parseMessageJson(buffer);
  } catch (const webshell::MalformedJson&) {
    return std::nullopt;
  }
}

std::string nested(int levels, const std::string& open, const std::string& inner, const std::string& close) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += inner;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

struct TextCase {
  std::string name;
  std::string text;
};

class MessageParserTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MessageParserTest, ReadsAndRefusesWhatNlohmannDid) {
  const auto expected = readByNlohmann(GetParam().text);
  const auto actual = readByBridge(GetParam().text);
  ASSERT_EQ(actual.has_value(), expected.has_value()) << (expected ? "should be read" : "should be refused");
  if (!expected) return;
  // dump() also tells 1 from 1.0 and keeps the key order nlohmann sorts into.
  EXPECT_EQ(actual->dump(), expected->dump());
  EXPECT_EQ(actual->is_number_unsigned(), expected->is_number_unsigned());
}

TEST_P(MessageParserTest, ReadsTheSameWhereTheTextLies) {
  const auto copied = readByBridge(GetParam().text);
  const auto inPlace = readInPlaceByBridge(GetParam().text);
  ASSERT_EQ(inPlace.has_value(), copied.has_value());
  if (copied) {
    EXPECT_EQ(inPlace->dump(), copied->dump());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MessageParserTest,
    ::testing::Values(
        TextCase{"exec_call",
                 R"({"type":"exec","service":"SendCommand","action":"send","args":["getFavColors",null,true,false],"callbackId":"c1"})"},
        TextCase{"numbers", R"([0,-0,1,-1,1.0,1.5e3,1E2,-2.5e-3,9007199254740993,18446744073709551615,-9223372036854775808])"},
        TextCase{"integers_beyond_64_bits_become_floats", R"([100000000000000000000000,-9223372036854775809])"},
        TextCase{"number_overflow", "[1e400]"},
        TextCase{"bad_numbers", "[01]"},
        TextCase{"escapes_and_unicode", R"(["a\"b\\c\/d\b\f\n\r\t","\u00e9\u20ac\ud83d\ude00","\u0000","Grüße 😀"])"},
        TextCase{"lone_surrogate", R"(["\ud800"])"},
        TextCase{"invalid_utf8", "[\"\xff\"]"},
        TextCase{"raw_control_character", "[\"a\nb\"]"},
        TextCase{"repeated_key_keeps_the_last", R"({"a":1,"b":2,"a":3})"},
        TextCase{"byte_order_mark", "\xEF\xBB\xBF{\"type\":\"x\"}"},
        TextCase{"surrounding_white_space", " \t\r\n{\"type\":\"x\"}\n "},
        TextCase{"trailing_text", "{} x"},
        TextCase{"two_values", "{}{}"},
        TextCase{"empty", ""},
        TextCase{"white_space_only", "  "},
        TextCase{"cut_off", R"({"type":"ping")"},
        TextCase{"single_quotes", "{'type':'x'}"},
        TextCase{"bare_scalar", "true"},
        TextCase{"arrays_512_deep", nested(512, "[", "", "]")},
        TextCase{"arrays_513_deep", nested(513, "[", "", "]")},
        TextCase{"arrays_513_deep_holding_a_value", nested(513, "[", "1", "]")},
        TextCase{"arrays_514_deep", nested(514, "[", "", "]")},
        TextCase{"objects_512_deep_holding_a_value", nested(512, "{\"a\":", "1", "}")},
        TextCase{"objects_513_deep", nested(512, "{\"a\":", "{}", "}")},
        TextCase{"objects_513_deep_holding_a_key", nested(512, "{\"a\":", "{\"b\":1}", "}")},
        TextCase{"long_string", "[\"" + std::string(200000, 'A') + "\"]"},
        TextCase{"long_text_with_a_huge_integer", "[\"" + std::string(200000, 'A') + "\",1e400]"}),
    [](const auto& info) { return info.param.name; });

// nlohmann took a NUL byte after the value as the end of the text and ignored the rest; JSON has
// no such rule, and the reader refuses the text.
TEST(MessageParserStrictness, ANulByteAfterTheValueIsRefused) {
  const std::string text = std::string(R"({"type":"ping"})") + '\0' + R"({"junk")";
  ASSERT_TRUE(readByNlohmann(text));
  EXPECT_FALSE(readByBridge(text));
}

TEST(MessageParserReasons, SayWhyWithoutALibraryPrefix) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {nested(600, "[", "", "]"), "nested deeper than 512 levels"},
      {"[1e400]", "number overflow parsing '1e400'"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text.substr(0, 20));
    try {
      webshell::parseMessageJson(text);
      ADD_FAILURE() << "read";
    } catch (const webshell::MalformedJson& error) {
      EXPECT_EQ(error.what(), reason);
    }
  }
}

}  // namespace
