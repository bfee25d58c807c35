/*
 * Turns the argument list into LaunchSettings through one static table of options, each pairing a
 * flag's name and help texts with an Apply function that checks and stores its value.
 * parseCommandLine walks the arguments, finds each flag with findOption, takes its value from
 * after '=' or from the next argument, and stops at the first failure, which failure() words.
 * commandLineUsage prints the same table, so the accepted flags and the help text come from one
 * list. parseNumber and isDigits accept only plain digits, so signs, exponents and spaces are
 * refused before std::from_chars sees the text.
 */
#include "foundation/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>

namespace foundation {
namespace {

// Answers false for an empty text, so callers that split on a separator refuse an empty group such
// as the middle of "17..1".
bool isDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A plain decimal number ("12", "767.9", ".5"): no sign, exponent, "inf" or "nan".
std::optional<double> parseNumber(std::string_view text) {
  size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // A point needs digits after it, so "5." is refused while ".5" passes with an empty whole part;
  // "1.2.3" fails because its fraction "2.3" holds a point.
  if ((!whole.empty() && !isDigits(whole)) ||
      (point != std::string_view::npos && !isDigits(fraction))) {
    return std::nullopt;
  }
  double value = 0;
  // The checks above leave only plain decimals for from_chars; it must still consume the whole
  // text, and a value too large for a double is refused by the error code or the isfinite test.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Unlike parseNumber this takes a leading minus, so --style accepts "-1"; a value beyond the range
// of long makes from_chars fail and answers nullopt.
std::optional<long> parseInteger(std::string_view text) {
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Always answers at least one part: an empty text gives one empty part, and "a,,b" gives "a", "",
// "b", so callers can count separators by the number of parts.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Checks the 8-4-4-4-12 shape of hex digits in either case; the number of groups is checked first,
// so a missing or extra group fails before any digit is looked at.
bool isUuid(std::string_view text) {
  static constexpr size_t groups[] = {8, 4, 4, 4, 12};
  auto parts = split(text, '-');
  if (parts.size() != 5) return false;
  for (size_t i = 0; i < 5; ++i) {
    if (parts[i].size() != groups[i]) return false;
    for (char c : parts[i]) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
  }
  return true;
}

// Applies one flag's value to the settings; answers false when the value is not acceptable.
using Apply = std::function<bool(LaunchSettings&, const std::string&)>;

struct Option {
  const char* name;
  const char* valueName;  // shown in the usage text
  const char* expected;   // shown after an invalid value
  const char* help;
  Apply apply;
};

// Zero and negatives are refused, unlike nonNegativeNumber; a refused text leaves the field as it
// was.
Apply positiveNumber(double LaunchSettings::*field) {
  return [field](LaunchSettings& s, const std::string& v) {
    auto n = parseNumber(v);
    if (!n || *n <= 0) return false;
    s.*field = *n;
    return true;
  };
}

// No sign check is needed: parseNumber refuses a minus, so only 0 or more gets through.
Apply nonNegativeNumber(double LaunchSettings::*field) {
  return [field](LaunchSettings& s, const std::string& v) {
    auto n = parseNumber(v);
    if (!n) return false;
    s.*field = *n;
    return true;
  };
}

// An exact, case-sensitive match against the choices, so "Dark" is refused.
Apply oneOf(std::string LaunchSettings::*field, std::vector<std::string> choices) {
  return [field, choices = std::move(choices)](LaunchSettings& s, const std::string& v) {
    for (const auto& choice : choices) {
      if (v == choice) {
        s.*field = v;
        return true;
      }
    }
    return false;
  };
}

// Only an empty text is refused; whether the folder exists is not checked here.
Apply directory(std::filesystem::path LaunchSettings::*field) {
  return [field](LaunchSettings& s, const std::string& v) {
    if (v.empty()) return false;
    s.*field = v;
    return true;
  };
}

// Built once, on first call; its order is the order of the usage text.
const std::vector<Option>& options() {
  static const std::vector<Option> table = {
      {"--screen", "WxH", "expected WIDTHxHEIGHT in points, e.g. 390x844",
       "screen size in points [390x844]",
       [](LaunchSettings& s, const std::string& v) {
         // For "390x844" the parts are "390" and "844"; "390x" leaves an empty height that
         // parseNumber refuses, and "1x2x3" has three parts.
         auto parts = split(v, 'x');
         if (parts.size() != 2) return false;
         auto width = parseNumber(parts[0]);
         auto height = parseNumber(parts[1]);
         if (!width || !height || *width <= 0 || *height <= 0) return false;
         s.screenWidth = *width;
         s.screenHeight = *height;
         return true;
       }},
      {"--scale", "N", "expected a number above 0", "screen scale [3]",
       positiveNumber(&LaunchSettings::scale)},
      {"--idiom", "phone|pad", "expected phone or pad", "interface idiom [phone]",
       oneOf(&LaunchSettings::idiom, {"phone", "pad"})},
      {"--ios", "X.Y[.Z]", "expected a version such as 17.0 or 16.4.1", "system version [17.0]",
       [](LaunchSettings& s, const std::string& v) {
         auto parts = split(v, '.');
         if (parts.size() < 2 || parts.size() > 3) return false;
         for (auto part : parts) {
           if (!isDigits(part)) return false;
         }
         s.iosVersion = v;
         return true;
       }},
      {"--style", "unspecified|light|dark|N", "expected unspecified, light, dark or a whole number",
       "interface style [light]",
       [](LaunchSettings& s, const std::string& v) {
         if (v == "unspecified") {
           s.interfaceStyle = 0;
         } else if (v == "light") {
           s.interfaceStyle = 1;
         } else if (v == "dark") {
           s.interfaceStyle = 2;
         } else if (auto n = parseInteger(v)) {
           // Any other whole number, negative included, is stored as it is.
           s.interfaceStyle = *n;
         } else {
           return false;
         }
         return true;
       }},
      {"--safe-area", "TOP,LEFT,BOTTOM,RIGHT", "expected four numbers of 0 or more, e.g. 47,0,34,0",
       "safe-area insets in points [47,0,34,0]",
       [](LaunchSettings& s, const std::string& v) {
         // Each of the four insets must parse, and parseNumber refuses a sign, which gives the "0
         // or more" bound. The settings change only after all four pass.
         auto parts = split(v, ',');
         if (parts.size() != 4) return false;
         std::array<double, 4> insets{};
         for (size_t i = 0; i < 4; ++i) {
           auto n = parseNumber(parts[i]);
           if (!n) return false;
           insets[i] = *n;
         }
         s.safeArea = insets;
         return true;
       }},
      {"--bundle-id", "ID", "", "bundle identifier [com.example.quilvorenta]",
       [](LaunchSettings& s, const std::string& v) {
         // Any text, empty included, is taken; the empty expected text means no hint would follow
         // an error.
         s.bundleId = v;
         return true;
       }},
      {"--advertising-id", "UUID", "expected a UUID such as 6D92078A-8246-4BA4-AE5B-76104861E7DC",
       "advertising identifier [00000000-0000-0000-0000-000000000000]",
       [](LaunchSettings& s, const std::string& v) {
         if (!isUuid(v)) return false;
         s.advertisingId = v;
         return true;
       }},
      {"--data-dir", "DIR", "expected a directory",
       "where the settings are kept [~/.local/share/quilvorenta]",
       directory(&LaunchSettings::dataDir)},
      {"--www", "DIR", "expected a directory", "the web content folder [" QV_WWW_DIR "]",
       directory(&LaunchSettings::wwwDir)},
      {"--bridge", "http|stdio", "expected http or stdio", "how the pages reach the app [http]",
       oneOf(&LaunchSettings::bridge, {"http", "stdio"})},
      {"--port", "N", "expected a port number from 0 to 65535",
       "HTTP port, 0 picks a free one [8080]",
       [](LaunchSettings& s, const std::string& v) {
         // isDigits refuses a sign that parseInteger alone would take; a digit string too long for
         // long fails parseInteger, and anything above 65535 fails the range check.
         if (!isDigits(v)) return false;
         auto n = parseInteger(v);
         if (!n || *n > 65535) return false;
         s.port = static_cast<int>(*n);
         return true;
       }},
      {"--ad-fill", "always|never", "expected always or never",
       "whether ad requests are filled [always]",
       oneOf(&LaunchSettings::adFill, {"always", "never"})},
      {"--ad-latency", "SECONDS", "expected a number of seconds, 0 or more",
       "time an ad takes to load [0.2]", nonNegativeNumber(&LaunchSettings::adLatency)},
      {"--ad-dismiss-after", "SECONDS", "expected a number of seconds, 0 or more",
       "time after which a full-screen ad closes itself [3]",
       nonNegativeNumber(&LaunchSettings::adDismissAfter)},
  };
  return table;
}

// A linear search by exact name; the caller passes only the part before any '='. Answers nullptr
// for an unknown flag.
const Option* findOption(std::string_view name) {
  for (const auto& option : options()) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

constexpr const char* kSeeHelp = "; quilvorenta --help lists the options";

// Only error is set: settings stays empty and help stays false, which is how a caller tells a
// failure apart.
ParseResult failure(std::string message) {
  ParseResult result;
  result.error = "quilvorenta: " + std::move(message);
  return result;
}

}  // namespace

// One instance for the process, built with the defaults on first call; parseCommandLine fills its
// own LaunchSettings and never writes this one.
LaunchSettings& LaunchSettings::current() {
  static LaunchSettings settings;
  return settings;
}

ParseResult parseCommandLine(const std::vector<std::string>& args) {
  // Fresh defaults, so the result never depends on what current() holds.
  LaunchSettings settings;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Every argument must start with "--" and be more than "--" itself, except the short "-h"; a
    // bare word or "-h=x" is therefore an unexpected argument.
    if ((arg.rfind("--", 0) != 0 || arg == "--") && arg != "-h")
      return failure("unexpected argument '" + arg + "'" + kSeeHelp);
    size_t equals = arg.find('=');
    std::string name = arg.substr(0, equals);
    // Arguments after the help flag are never looked at, so a bad flag there raises no error.
    if (name == "--help" || name == "-h") {
      if (equals != std::string::npos) return failure("option --help takes no value");
      ParseResult result;
      result.help = true;
      result.settings = settings;
      return result;
    }
    const Option* option = findOption(name);
    if (!option) return failure("unknown option " + name + kSeeHelp);
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is consumed whatever it holds, even one starting with "--", so "--scale
      // --idiom" reports '--idiom' as an invalid value for --scale.
      value = args[++i];
    } else {
      return failure("option " + name + " needs a value");
    }
    if (!option->apply(settings, value)) {
      std::string message = "invalid value '" + value + "' for " + name;
      // Options with an empty expected text add no hint in parentheses.
      if (*option->expected) message += std::string(" (") + option->expected + ")";
      return failure(message);
    }
  }
  ParseResult result;
  result.settings = std::move(settings);
  return result;
}

std::string commandLineUsage() {
  constexpr size_t kHelpColumn = 38;
  std::string usage = "Usage: quilvorenta [options]\n\nOptions:\n";
  for (const auto& option : options()) {
    std::string flag = std::string("  ") + option.name + " " + option.valueName;
    // Pads the flag out to column 38, and a longer flag still gets two spaces; "  --scale N" has
    // 11 characters and gets 27 spaces.
    flag.resize(std::max<size_t>(flag.size() + 2, kHelpColumn), ' ');
    usage += flag + option.help + "\n";
  }
  // "  -h, --help" has 12 characters, so 26 spaces bring its help to the same column.
  usage += std::string("  -h, --help").append(kHelpColumn - 12, ' ') + "show this text\n";
  return usage;
}

}  // namespace foundation
