// How an answer finds the page that asked, when pages choose the same callback ids.
#include "webshell/host/http_answer_routing.h"

#include <gtest/gtest.h>

#include "webshell/wire_format.h"

namespace webshell::host {
namespace {

// For each id, including an empty one and one with quotes, a backslash and a newline, the mark for
// page 42 must survive a round trip through an encoded result: takeAnswerPage reads 42 back and
// rewrites the answer so that it equals a result built from the unmarked id.
TEST(AnswerRoutingTest, ACallsAnswerGoesBackToItsPageWithThePagesOwnId) {
  for (const std::string id : {"SendCommand1", "", "p3/x", "\"quoted\" \\ and \n"}) {
    nlohmann::json call = {{"type", "exec"}, {"callbackId", id}};
    markCallbackWithPage(call, 42);
    // The answer is built from the marked id, as a handler would echo it back.
    std::string answer = encodeResultMessage(call["callbackId"].get<std::string>(), 1, "ok", false);
    EXPECT_EQ(takeAnswerPage(answer), 42u) << id;
    EXPECT_EQ(answer, encodeResultMessage(id, 1, "ok", false)) << id;
  }
}

// Only a string callbackId of an exec call gets a mark, so a touch message, a numeric id and a
// non-object are left unchanged.
TEST(AnswerRoutingTest, LeavesEverythingElseAsItIs) {
  for (nlohmann::json message :
       {nlohmann::json{{"type", "touch"}, {"callbackId", "a"}},
        nlohmann::json{{"type", "exec"}, {"callbackId", 7}}, nlohmann::json::array()}) {
    const nlohmann::json before = message;
    markCallbackWithPage(message, 1);
    EXPECT_EQ(message, before);
  }
  // Texts that are not results, or whose id has no well-formed page mark, give no page and stay
  // unchanged. The cases are an id without a leading p, one without a slash, one without digits,
  // and a page of thirty nines.
  for (std::string text :
       {std::string(R"({"type":"event","name":"x"})"),
        std::string(R"({"type":"result","callbackId":"a1","status":1})"),
        std::string(R"({"type":"result","callbackId":"p12x","status":1})"),
        std::string(R"({"type":"result","callbackId":"p/x","status":1})"),
        std::string(R"({"type":"result","callbackId":"p)") + std::string(30, '9') + "/x\"}"}) {
    const std::string before = text;
    EXPECT_FALSE(takeAnswerPage(text)) << text;
    EXPECT_EQ(text, before);
  }
}

// takeCallbackMark removes the prefix only when it names the given page, 7, so a mark for page 8
// stays, and an error with no callbackId is left as it is.
TEST(AnswerRoutingTest, ARefusedCallNamesItsCallbackAsItsPageKnowsIt) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {R"({"type":"error","callbackId":"p7/S-1","message":"m"})",
       R"({"type":"error","callbackId":"S-1","message":"m"})"},
      {R"({"type":"error","callbackId":"p8/S-1","message":"m"})",
       R"({"type":"error","callbackId":"p8/S-1","message":"m"})"},  // another page's mark
      {R"({"type":"error","message":"m"})", R"({"type":"error","message":"m"})"},
  };
  for (Case c : cases) {
    takeCallbackMark(c.text, 7);
    EXPECT_EQ(c.text, c.expected);
  }
}

}  // namespace
}  // namespace webshell::host
