// The page call as a plug-in receives it, and the answer as the page receives it.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "webshell/invoked_command.h"
#include "webshell/plugin_result.h"

namespace {

using nlohmann::json;
using webshell::InvokedCommand;
using webshell::PluginResult;

TEST(InvokedCommandTest, AccessByIndexGivesNothingPastTheEndOrForNull) {
  const InvokedCommand command("cb-1", "Svc", "act",
                               json::parse(R"(["a", null, 0, false, [], {}])"));
  const std::vector<std::optional<json>> expected = {json("a"),    std::nullopt,  json(0),
                                                     json(false),  json::array(), json::object(),
                                                     std::nullopt, std::nullopt};
  for (size_t i = 0; i < expected.size(); ++i) {
    const json* given = command.argumentAtIndex(i);
    EXPECT_EQ(given ? std::optional(*given) : std::nullopt, expected[i]) << "index " << i;
  }
  EXPECT_EQ(command.argumentCount(), 6u);
  EXPECT_TRUE(command.at(1).is_null());  // direct access gives the null as passed
  EXPECT_THROW(command.at(6), json::out_of_range);
}

// A picture's text is tens of megabytes: the command takes the arguments over and hands out the
// very value it holds.
TEST(InvokedCommandTest, HoldsTheArgumentsItWasGivenWithoutACopy) {
  json arguments = json::array({std::string(1 << 20, 'A')});
  const char* text = arguments[0].get_ref<const std::string&>().data();
  const InvokedCommand command("c", "S", "a", std::move(arguments));
  ASSERT_NE(command.argumentAtIndex(0), nullptr);
  EXPECT_EQ(command.argumentAtIndex(0)->get_ref<const std::string&>().data(), text);
  EXPECT_EQ(command.argumentAtIndex(0), &command.at(0));
}

TEST(InvokedCommandTest, ArgumentsAreAlwaysAList) {
  EXPECT_EQ(InvokedCommand("c", "S", "a", nullptr).arguments(), json::array());
  EXPECT_THROW(InvokedCommand("c", "S", "a", json::object()), std::invalid_argument);
}

TEST(PluginResultTest, MessageShapeAsThePageReceivesIt) {
  struct Case {
    PluginResult result;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {PluginResult::ok("1"),
       R"({"type":"result","callbackId":"cb","status":1,"message":"1","keepCallback":false})"},
      {PluginResult::ok(""),
       R"({"type":"result","callbackId":"cb","status":1,"message":"","keepCallback":false})"},
      {PluginResult::ok(),
       R"({"type":"result","callbackId":"cb","status":1,"message":null,"keepCallback":false})"},
      {PluginResult::error("disk full"),
       R"({"type":"result","callbackId":"cb","status":9,"message":"disk full","keepCallback":false})"},
      {PluginResult::error(),
       R"({"type":"result","callbackId":"cb","status":9,"message":null,"keepCallback":false})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result.toText("cb"), c.expected);
}

}  // namespace
