/*
 * Checks the text form of bridge messages. "type" comes first, known keys follow in the protocol's
 * order (for example callbackId, status, message, keepCallback in a result), the nested ad event
 * data has its own order, and any other keys follow in sorted order. Whole-number doubles are
 * written without a fraction. A second suite checks that encodeResultMessage, which writes a
 * result straight to text, gives exactly the bytes that encodeBridgeMessage gives for the same
 * result built as a JSON value, including quoting, control characters, multi-byte text and invalid
 * UTF-8.
 */
#include "webshell/wire_format.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace {

// what names the case, message is the value to encode, and text is the exact expected output.
struct WireCase {
  const char* what;
  nlohmann::json message;
  const char* text;
};

class WireFormatTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireFormatTest, WritesTheProtocolOrder) {
  EXPECT_EQ(webshell::encodeBridgeMessage(GetParam().message), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WireFormatTest,
    ::testing::Values(
        WireCase{"load",
                 {{"page", "index.html"}, {"type", "load"}},
                 R"({"type":"load","page":"index.html"})"},
        WireCase{
            "result",
            {{"type", "result"},
             {"status", 1},
             {"message", nullptr},
             {"keepCallback", false},
             {"callbackId", "a"}},
            R"({"type":"result","callbackId":"a","status":1,"message":null,"keepCallback":false})"},
        WireCase{
            "ad event in the order of its form",
            {{"type", "event"},
             {"name", "onAdFailLoad"},
             {"data",
              {{"reason", "No ad"},
               {"error", 3},
               {"adEvent", "onAdFailLoad"},
               {"adType", "banner"},
               {"adNetwork", "AdMob"}}}},
            R"({"type":"event","name":"onAdFailLoad","data":{"adNetwork":"AdMob","adType":"banner","adEvent":"onAdFailLoad","error":3,"reason":"No ad"}})"},
        WireCase{
            "whole numbers lose their fraction, others keep it",
            {{"type", "scene"},
             {"markers", {{{"tag", 7}, {"x", 100.0}, {"y", 20.5}, {"alpha", 0.5}}}},
             {"banner", nullptr}},
            R"({"type":"scene","markers":[{"tag":7,"x":100,"y":20.5,"alpha":0.5}],"banner":null})"},
        WireCase{"unknown keys follow, sorted",
                 {{"zeta", 1}, {"type", "x"}, {"alpha2", 2}},
                 R"({"type":"x","alpha2":2,"zeta":1})"}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so every other character becomes
      // '_'. For example, "lose their fraction, others" becomes "lose_their_fraction__others",
      // with two underscores for the comma and the space.
      std::string name;
      for (char c : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace

namespace {

struct ResultCase {
  const char* name;
  std::string callbackId;
  int status;
  std::optional<std::string> message;
  bool keepCallback;
};

class ResultTextTest : public ::testing::TestWithParam<ResultCase> {};

// The answer written straight into text is byte for byte the answer message encoded as a value.
TEST_P(ResultTextTest, IsTheResultMessageEncoded) {
  const auto& c = GetParam();
  // An absent message must encode as JSON null, the same way encodeResultMessage writes it.
  const nlohmann::json message = {
      {"type", "result"},
      {"callbackId", c.callbackId},
      {"status", c.status},
      {"message", c.message ? nlohmann::json(*c.message) : nlohmann::json(nullptr)},
      {"keepCallback", c.keepCallback}};
  EXPECT_EQ(webshell::encodeResultMessage(c.callbackId, c.status, c.message, c.keepCallback),
            webshell::encodeBridgeMessage(message));
}

// The length 12 in control_characters also takes the literal's terminating zero byte, so that
// message carries a NUL as well as the other control bytes. Whatever the encoder writes for
// invalid bytes, both paths must agree.
INSTANTIATE_TEST_SUITE_P(
    Answers, ResultTextTest,
    ::testing::Values(
        ResultCase{"plain", "SendCommand123", 1, "#ff0000,#00ff00", false},
        ResultCase{"absent_message", "c1", 1, std::nullopt, false},
        ResultCase{"empty_message", "", 9, "", false},
        ResultCase{"keep_callback", "c2", 1, "x", true},
        ResultCase{"quotes_and_backslashes", "a\"b\\", 9, "say \"hi\" \\ bye", false},
        ResultCase{"control_characters", "c\n", 9, std::string("tab\there\x01\x1f\x7f", 12), false},
        ResultCase{"unicode", "c\xC3\xA9", 1,
                   "Gr\xC3\xBC\xC3\x9F"
                   "e \xF0\x9F\x98\x80 \xE2\x80\xA8",
                   false},
        ResultCase{"invalid_utf8_is_replaced", "c\xff", 9, "bad \xff\xfe byte \xC3", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
