/*
 * Checks the launch option parser. parseCommandLine takes a list of arguments and gives back
 * settings, a single error line, or a help flag. An option's value may follow as the next argument
 * or after '=', a repeated option keeps its last value, and any bad argument fails the whole parse
 * with no settings. commandLineUsage gives the usage text, which must list every option.
 */
#include "foundation/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using foundation::LaunchSettings;
using foundation::parseCommandLine;

TEST(CommandLineTest, NoArgumentsGiveTheDefaults) {
  // With no arguments the defaults are a 390x844 screen, style 1, the http bridge on port 8080 and
  // no data directory.
  auto result = parseCommandLine({});
  ASSERT_TRUE(result.settings) << result.error;
  const LaunchSettings& s = *result.settings;
  EXPECT_EQ(s.screenWidth, 390);
  EXPECT_EQ(s.screenHeight, 844);
  EXPECT_EQ(s.interfaceStyle, 1);
  EXPECT_EQ(s.bridge, "http");
  EXPECT_EQ(s.port, 8080);
  EXPECT_TRUE(s.dataDir.empty());
  EXPECT_FALSE(result.help);
}

TEST(CommandLineTest, GoodValuesInBothForms) {
  // Each case pairs arguments with a predicate on the resulting settings, so one table can check
  // fields of different types.
  const struct {
    std::vector<std::string> args;
    std::function<bool(const LaunchSettings&)> holds;
  } cases[] = {
      {{"--screen", "767.9x1024"},
       [](auto& s) { return s.screenWidth == 767.9 && s.screenHeight == 1024; }},
      {{"--screen=320x480"}, [](auto& s) { return s.screenWidth == 320 && s.screenHeight == 480; }},
      {{"--scale", "2.5"}, [](auto& s) { return s.scale == 2.5; }},
      {{"--idiom=pad"}, [](auto& s) { return s.idiom == "pad"; }},
      {{"--ios", "10.3.1"}, [](auto& s) { return s.iosVersion == "10.3.1"; }},
      {{"--style", "unspecified"}, [](auto& s) { return s.interfaceStyle == 0; }},
      {{"--style", "dark"}, [](auto& s) { return s.interfaceStyle == 2; }},
      {{"--style=3"}, [](auto& s) { return s.interfaceStyle == 3; }},
      {{"--safe-area", "20,0,0,0.5"},
       [](auto& s) {
         // The safe area is four comma-separated non-negative numbers, fractions allowed.
         return s.safeArea == std::array<double, 4>{20, 0, 0, 0.5};
       }},
      {{"--bundle-id="}, [](auto& s) { return s.bundleId.empty(); }},
      {{"--bundle-id", "a b=c"}, [](auto& s) { return s.bundleId == "a b=c"; }},
      {{"--advertising-id", "6D92078A-8246-4ba4-AE5B-76104861E7DC"},
       [](auto& s) { return s.advertisingId == "6D92078A-8246-4ba4-AE5B-76104861E7DC"; }},
      {{"--data-dir", "/tmp/d=x"}, [](auto& s) { return s.dataDir == "/tmp/d=x"; }},
      {{"--www=site"}, [](auto& s) { return s.wwwDir == "site"; }},
      {{"--bridge", "stdio"}, [](auto& s) { return s.bridge == "stdio"; }},
      {{"--port", "0"}, [](auto& s) { return s.port == 0; }},
      {{"--port=65535"}, [](auto& s) { return s.port == 65535; }},
      {{"--ad-fill", "never"}, [](auto& s) { return s.adFill == "never"; }},
      {{"--ad-latency", "0"}, [](auto& s) { return s.adLatency == 0; }},
      {{"--ad-dismiss-after=1.5"}, [](auto& s) { return s.adDismissAfter == 1.5; }},
      {{"--port", "1", "--port", "2"}, [](auto& s) { return s.port == 2; }},  // the last one counts
  };
  // A value given as the next argument is taken whole, even with spaces or '=' in it ("a b=c",
  // "/tmp/d=x"). An empty value after '=' is allowed for --bundle-id.
  for (const auto& c : cases) {
    auto result = parseCommandLine(c.args);
    ASSERT_TRUE(result.settings) << c.args[0] << ": " << result.error;
    EXPECT_TRUE(c.holds(*result.settings)) << c.args[0];
    // A successful parse also leaves the error empty.
    EXPECT_TRUE(result.error.empty());
  }
}

TEST(CommandLineTest, BadInputGivesOneClearLine) {
  // Each failure is one line starting "quilvorenta:". Unknown options and stray arguments point to
  // --help. A missing value is named, and a bad value is quoted along with its option.
  const struct {
    std::vector<std::string> args;
    const char* error;  // the whole line, or its start when it ends in "..."
  } cases[] = {
      {{"--idiom", "tablet"},
       "quilvorenta: invalid value 'tablet' for --idiom (expected phone or pad)"},
      {{"--foo"}, "quilvorenta: unknown option --foo; quilvorenta --help lists the options"},
      {{"--foo=1"}, "quilvorenta: unknown option --foo; quilvorenta --help lists the options"},
      {{"--screen"}, "quilvorenta: option --screen needs a value"},
      {{"--bundle-id"}, "quilvorenta: option --bundle-id needs a value"},
      {{"index.html"},
       "quilvorenta: unexpected argument 'index.html'; quilvorenta --help lists the options"},
      {{"-x"}, "quilvorenta: unexpected argument '-x'; quilvorenta --help lists the options"},
      {{"--"}, "quilvorenta: unexpected argument '--'; quilvorenta --help lists the options"},
      {{"-h=1"}, "quilvorenta: unexpected argument '-h=1'; quilvorenta --help lists the options"},
      {{"--help=yes"}, "quilvorenta: option --help takes no value"},
      {{"--screen", "0x844"}, "quilvorenta: invalid value '0x844' for --screen ..."},
      {{"--screen", "390"}, "quilvorenta: invalid value '390' for --screen ..."},
      {{"--screen", "390x844x2"}, "quilvorenta: invalid value '390x844x2' for --screen ..."},
      {{"--screen", "-390x844"}, "quilvorenta: invalid value '-390x844' for --screen ..."},
      {{"--screen", "1e3x844"}, "quilvorenta: invalid value '1e3x844' for --screen ..."},
      {{"--screen", "infxnan"}, "quilvorenta: invalid value 'infxnan' for --screen ..."},
      {{"--scale", "0"}, "quilvorenta: invalid value '0' for --scale ..."},
      {{"--scale", ""}, "quilvorenta: invalid value '' for --scale ..."},
      {{"--ios", "17"}, "quilvorenta: invalid value '17' for --ios ..."},
      {{"--ios", "17.a"}, "quilvorenta: invalid value '17.a' for --ios ..."},
      {{"--ios", "1.2.3.4"}, "quilvorenta: invalid value '1.2.3.4' for --ios ..."},
      {{"--style", "Dark"}, "quilvorenta: invalid value 'Dark' for --style ..."},
      {{"--style", "2.5"}, "quilvorenta: invalid value '2.5' for --style ..."},
      {{"--safe-area", "1,2,3"}, "quilvorenta: invalid value '1,2,3' for --safe-area ..."},
      {{"--safe-area", "1,2,3,-4"}, "quilvorenta: invalid value '1,2,3,-4' for --safe-area ..."},
      {{"--advertising-id", "6D92078A-8246-4BA4-AE5B-76104861E7D"},
       "quilvorenta: invalid value '6D92078A-8246-4BA4-AE5B-76104861E7D' for --advertising-id ..."},
      {{"--advertising-id", "6D92078A-8246-4BA4-AE5B-76104861E7DG"},
       "quilvorenta: invalid value '6D92078A-8246-4BA4-AE5B-76104861E7DG' for --advertising-id "
       "..."},
      {{"--data-dir="}, "quilvorenta: invalid value '' for --data-dir ..."},
      {{"--bridge", "websocket"},
       "quilvorenta: invalid value 'websocket' for --bridge (expected http or stdio)"},
      {{"--port", "65536"}, "quilvorenta: invalid value '65536' for --port ..."},
      {{"--port", "-1"}, "quilvorenta: invalid value '-1' for --port ..."},
      {{"--port", "+80"}, "quilvorenta: invalid value '+80' for --port ..."},
      {{"--port", "99999999999999999999"},
       "quilvorenta: invalid value '99999999999999999999' for --port ..."},
      {{"--ad-fill", "sometimes"}, "quilvorenta: invalid value 'sometimes' for --ad-fill ..."},
      {{"--ad-latency", "-0.1"}, "quilvorenta: invalid value '-0.1' for --ad-latency ..."},
      {{"--ad-dismiss-after", "soon"},
       "quilvorenta: invalid value 'soon' for --ad-dismiss-after ..."},
      {{"--port", "80", "--idiom", "tablet"},
       "quilvorenta: invalid value 'tablet' for --idiom ..."},
  };
  // The rejected values show the rules. The screen needs two positive plain decimals, with no
  // exponent, inf or nan. The scale must be non-zero, and --ios takes only two or three numeric
  // parts. Style names are case-sensitive and style numbers must be whole. The advertising id
  // needs the full length in hex digits. The port must be unsigned digits up to 65535, and latency
  // must not be negative.
  for (const auto& c : cases) {
    auto result = parseCommandLine(c.args);
    EXPECT_FALSE(result.settings) << c.args[0];
    std::string expected = c.error;
    // An expected text ending in "..." is matched as a prefix, and the actual line must also end
    // with ')', closing the note on what was expected, as in "(expected phone or pad)".
    if (expected.ends_with("...")) {
      expected.resize(expected.size() - 3);
      EXPECT_EQ(result.error.substr(0, expected.size()), expected);
      EXPECT_TRUE(result.error.ends_with(")")) << result.error;  // says what was expected
    } else {
      EXPECT_EQ(result.error, expected);
    }
    // No error may contain a line break, so a bad value cannot split the message.
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
  }
}

TEST(CommandLineTest, HelpStopsTheParseAndTheUsageListsEveryFlag) {
  // --help or -h ends the parse where it stands: the unknown --bogus after it brings no error, and
  // the port before it does not stop help being reported.
  for (const char* help : {"--help", "-h"}) {
    auto result = parseCommandLine({"--port", "9", help, "--bogus"});
    EXPECT_TRUE(result.help) << help;
    EXPECT_TRUE(result.error.empty()) << help;
  }

  std::string usage = foundation::commandLineUsage();
  for (const char* flag : {"--screen", "--scale", "--idiom", "--ios", "--style", "--safe-area",
                           "--bundle-id", "--advertising-id", "--data-dir", "--www", "--bridge",
                           "--port", "--ad-fill", "--ad-latency", "--ad-dismiss-after", "-h,"}) {
    // Each flag must appear indented two spaces and followed by a space. The "-h," entry means -h
    // is listed before another name on the same line.
    EXPECT_NE(usage.find(std::string("  ") + flag + " "), std::string::npos) << flag;
  }
}

}  // namespace
