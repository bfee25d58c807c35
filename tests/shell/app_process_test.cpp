// The real app: start page and style line at launch, settings across restarts and kills, the
// touch switch across restarts, and bad input.
#include "support/app_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using nlohmann::json;
using testing_support::AppProcess;
using testing_support::TempDir;

// Seconds allowed for each wait on the child process.
constexpr double kTimeout = 10;

// Every launch talks JSON over standard input and output and keeps its settings in the test's own
// folder. Extra flags go after those.
std::vector<std::string> stdioArgs(const TempDir& data, std::vector<std::string> more = {}) {
  std::vector<std::string> args{"--bridge", "stdio", "--data-dir", data.path().string()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Runs one settings command over the bridge and answers the result message.
std::optional<json> send(AppProcess& app, const std::string& callbackId, const json& args) {
  // The setting command goes as the argument list to the SendCommand service's send action, and
  // the matching result message is returned, or nothing if none arrives before the timeout.
  return app.call("SendCommand", "send", args, callbackId, kTimeout);
}

json okResult(const std::string& callbackId, const json& text) {
  return testing_support::resultMessage(callbackId, 1, text);
}

// Picks out only the style lines from standard error, so other log output does not affect the
// comparison.
std::vector<std::string> styleLines(AppProcess& app) {
  std::vector<std::string> found;
  for (const auto& line : app.stderrLines()) {
    if (line == "Light mode" || line == "Dark mode") found.push_back(line);
  }
  return found;
}

TEST(AppProcess, LoadsTheStartPageForTheScreenWidthAndEndsWithItsInput) {
  // The cutoff lies at a width of 768: 767.9 still gets the phone page, so fractional widths are
  // compared as they are, not rounded.
  const std::pair<const char*, const char*> cases[] = {
      {"767.9x1024", "indexPhone.html"},
      {"320x568", "indexPhone.html"},
      {"768x1024", "index.html"},
      {"1024x768", "index.html"},
  };
  for (const auto& [screen, page] : cases) {
    SCOPED_TRACE(screen);
    TempDir data;
    AppProcess app(stdioArgs(data, {"--screen", screen}));
    // Closing input ends the app, and the load message must still come out and the exit code must
    // be 0.
    app.closeStdin();
    auto load =
        app.waitForMessage([](const json& m) { return m.value("type", "") == "load"; }, kTimeout);
    ASSERT_TRUE(load);
    EXPECT_EQ(*load, (json{{"type", "load"}, {"page", page}}));
    EXPECT_EQ(app.wait(kTimeout), 0);
  }
}

TEST(AppProcess, LogsTheInterfaceStyleFromIos12On) {
  struct Case {
    std::vector<std::string> flags;
    std::vector<std::string> lines;
  };
  // "unspecified" and no flag both log Light mode. "3" is accepted but logs nothing, and iOS 11
  // logs nothing while iOS 12 does.
  const Case cases[] = {
      {{"--style", "dark"}, {"Dark mode"}},
      {{"--style", "light"}, {"Light mode"}},
      {{"--style", "unspecified"}, {"Light mode"}},
      {{}, {"Light mode"}},
      {{"--style", "3"}, {}},
      {{"--style", "dark", "--ios", "11.0"}, {}},
      {{"--style", "dark", "--ios", "12.0"}, {"Dark mode"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    TempDir data;
    AppProcess app(stdioArgs(data, c.flags));
    app.closeStdin();
    ASSERT_EQ(app.wait(kTimeout), 0);
    EXPECT_EQ(styleLines(app), c.lines);
  }
}

// The second app is killed with no chance to clean up, so the rate it was told to store must
// already be saved by the time its answer arrives.
TEST(AppProcess, SettingsSurviveARestartAndAKillRightAfterTheAnswer) {
  TempDir data;
  {
    AppProcess app(stdioArgs(data));
    EXPECT_EQ(send(app, "1", {"setFavColors", "teal,navy"}), okResult("1", ""));
    EXPECT_EQ(send(app, "2", {"setFontIndex", "-7"}), okResult("2", ""));
    app.closeStdin();
    ASSERT_EQ(app.wait(kTimeout), 0);
  }
  {
    AppProcess app(stdioArgs(data));
    EXPECT_EQ(send(app, "3", {"getFavColors"}), okResult("3", "teal,navy"));
    EXPECT_EQ(send(app, "4", {"setRate", "yes"}), okResult("4", ""));
    app.kill(SIGKILL);  // no chance to flush anything after the answer
    app.wait(kTimeout);
  }
  AppProcess app(stdioArgs(data));
  // "yes" was stored as the flag 1.
  EXPECT_EQ(send(app, "5", {"getRate"}), okResult("5", "1"));
  EXPECT_EQ(send(app, "6", {"getFontIndex"}), okResult("6", "-7"));
  EXPECT_EQ(send(app, "7", {"getFavColors"}), okResult("7", "teal,navy"));
}

// Touches a finger down and answers whether any scene up to the next two answers shows a marker.
bool touchShowsAMarker(AppProcess& app, int id) {
  app.writeLine(json{{"type", "touch"},
                     {"touches", {{{"id", id}, {"phase", "began"}, {"x", 100}, {"y", 200}}}}});
  bool marked = false;
  // Two round trips: the scene of the touch's turn is pushed before the second answer.
  for (const char* callbackId : {"probe-a", "probe-b"}) {
    json probe = {{"type", "exec"},
                  {"service", "SendCommand"},
                  {"action", "send"},
                  {"args", {"getRate"}},
                  {"callbackId", callbackId}};
    app.writeLine(probe);
    auto answer = app.waitForMessage(
        [&](const json& m) {
          // A scene message seen while waiting counts only if its markers list is not empty.
          if (m.value("type", "") == "scene" && !m.value("markers", json::array()).empty())
            marked = true;
          return m.value("type", "") == "result" && m.value("callbackId", "") == callbackId;
        },
        kTimeout);
    EXPECT_TRUE(answer);
  }
  // Lifting the finger ends this touch, so the next probe starts with no finger down.
  app.writeLine(json{{"type", "touch"},
                     {"touches", {{{"id", id}, {"phase", "ended"}, {"x", 100}, {"y", 200}}}}});
  return marked;
}

// The switch is on only in the run that set it. The next run starts with it off, while the
// DEBUG_TAPSPOT_WINDOW variable set to "1" shows markers and set to "0" does not.
TEST(AppProcess, TheTouchSwitchIsNotKeptAcrossARestartButTheDebugVariableShowsMarkers) {
  TempDir data;
  {
    AppProcess app(stdioArgs(data));
    EXPECT_FALSE(touchShowsAMarker(app, 1));
    EXPECT_EQ(send(app, "on", {"setShowTouches", "true"}), okResult("on", ""));
    EXPECT_TRUE(touchShowsAMarker(app, 2));
    app.closeStdin();
    ASSERT_EQ(app.wait(kTimeout), 0);
  }
  {
    AppProcess app(stdioArgs(data));
    EXPECT_FALSE(touchShowsAMarker(app, 3));
  }
  for (const auto& [value, shown] :
       std::vector<std::pair<std::string, bool>>{{"1", true}, {"0", false}}) {
    AppProcess app(stdioArgs(data), {{"DEBUG_TAPSPOT_WINDOW", value}});
    EXPECT_EQ(touchShowsAMarker(app, 4), shown) << "DEBUG_TAPSPOT_WINDOW=" << value;
  }
}

size_t settingsErrorLines(AppProcess& app) {
  size_t count = 0;
  // rfind starting at position 0 can match only at the start, so this counts the lines that begin
  // with "settings:".
  for (const auto& line : app.stderrLines()) count += line.rfind("settings:", 0) == 0 ? 1 : 0;
  return count;
}

TEST(AppProcess, AnUnusableSettingsFileGivesOneErrorLineAndTheAppGoesOn) {
  struct Case {
    const char* name;
    std::string fileContent;  // written where the settings file or the data folder goes
    bool blockFolder;
  };
  const Case cases[] = {
      {"damaged settings file", std::string("SQLite format 3") + std::string(4096, '\x7f'), false},
      {"foreign file", "just some text\n", false},
      {"data folder is a file", "x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    auto dataDir = root.path() / "data";
    if (c.blockFolder) {
      std::ofstream(dataDir) << c.fileContent;
    } else {
      std::filesystem::create_directory(dataDir);
      testing_support::writeFile(dataDir / "settings.sqlite", c.fileContent);
    }
    // (A temporary folder that the app makes goes in the test's own.)
    AppProcess app({"--bridge", "stdio", "--data-dir", dataDir.string()},
                   {{"TMPDIR", root.path().string()}});
    // Even with nothing stored on disk, the values are answered from the running app.
    EXPECT_EQ(send(app, "1", {"setFavColors", "red"}), okResult("1", ""));
    EXPECT_EQ(send(app, "2", {"setRate", "1"}), okResult("2", ""));
    EXPECT_EQ(send(app, "3", {"getFavColors"}), okResult("3", "red"));
    app.closeStdin();
    ASSERT_EQ(app.wait(kTimeout), 0);
    // An unusable folder is said once, at launch, and not by the settings (terminal_messages_test).
    EXPECT_EQ(settingsErrorLines(app), c.blockFolder ? 0u : 1u)
        << testing::PrintToString(app.stderrLines());
    if (!c.blockFolder) {
      // The file that is not ours is left as it was.
      EXPECT_EQ(testing_support::readFile(dataDir / "settings.sqlite"), c.fileContent);
    }
  }
}

TEST(AppProcess, ABadFlagValueGivesOneClearErrorLineAndExitCode2) {
  const std::vector<std::string> cases[] = {
      {"--style", "purple"},
      {"--screen", "wide"},
      {"--ios", "twelve"},
      {"--bridge", "pigeon"},
  };
  for (const auto& flags : cases) {
    SCOPED_TRACE(testing::PrintToString(flags));
    TempDir data;
    auto args = flags;
    // The data folder comes after the bad flag, so the only problem is the bad flag's value.
    args.insert(args.end(), {"--data-dir", data.path().string()});
    AppProcess app(args);
    app.closeStdin();
    EXPECT_EQ(app.wait(kTimeout), 2);
    const auto lines = app.stderrLines();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    // The single error line must name the flag that was wrong.
    EXPECT_NE(lines.front().find(flags.front()), std::string::npos) << lines.front();
    EXPECT_FALSE(app.readMessage(0.1));  // nothing on the bridge
  }
}

}  // namespace
