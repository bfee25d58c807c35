#pragma once
// The app's command line: the simulated device and the host's settings. Parsed once at launch by
// the application main; each layer reads the part it needs from LaunchSettings::current().
// LaunchSettings::current() is set before any other thread starts and only read afterwards, so any
// thread may read it.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace foundation {

struct LaunchSettings {
  // Device
  double screenWidth = 390, screenHeight = 844;  // points, in the orientation at launch
  double scale = 3;
  std::string idiom = "phone";                   // "phone" | "pad"
  std::string iosVersion = "17.0";               // X.Y[.Z]
  long interfaceStyle = 1;                       // unspecified 0, light 1, dark 2, or any number
  std::array<double, 4> safeArea{47, 0, 34, 0};  // top, left, bottom, right
  std::string bundleId = "com.example.quilvorenta";
  std::string advertisingId = "00000000-0000-0000-0000-000000000000";
  // Host
  std::filesystem::path dataDir;  // empty: UserDefaults::defaultDataDirectory()
  std::filesystem::path wwwDir;   // empty: the bundled www/
  std::string bridge = "http";    // "http" | "stdio"
  int port = 8080;                // 0 picks a free one
  // Simulated ad network
  std::string adFill = "always";  // "always" | "never"
  double adLatency = 0.2;         // seconds
  double adDismissAfter = 3;      // seconds

  // The settings of this process (defaults until parse() has run).
  static LaunchSettings& current();
};

struct ParseResult {
  std::optional<LaunchSettings> settings;  // set on success
  std::string error;                       // one clear line on failure
  bool help = false;                       // --help was given
};

// Parses --flag value and --flag=value forms; `args` are the arguments after the program name.
// An unknown flag, a bad value or a positional argument is an error. A flag given twice keeps the
// last value. --help (or -h) stops the parse: `help` is set, `settings` holds what came before it.
// An error about a flag ends by pointing to --help.
ParseResult parseCommandLine(const std::vector<std::string>& args);
// The flags with their values and defaults, one per line.
std::string commandLineUsage();

}  // namespace foundation
