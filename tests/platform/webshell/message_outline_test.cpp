// The quick walk over a message's text: commas outside texts, and the top-level callback id.
#include "webshell/message_outline.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One outline case. name becomes the test name, commas is the expected count of commas outside
// texts, and callbackId is the top-level id expected, or none.
struct OutlineCase {
  const char* name;
  std::string text;
  size_t commas;
  std::optional<std::string> callbackId;
};

class MessageOutlineTest : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(MessageOutlineTest, FindsTheCommasAndTheCallbackId) {
  const auto outline = webshell::outlineOfMessage(GetParam().text);
  EXPECT_EQ(outline.commas, GetParam().commas);
  EXPECT_EQ(outline.callbackId, GetParam().callbackId);
}

// Commas are counted at any depth but never inside texts: "call" counts the commas after "exec",
// inside [1,2] and after the list, giving 3. An id is found only as a text value at the top level
// of an object; a repeated key keeps the last. A bad escape or a cut-off text yields no id. In the
// deep case, [[[ is closed only twice, so "callbackId" is still inside a list and is no top-level
// key; only its 2 commas count.
INSTANTIATE_TEST_SUITE_P(
    Texts, MessageOutlineTest,
    ::testing::Values(
        OutlineCase{"call", R"({"type":"exec","args":[1,2],"callbackId":"c1"})", 3, "c1"},
        OutlineCase{"id_first_with_space", R"({ "callbackId" : "c1" , "x":1})", 1, "c1"},
        OutlineCase{"commas_inside_texts_do_not_count", R"(["a,b,c", "d\",e", "f\\", ","])", 3,
                    std::nullopt},
        OutlineCase{"escaped_id", R"({"callbackId":"a\"b\u00e9"})", 0, "a\"b\xC3\xA9"},
        OutlineCase{"repeated_key_keeps_the_last", R"({"callbackId":"a","callbackId":"b"})", 1,
                    "b"},
        OutlineCase{"nested_key_is_not_the_calls", R"({"args":[{"callbackId":"inner"}]})", 0,
                    std::nullopt},
        OutlineCase{"a_text_value_is_no_key", R"({"x":"callbackId","y":["callbackId",":"]})", 2,
                    std::nullopt},
        OutlineCase{"id_that_is_no_text", R"({"callbackId":7})", 0, std::nullopt},
        OutlineCase{"id_with_a_bad_escape", R"({"callbackId":"\x"})", 0, std::nullopt},
        OutlineCase{"cut_off_inside_the_id", R"({"callbackId":"abc)", 0, std::nullopt},
        OutlineCase{"cut_off_inside_a_text", R"({"a":",,,)", 0, std::nullopt},
        OutlineCase{"id_after_a_deep_value_that_is_cut", R"({"x":[[[1,2]],"callbackId":"c"})", 2,
                    std::nullopt},
        OutlineCase{"empty", "", 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
