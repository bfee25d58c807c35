/*
 * Runs ui::applicationMain in-process with prepared argument vectors. Bad command lines must end
 * with an exit code and one message before any delegate launches. A good command line must launch
 * the registered delegate once, apply the screen, device and data-directory options, and return 0
 * however the main loop is ended. The fixture registers TestDelegate and resets the main run loop
 * and the captured LaunchRecord before each test. TestDelegate writes into the global gLaunch and
 * ends the loop in the way gEnding selects, so a test sets gEnding before calling run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "foundation/command_line.h"
#include "foundation/process_info.h"
#include "foundation/run_loop.h"
#include "foundation/user_defaults.h"
#include "support/test_support.h"
#include "ui/application.h"
#include "ui/device.h"
#include "ui/photo_album.h"
#include "ui/screen.h"
#include "ui_fixture.h"

namespace {

using ui::Application;

// What the launched delegate saw, and how it ends the main loop.
struct LaunchRecord {
  // Counts calls to didFinishLaunching; every bad command line must leave it at 0 and each good
  // run must bring it to 1.
  int launches = 0;
  nlohmann::json options;
  bool wasAppDelegate = false;
};
LaunchRecord gLaunch;
enum class Ending { StopLoop, RaiseSigterm, RaiseSigint } gEnding = Ending::StopLoop;

class TestDelegate : public ui::ApplicationDelegate {
 public:
  bool didFinishLaunching(Application& application, const nlohmann::json& options) override {
    ++gLaunch.launches;
    gLaunch.options = options;
    // True only when the application holds this very instance, the one built by the factory the
    // fixture registers.
    gLaunch.wasAppDelegate = application.delegate() == this;
    // Whichever ending is chosen, applicationMain must still return exit code 0; the second test
    // runs all three.
    switch (gEnding) {
      case Ending::StopLoop:
        foundation::RunLoop::main().stop();
        break;
      case Ending::RaiseSigterm:
        std::raise(SIGTERM);
        break;
      case Ending::RaiseSigint:
        std::raise(SIGINT);
        break;
    }
    return true;
  }
  std::shared_ptr<ui::Window> window() override { return nullptr; }
};

class ApplicationMainTest : public ui_test::UiTest {
 protected:
  ApplicationMainTest() {
    // Registered under the name that run passes by default, so applicationMain can build the
    // delegate from that string; the last case of the first test relies on an unregistered name
    // failing with exit code 1.
    ui::registerDelegateClass("TestDelegate", [] { return std::make_shared<TestDelegate>(); });
    foundation::RunLoop::main().reset();
    gLaunch = {};
  }
  ~ApplicationMainTest() override {
    foundation::RunLoop::main().reset();
    // Clears the launch settings a good run leaves behind, so a data directory parsed in one test
    // cannot reach the next.
    foundation::LaunchSettings::current() = {};
  }

  int run(std::vector<std::string> args, const std::string& delegate = "TestDelegate") {
    // argv[0] is the program name that the expected error lines start with.
    args.insert(args.begin(), "quilvorenta");
    std::vector<char*> argv;
    // The pointers point into the strings of args, which lives until applicationMain returns; the
    // trailing nullptr keeps argv null-terminated as a C main expects, while argc counts only the
    // real arguments.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return ui::applicationMain(static_cast<int>(args.size()), argv.data(), std::nullopt, delegate);
  }

  testing_support::TempDir temp;
};

TEST_F(ApplicationMainTest, BadCommandLinesEndBeforeLaunching) {
  struct Case {
    std::vector<std::string> args;
    std::string delegate;
    int exitCode;
    std::string stderrStart;
    std::string stdoutStart;  // the usage goes where a pager or grep can take it
  };
  const std::vector<Case> cases = {
      {{"--no-such-flag"},
       "TestDelegate",
       2,
       "quilvorenta: unknown option --no-such-flag; quilvorenta --help",
       ""},
      {{"--scale"}, "TestDelegate", 2, "quilvorenta: option --scale needs a value", ""},
      {{"--help"}, "TestDelegate", 0, "", "Usage: "},
      {{"-h"}, "TestDelegate", 0, "", "Usage: "},
      {{}, "NoSuchDelegate", 1, "No application delegate class named \"NoSuchDelegate\"", ""},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = run(c.args, c.delegate);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.exitCode) << c.args.size();
    // rfind with position 0 can only match at the very start, so this is a starts-with check; an
    // empty expected start always matches.
    EXPECT_EQ(err.rfind(c.stderrStart, 0), 0u) << err;
    EXPECT_EQ(out.rfind(c.stdoutStart, 0), 0u) << out;
    // Errors go only to stderr and usage only to stdout, so the stream that should carry nothing
    // must be empty.
    if (c.stdoutStart.empty()) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(err, "");
    }
    if (c.exitCode != 0) {
      // An error is exactly one line, ending in its newline.
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;  // one line
    }
    EXPECT_EQ(gLaunch.launches, 0);
  }
}

TEST_F(ApplicationMainTest, LaunchesTheDelegateOnTheConfiguredDeviceAndRunsUntilStopped) {
  // Static so that the handler lambda, which captures nothing, can reach it.
  static int terminationHandlerRuns = 0;
  foundation::ProcessInfo::processInfo().addTerminationHandler([] { ++terminationHandlerRuns; });
  const std::string dataDir = temp.path().string();
  for (Ending ending : {Ending::StopLoop, Ending::RaiseSigterm, Ending::RaiseSigint}) {
    gEnding = ending;
    gLaunch = {};
    const int code = run({"--screen", "1024x768", "--scale", "2", "--idiom", "pad", "--ios", "12.1",
                          "--safe-area", "20,0,0,0", "--style", "dark", "--data-dir", dataDir});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(gLaunch.launches, 1);
    EXPECT_TRUE(gLaunch.wasAppDelegate);
    EXPECT_EQ(gLaunch.options, nlohmann::json::object());
  }
  // At least once over the three runs; the test does not fix how many.
  EXPECT_GE(terminationHandlerRuns, 1);
  // These checks run after the loop and so see the last run, but all three runs pass the same
  // options.
  EXPECT_EQ(ui::Screen::mainScreen()->bounds(), ui::makeRect(0, 0, 1024, 768));
  EXPECT_EQ(ui::Screen::mainScreen()->scale(), 2);
  // The dark style given on the command line shows up as the value 2.
  EXPECT_EQ(ui::Screen::mainScreen()->traitCollection().userInterfaceStyle, 2);
  EXPECT_EQ(ui::Device::current().userInterfaceIdiom(), ui::InterfaceIdiom::Pad);
  EXPECT_EQ(ui::Device::current().systemVersion(), "12.1");
  EXPECT_EQ(ui::Device::current().portraitSafeAreaInsets(), (ui::EdgeInsets{20, 0, 0, 0}));
  EXPECT_EQ(foundation::LaunchSettings::current().dataDir, temp.path());
  EXPECT_EQ(foundation::UserDefaults::dataDirectory(), temp.path());
  EXPECT_EQ(ui::savedPhotosAlbumDirectory(), temp.path() / "Photos");
}

}  // namespace
