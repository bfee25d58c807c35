/*
 * Tests BridgeRouter, which parses the page's text into a JSON object, routes it by its "type" to
 * a registered handler and answers each failure with one error message on the bridge. It also
 * tests the process bridge, chosen by name from the launch settings. The router is process-wide,
 * so each test's routes are removed when the test ends. sent() collects what goes out on the
 * bridge and log_ collects log lines. Error replies carry type and message, plus callbackId when
 * the call had one, and a successful call sends nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "foundation/process_info.h"
#include "webshell/bridge.h"
#include "webshell/message_parser.h"
#include "webshell_fixture.h"

namespace {

using nlohmann::json;
using webshell::BridgeRouter;

// The handler records every message before it decides to reject, so `received` also counts
// rejected pings.
class BridgeRouterTest : public webshell_testing::WebShellTest {
 protected:
  BridgeRouterTest() {
    BridgeRouter::shared().setHandler("ping", [this](const json& message) {
      received.push_back(message);
      if (message.value("reject", false)) throw std::invalid_argument("ping: rejected on request");
    });
  }
  ~BridgeRouterTest() override { BridgeRouter::shared().removeHandler("ping"); }

  std::vector<json> received;
};

struct BadText {
  std::string text;
  std::string error;  // the error message, or its beginning when it ends in "..."
};

TEST_F(BridgeRouterTest, AnswersBadMessagesWithOneErrorAndKeepsRouting) {
  // 600 levels of nesting, past the 512-level limit.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  const std::vector<BadText> cases = {
      {"{\"type\":\"ping\"", "malformed message: ..."},
      {"not json", "malformed message: ..."},
      {"", "malformed message: ..."},
      {"[1,2]", "malformed message: not a JSON object"},
      {"\"ping\"", "malformed message: not a JSON object"},
      {"{\"type\":\"ping\",\"x\":" + deep + "}",
       "malformed message: nested deeper than 512 levels"},
      {"[1e400]", "malformed message: number overflow parsing '1e400'"},
      {"{\"type\":\"ping\",\"n\":-1e999}", "malformed message: number overflow parsing '-1e999'"},
      {"{}", "unknown message type: (none)"},
      {"{\"type\":7}", "unknown message type: 7"},
      {"{\"type\":\"pong\"}", "unknown message type: pong"},
      {"{\"type\":\"ping\",\"reject\":true}", "ping: rejected on request"},
  };
  for (const auto& bad : cases) {
    SCOPED_TRACE(bad.text.substr(0, 60));
    sent().messages.clear();
    BridgeRouter::shared().dispatchText(bad.text);
    // Each bad input yields exactly one reply, holding only type and message.
    ASSERT_EQ(sent().messages.size(), 1u);
    const auto& error = sent().messages[0];
    EXPECT_EQ(error.size(), 2u);
    EXPECT_EQ(error["type"], "error");
    const std::string text = error["message"];
    // For parse failures only the prefix is fixed. The rest must add a reason and must not carry
    // the JSON library's "[json.exception" tag.
    if (bad.error.ends_with("...")) {
      const auto prefix = bad.error.substr(0, bad.error.size() - 3);
      EXPECT_TRUE(text.starts_with(prefix)) << text;
      EXPECT_GT(text.size(), prefix.size()) << "the reason is missing";
      EXPECT_EQ(text.find("[json.exception"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, bad.error);
    }
  }
  // Only the rejected ping reached the handler, and routing still works.
  EXPECT_EQ(received.size(), 1u);
  sent().messages.clear();
  BridgeRouter::shared().dispatchText(R"({"type":"ping","n":[1,{"a":null}]})");
  EXPECT_TRUE(sent().messages.empty());
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received.back()["n"], json::parse(R"([1,{"a":null}])"));
}

// A JSON type error in a handler gives "<type>: <library text>" without the library's tag. Any
// other exception gives "<type> failed: <what>".
TEST_F(BridgeRouterTest, FaultsInsideAHandlerBecomeAnErrorLine) {
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[] { (void)json("text").get<int>(); }, "faulty: type must be number, but is string"},
      {[] { throw std::runtime_error("disk on fire"); }, "faulty failed: disk on fire"},
  };
  for (const auto& [fault, error] : cases) {
    // The handler is replaced on each iteration and captures the current fault by reference. The
    // route is removed after the loop.
    BridgeRouter::shared().setHandler("faulty", [&fault = fault](const json&) { fault(); });
    sent().messages.clear();
    BridgeRouter::shared().dispatch({{"type", "faulty"}});
    EXPECT_EQ(sent().messages, std::vector<json>{json({{"type", "error"}, {"message", error}})});
  }
  BridgeRouter::shared().removeHandler("faulty");
}

// A one-shot handler removes its own route while it runs; whatever it then throws is still
// reported under its type, and the route is gone for the next message.
TEST_F(BridgeRouterTest, AHandlerMayRemoveItsOwnRouteWhileItRuns) {
  // The router must still report the throw under "once" after the route is gone, and the second
  // dispatch finds no route.
  int calls = 0;
  BridgeRouter::shared().setHandler("once", [&calls](const json&) {
    ++calls;
    BridgeRouter::shared().removeHandler("once");
    throw std::runtime_error("already used");
  });
  BridgeRouter::shared().dispatch({{"type", "once"}});
  BridgeRouter::shared().dispatch({{"type", "once"}});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(
      sent().messages,
      (std::vector<json>{json({{"type", "error"}, {"message", "once failed: already used"}}),
                         json({{"type", "error"}, {"message", "unknown message type: once"}})}));
}

// A call refused before or by its handler is still answered: the error line names its callback,
// wherever in the message the id stands.
TEST_F(BridgeRouterTest, ARefusedCallIsAnsweredUnderItsCallbackId) {
  // 513 levels is one past the limit. manyValues holds one more inner array than
  // kMaxMessageValueCount, plus its outer array, which is past the value limit.
  const std::string deep = std::string(513, '[') + std::string(513, ']');
  std::string manyValues = "[[]";
  for (size_t i = 0; i < webshell::kMaxMessageValueCount; ++i) manyValues += ",[]";
  manyValues += "]";
  // callbackId stands before and after the failing part, so it must be found even when parsing
  // stops before reaching it, and also when the handler refuses the call.
  const std::vector<BadText> cases = {
      {R"({"type":"ping","callbackId":"c1","x":)" + deep + "}",
       "malformed message: nested deeper than 512 levels"},
      {R"({"type":"ping","x":)" + deep + R"(,"callbackId":"c1"})",
       "malformed message: nested deeper than 512 levels"},
      {R"({"type":"ping","x":)" + manyValues + R"(,"callbackId":"c1"})",
       "malformed message: more than 100000 values"},
      {R"({"callbackId":"c1","type":"ping","n":1e400})",
       "malformed message: number overflow parsing '1e400'"},
      {R"({"type":"ping","callbackId":"c1","reject":true})", "ping: rejected on request"},
      {R"({"type":"pong","callbackId":"c1"})", "unknown message type: pong"},
  };
  for (const auto& bad : cases) {
    SCOPED_TRACE(bad.text.substr(0, 60));
    sent().messages.clear();
    BridgeRouter::shared().dispatchText(bad.text);
    EXPECT_EQ(
        sent().messages,
        (std::vector<json>{{{"type", "error"}, {"callbackId", "c1"}, {"message", bad.error}}}));
  }
}

// JavaScript writes 2**64 as 18446744073709552000: a call holding it is read alike in a short
// message and in one past the size where the reader used to change its way of reading.
TEST_F(BridgeRouterTest, AnIntegerBeyond64BitsIsReadAlikeInShortAndLongMessages) {
  // 18446744073709552000 is past the 64-bit unsigned range, so it is read as a double and printed
  // as 1.8446744073709552e+19, while 1 stays an unsigned integer. Each padding size must give the
  // same result.
  for (size_t padding : {size_t{0}, size_t{100'000}, size_t{2'000'000}}) {
    received.clear();
    sent().messages.clear();
    BridgeRouter::shared().dispatchText(R"({"type":"ping","pad":")" + std::string(padding, 'p') +
                                        R"(","n":[18446744073709552000,-18446744073709552000,1]})");
    ASSERT_EQ(received.size(), 1u)
        << padding << ": " << (sent().messages.empty() ? "" : sent().messages[0].dump());
    EXPECT_EQ(received[0]["n"].dump(), "[1.8446744073709552e+19,-1.8446744073709552e+19,1]");
    EXPECT_TRUE(received[0]["n"][2].is_number_unsigned());
  }
}

// A picture's text reaches its handler without a copy, from a transport that holds the parsed
// message as const as well.
TEST_F(BridgeRouterTest, AParsedMessageIsMovedIntoItsHandler) {
  // parsed is const, yet the handler takes a mutable json. Equal data pointers show that the
  // 100000-character string reached it without a copy.
  const auto parsed =
      BridgeRouter::parse(R"({"type":"take","picture":")" + std::string(100000, 'A') + "\"}");
  const char* read = parsed.message["picture"].get_ref<const std::string&>().data();
  const char* handled = nullptr;
  BridgeRouter::shared().setHandler("take", [&handled](json& message) {
    handled = message["picture"].get_ref<const std::string&>().data();
  });
  BridgeRouter::shared().dispatchParsed(parsed);
  BridgeRouter::shared().removeHandler("take");
  EXPECT_EQ(handled, read);
}

// name becomes the suffix of the parameterised test's name.
struct ForgedType {
  const char* name;
  std::string text;
  std::string error;
};

class BridgeRouterForgingTest : public webshell_testing::WebShellTest,
                                public ::testing::WithParamInterface<ForgedType> {};

// The type text appears in both the reply and one log line prefixed "bridge: ". Line breaks,
// control characters and backslashes are escaped, so the text cannot start a second log line.
TEST_P(BridgeRouterForgingTest, PageTextInTheLogAndTheErrorIsEscapedAndCut) {
  BridgeRouter::shared().dispatchText(GetParam().text);
  ASSERT_EQ(sent().messages.size(), 1u);
  EXPECT_EQ(sent().messages[0]["message"], GetParam().error);
  ASSERT_EQ(log_.lines().size(), 1u) << "one line, no forged second one";
  EXPECT_EQ(log_.lines()[0], "bridge: " + GetParam().error);
}

const std::string kMebibyte(1 << 20, 'v');

// Long type text keeps its first 200 bytes, then a fixed marker and the full length. For the
// string, that length is 1048576. For the array, the dump adds two brackets and two quotes,
// 1048580, and its 200 kept bytes are the opening bracket, a quote and 198 'v'.
INSTANTIATE_TEST_SUITE_P(
    Types, BridgeRouterForgingTest,
    ::testing::Values(ForgedType{"line_break", R"({"type":"x\nDark mode"})",
                                 "unknown message type: x\\nDark mode"},
                      ForgedType{"control_characters", R"({"type":"a\r\u001b[2Jb\\"})",
                                 "unknown message type: a\\r\\x1B[2Jb\\\\"},
                      ForgedType{"one_mebibyte", "{\"type\":\"" + kMebibyte + "\"}",
                                 "unknown message type: " + std::string(200, 'v') +
                                     "\xE2\x80\xA6 (cut, 1048576 bytes)"},
                      ForgedType{"one_mebibyte_not_a_text", "{\"type\":[\"" + kMebibyte + "\"]}",
                                 "unknown message type: [\"" + std::string(198, 'v') +
                                     "\xE2\x80\xA6 (cut, 1048580 bytes)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A transport that counts its life cycle.
struct CountingBridge : webshell::Bridge {
  int starts = 0, stops = 0;
  void start() override { ++starts; }
  void send(const json&) override {}
  void stop() override { ++stops; }
};

// bridge() builds the transport from the name in the launch settings with the registered factory
// on the first call, starts it once and reuses it afterwards. The termination handlers stop it.
// setBridge(nullptr) clears any bridge already set, so the next bridge() builds from the name.
TEST_F(BridgeRouterTest, ProcessBridgeIsTheNamedTransportStartedOnceAndStoppedAtTheEnd) {
  auto made = std::make_shared<CountingBridge>();
  int factoryCalls = 0;
  webshell::registerBridgeTransport("counting", [&] {
    ++factoryCalls;
    return made;
  });
  foundation::LaunchSettings::current().bridge = "counting";
  webshell::setBridge(nullptr);

  EXPECT_EQ(webshell::bridge(), made);
  EXPECT_EQ(webshell::bridge(), made);
  EXPECT_EQ(factoryCalls, 1);
  EXPECT_EQ(made->starts, 1);
  EXPECT_EQ(made->stops, 0);
  foundation::ProcessInfo::processInfo().runTerminationHandlers();
  EXPECT_EQ(made->stops, 1);
}

// An unknown name still gives a transport, which drops what it is sent. It writes one log line
// naming the transport in quotes, and later bridge() calls return the same transport.
TEST_F(BridgeRouterTest, UnknownTransportDropsMessagesAndSaysSoOnce) {
  foundation::LaunchSettings::current().bridge = "carrier-pigeon";
  webshell::setBridge(nullptr);
  auto dropping = webshell::bridge();
  ASSERT_NE(dropping, nullptr);
  dropping->send({{"type", "load"}, {"page", "index.html"}});
  EXPECT_EQ(webshell::bridge(), dropping);
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_NE(log_.lines()[0].find("\"carrier-pigeon\""), std::string::npos) << log_.lines()[0];
}

}  // namespace
