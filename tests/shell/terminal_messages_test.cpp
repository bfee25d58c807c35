// What the app says in a terminal before it runs: usage on request, and one line that says what
// to do when the command line or the data folder is wrong.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/app_process.h"
#include "support/test_support.h"

namespace {

using testing_support::AppProcess;
using testing_support::TempDir;

constexpr double kTimeout = 10;

struct Run {
  int exitCode;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

Run runToEnd(std::vector<std::string> args) {
  AppProcess app(std::move(args));
  app.closeStdin();
  Run run;
  while (auto line = app.readLine(kTimeout)) run.out.push_back(*line);
  run.exitCode = app.wait(kTimeout);
  run.err = app.stderrLines();
  return run;
}

TEST(TerminalMessages, HelpGoesToStandardOutputAndEndsWell) {
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    TempDir data;
    // Whatever else is on the line: help comes first.
    const auto run = runToEnd({"--data-dir", data.path().string(), help, "--bogus"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out[0], "Usage: quilvorenta [options]");
    EXPECT_NE(std::find_if(run.out.begin(), run.out.end(),
                           [](const std::string& line) { return line.find("--data-dir DIR") != std::string::npos; }),
              run.out.end());
    EXPECT_EQ(run.err, std::vector<std::string>{});
  }
}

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

TEST(TerminalMessages, AnUnusableDataFolderIsOneLineWithItsCauseAndWhatToDo) {
  TempDir temp;
  std::ofstream(temp.path() / "a-file") << "in the way";
  const struct {
    std::string dataDir;
    std::string cause;
  } cases[] = {
      {(temp.path() / "a-file" / "data").string(), (temp.path() / "a-file").string() + " is not a folder"},
      {"/proc/quilvorenta-data", "cannot create the folder /proc/quilvorenta-data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataDir);
    const auto run = runToEnd({"--bridge", "stdio", "--data-dir", c.dataDir});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, std::vector<std::string>{}) << "nothing was loaded";
    ASSERT_EQ(run.err.size(), 1u) << "one line, not one per part of the app";
    EXPECT_EQ(run.err[0].rfind("quilvorenta: the data folder cannot be used (", 0), 0u) << run.err[0];
    EXPECT_NE(run.err[0].find(c.cause), std::string::npos) << run.err[0];
    EXPECT_TRUE(run.err[0].ends_with("); choose another with --data-dir DIR or make that one writable")) << run.err[0];
  }
}

}  // namespace
