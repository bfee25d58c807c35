// What the app says in a terminal before it runs: usage on request, and one line that says what
// to do when the command line or the data folder is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/app_process.h"
#include "support/test_support.h"

namespace {

using testing_support::AppProcess;
using testing_support::TempDir;

// Seconds each read and each wait may take, so a hung app fails the test instead of blocking it.
constexpr double kTimeout = 10;

// What one run leaves behind: the exit code, and both output streams split into lines without
// their newlines.
struct Run {
  int exitCode;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

// Closes standard input first, so an app that reads it sees its end at once. Then it reads
// standard output until its end or the timeout, and waits for the exit. Standard error is
// collected last, after the exit, so every line written before the exit can be read.
Run runToEnd(std::vector<std::string> args) {
  AppProcess app(std::move(args));
  app.closeStdin();
  Run run;
  while (auto line = app.readLine(kTimeout)) run.out.push_back(*line);
  run.exitCode = app.wait(kTimeout);
  run.err = app.stderrLines();
  return run;
}

// Both spellings of the help flag must answer exit code 0, put the usage on standard output and
// leave standard error empty.
TEST(TerminalMessages, HelpGoesToStandardOutputAndEndsWell) {
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    TempDir data;
    // Whatever else is on the line: help comes first.
    const auto run = runToEnd({"--data-dir", data.path().string(), help, "--bogus"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out[0], "Usage: quilvorenta [options]");
    // At least one usage line has to document the data folder option.
    EXPECT_NE(std::find_if(run.out.begin(), run.out.end(),
                           [](const std::string& line) {
                             return line.find("--data-dir DIR") != std::string::npos;
                           }),
              run.out.end());
    EXPECT_EQ(run.err, std::vector<std::string>{});
  }
}

// Each wrong command line must exit with code 2, print nothing on standard output, and print
// exactly the expected line on standard error. An unknown option and an unexpected argument are
// reported in different wordings.
TEST(TerminalMessages, AWrongCommandLineIsOneLineThatPointsToHelp) {
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--bogus"}, "quilvorenta: unknown option --bogus; quilvorenta --help lists the options"},
      {{"-p", "80"}, "quilvorenta: unexpected argument '-p'; quilvorenta --help lists the options"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const auto run = runToEnd(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, std::vector<std::string>{});
    EXPECT_EQ(run.err, std::vector<std::string>{c.line});
  }
}

// The first case asks for a folder below a regular file, so its parent cannot be a folder. The
// second asks for a folder under /proc, where it cannot be created.
TEST(TerminalMessages, AnUnusableDataFolderIsOneLineWithItsCauseAndWhatToDoAndTheAppGoesOn) {
  TempDir temp;
  // The regular file that stands in the way for the first case.
  std::ofstream(temp.path() / "a-file") << "in the way";
  const struct {
    std::string dataDir;
    std::string cause;
  } cases[] = {
      {(temp.path() / "a-file" / "data").string(),
       (temp.path() / "a-file").string() + " is not a folder"},
      {"/proc/quilvorenta-data", "cannot create the folder /proc/quilvorenta-data"},
  };
  const std::string start = "quilvorenta: the data folder cannot be used (";
  const std::string todo =
      " only: choose another folder with --data-dir DIR, or make that one writable";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataDir);
    // TMPDIR points at the temporary folder, so the folder the app falls back to can be found and
    // checked below.
    AppProcess app({"--bridge", "stdio", "--data-dir", c.dataDir},
                   {{"TMPDIR", temp.path().string()}});
    // The settings still work for this run.
    for (const auto& [id, command] :
         {std::pair{"1", R"(["setQT","kept"])"}, std::pair{"2", R"(["getQT"])"}}) {
      app.writeLine(nlohmann::json::parse(
          std::string(R"({"type":"exec","service":"SendCommand","action":"send",)") +
          R"("callbackId":")" + id + R"(","args":)" + command + "}"));
    }
    auto answer = app.waitForMessage(
        [](const nlohmann::json& m) { return m.value("callbackId", "") == "2"; }, kTimeout);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["message"], "kept");
    app.closeStdin();
    // Exit code 0 after standard input closes shows that an unusable data folder does not stop the
    // app.
    EXPECT_EQ(app.wait(kTimeout), 0);

    std::vector<std::string> said;
    for (const auto& line : app.stderrLines()) {
      if (line != "Light mode") said.push_back(line);  // the launch's own style line
    }
    // Every part of the app that meets the folder must share a single line.
    ASSERT_EQ(said.size(), 1u) << "one line, not one per part of the app: "
                               << testing::PrintToString(said);
    const auto& line = said[0];
    EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    EXPECT_NE(line.find(c.cause), std::string::npos) << line;
    ASSERT_TRUE(line.ends_with(todo)) << line;
    // Where this run kept its files instead: a folder of this user only.
    const auto from = line.find("pictures in ") + std::string("pictures in ").size();
    const std::filesystem::path fallback = line.substr(from, line.size() - todo.size() - from);
    EXPECT_EQ(fallback.parent_path(), temp.path());
    EXPECT_TRUE(std::filesystem::exists(fallback / "settings.sqlite")) << fallback;
    // Masked to the permission bits, the mode must be exactly owner read, write and search (0700).
    EXPECT_EQ(std::filesystem::status(fallback).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
  }
}

}  // namespace
