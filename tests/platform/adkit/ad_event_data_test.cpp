// Ad event data: the forms, their parser, and what reaches the page; plus the MD5 service.
#include "adkit/ad_event_data.h"

#include <cstdint>

#include "ad_display_fixture.h"
#include "foundation/log.h"

namespace adkit_test {
namespace {

using adkit::parseEventData;

// Each builder writes the single-quoted form exactly. The error code and the reward amount are
// bare numbers, and the amount always has six decimals, so 10 becomes 10.000000 and the parser
// below reads it back as a float, not an integer.
TEST(AdEventData, FormsAreExactlyTheTemplates) {
  EXPECT_EQ(adkit::plainEventData("AdMob", "banner,50", "onAdLoaded"),
            "{'adNetwork':'AdMob','adType':'banner,50','adEvent':'onAdLoaded'}");
  EXPECT_EQ(adkit::errorEventData("AdMob", "interstitial", "onAdFailLoad", -3, "No fill"),
            "{'adNetwork':'AdMob','adType':'interstitial','adEvent':'onAdFailLoad','error':-3,'"
            "reason':'No fill'}");
  EXPECT_EQ(adkit::rewardEventData("AdMob", "rewardvideo", "onAdPresent", "", 10),
            "{'adNetwork':'AdMob','adType':'rewardvideo','adEvent':'onAdPresent','rewardType':'',"
            "'rewardAmount':10.000000}");
}

// The quote, backslash, LF, CR and the two Unicode line and paragraph separators each become a
// backslash sequence, because any of them written raw would end or split the single-quoted text.
// Non-ASCII letters and emoji pass through unchanged, as the second check shows.
TEST(AdEventData, QuotingEscapesWhatWouldEndTheText) {
  EXPECT_EQ(adkit::quotedEventText("it's a\\b\nc\rd\u2028e\u2029f"),
            R"(it\'s a\\b\nc\rd\u2028e\u2029f)");
  EXPECT_EQ(adkit::AdDisplayPlugin::quoted("Grüße 😀"), "Grüße 😀");
}

TEST(AdEventData, ParserReadsTheFormsWithTextsAndNumbers) {
  const std::pair<const char*, json> cases[] = {
      {"{}", json::object()},
      {"{'a':'x','b':-12,'c':2.500000}", {{"a", "x"}, {"b", -12}, {"c", 2.5}}},
      {" { 'a' : 'x' , 'b' : 1 } ", {{"a", "x"}, {"b", 1}}},
      {R"({'t':'\\\'\n\r\u2028\u00e9'})", {{"t", "\\'\n\r\u2028\u00e9"}}},
      {"{'t':'Grüße 😀\t'}", {{"t", "Grüße 😀\t"}}},
      {"{'n':9223372036854775807}", {{"n", INT64_MAX}}},
  };
  for (const auto& [text, expected] : cases) {
    auto parsed = parseEventData(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, expected) << text;
  }
  // The literal's form picks the type: a decimal point gives a float, digits alone give an
  // integer, and quotes give a string. So 10.000000 and 10 are not the same value to a page that
  // checks types.
  EXPECT_TRUE(parseEventData("{'c':10.000000}")->at("c").is_number_float());
  EXPECT_TRUE(parseEventData("{'c':10}")->at("c").is_number_integer());
  EXPECT_TRUE(parseEventData("{'c':'10'}")->at("c").is_string());
}

TEST(AdEventData, ParserRefusesAnythingElse) {
  // The parser refuses anything outside the narrow form. That covers unterminated or trailing
  // input, trailing commas, bare or double-quoted keys, bare words, booleans and null, exponents,
  // signs, leading or trailing dots, integers beyond 64 bits, repeated keys, raw quotes, line
  // breaks or separators inside text, unknown or short escapes, a lone surrogate escape, invalid
  // UTF-8 byte sequences, nesting, and a second object.
  const char* cases[] = {
      "",
      "{",
      "{'a':'x'",
      "{'a':'x'} trailing",
      "{'a':'x',}",
      "{a:'x'}",
      "{\"a\":\"x\"}",
      "{'a':x}",
      "{'a':true}",
      "{'a':null}",
      "{'a':1.}",
      "{'a':.5}",
      "{'a':1e5}",
      "{'a':+1}",
      "{'a':nan}",
      "{'a':99999999999999999999}",
      "{'a':'x','a':'y'}",
      "{'a':'it's'}",
      "{'a':'line\nbreak'}",
      "{'a':'sep\u2028arator'}",
      "{'a':'\\x41'}",
      "{'a':'\\u12'}",
      "{'a':'\\ud800'}",
      "{'a':'bad \xC3('}",
      "{'a':'\xED\xA0\x80'}",
      "{'a':{'b':1}}",
      "{'a':['x']}",
      "{'a':'x'}{'b':'y'}",
      "{'a':'x');alert(1);//'}",
  };
  for (const char* text : cases) {
    std::string why;
    // Every refusal must also fill the reason, so a caller that logs it never logs an empty cause.
    EXPECT_FALSE(parseEventData(text, &why)) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
}

TEST(AdEventData, Md5MatchesTheReferenceVectors) {
  // The digest comes back as 32 lower-case hex digits. The cases cover the empty input, short
  // inputs inside one 64-byte block, and inputs of 62 and 80 characters that need a second block
  // once padding and length are added.
  const std::pair<const char*, const char*> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : vectors)
    EXPECT_EQ(adkit::AdDisplayPlugin::md5(text), digest) << text;
}

// Through the plug-in: what the page receives.

TEST_F(AdDisplayTest, AdEventsReachThePageAsObjects) {
  // The adapter fills in the network name itself. Each event reaches the bridge as an "event"
  // message whose data is a real JSON object with double-quoted keys, converted from the
  // single-quoted form.
  adapter().fireAdEvent("onAdLoaded", "banner,50");
  adapter().fireAdErrorEvent("onAdFailLoad", 3, "No fill", "rewardvideo");

  const auto events = bridge().ofType("event");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["name"], "onAdLoaded");
  EXPECT_EQ(events[0]["data"],
            R"({"adNetwork":"AdMob","adType":"banner,50","adEvent":"onAdLoaded"})"_json);
  EXPECT_EQ(events[1]["name"], "onAdFailLoad");
  EXPECT_EQ(
      events[1]["data"],
      R"({"adNetwork":"AdMob","adType":"rewardvideo","adEvent":"onAdFailLoad","error":3,"reason":"No fill"})"_json);
}

TEST_F(AdDisplayTest, AnyReasonTextReachesThePageIntactAsData) {
  // Each reason would break the single-quoted text if it were copied in raw. The page must still
  // get each one back byte for byte, including a literal backslash-u that must stay undecoded and
  // the empty string.
  const std::string reasons[] = {
      "it's",
      "back\\slash\\",
      "two\nlines\r\n",
      "\u2028separators\u2029",
      "'});window.pwned=1;//",
      "\\u0041 stays as typed",
      "Grüße 😀",
      "",
  };
  for (const auto& reason : reasons) {
    // Messages are cleared for each reason, so the count below checks exactly one event per
    // reason.
    bridge().messages.clear();
    adapter().fireAdErrorEvent("onAdFailLoad", 0, reason, "banner");
    const auto events = bridge().ofType("event");
    ASSERT_EQ(events.size(), 1u) << reason;
    EXPECT_EQ(events[0]["data"]["reason"], reason);
    // The five keys are adNetwork, adType, adEvent, error and reason. A reason that closed the
    // text early and added keys would raise this count.
    EXPECT_EQ(events[0]["data"].size(), 5u) << "nothing injected besides the five properties";
  }
}

TEST_F(AdDisplayTest, MalformedDataIsLoggedOnOneLineAndNotFired) {
  foundation::LogCapture log;
  // The parser refuses both data texts, one unterminated and one with nan, so nothing reaches the
  // page. The log gets one line per call, and the line break in the first event name must not
  // split that line.
  adapter().fireEvent("AdMob", "onAdLoaded\nx", "{'adType':'banner");
  adapter().fireEvent("AdMob", "onAdPresent", "{'rewardAmount':nan}");

  EXPECT_TRUE(bridge().ofType("event").empty());
  ASSERT_EQ(log.lines().size(), 2u);
  for (const auto& line : log.lines()) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

}  // namespace
}  // namespace adkit_test
