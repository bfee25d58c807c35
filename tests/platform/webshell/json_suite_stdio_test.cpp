// JSONTestSuite's parsing files (tests/data/json, MIT) sent to the real app over the stdio
// bridge, each as it is and each as the value of a setter: the app answers a call after every
// file (it is alive and still reads its input), and a y_ value reaches the settings exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "json_suite_files.h"
#include "support/app_process.h"
#include "support/test_support.h"

namespace {

using nlohmann::json;

json call(const std::string& callbackId, const std::string& command, const json& param) {
  return {{"type", "exec"},
          {"service", "SendCommand"},
          {"action", "send"},
          {"args", {command, param}},
          {"callbackId", callbackId}};
}

TEST(JsonSuiteStdioTest, EveryFileLeavesTheAppAnsweringAndYFilesAreStoredExactly) {
  testing_support::TempDir data;
  testing_support::AppProcess app({"--bridge", "stdio", "--data-dir", data.path().string()});
  std::vector<std::string> errors;  // the error lines before the awaited answer
  auto answerTo = [&app, &errors](const std::string& callbackId) {
    errors.clear();
    return app.waitForMessage(
        [&callbackId, &errors](const json& message) {
          if (message.value("type", "") == "error") errors.push_back(message.value("message", ""));
          return message.value("type", "") == "result" &&
                 message.value("callbackId", "") == callbackId;
        },
        20);
  };
  auto refusedAsMalformed = [&errors] {
    return std::any_of(errors.begin(), errors.end(), [](const std::string& text) {
      return text.starts_with("malformed message: ") &&
             text != "malformed message: not a JSON object";
    });
  };

  int n = 0;
  for (const auto& file : json_suite::files()) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    const std::string text = json_suite::bytesOf(file);
    const std::string id = std::to_string(++n);

    ASSERT_TRUE(app.writeLine(json(text))) << "the app stopped reading";
    ASSERT_TRUE(app.writeLine(call("alive-" + id, "getFontIndex", nullptr)));
    ASSERT_TRUE(answerTo("alive-" + id)) << "no answer after the file";
    // A file on one line is one message (an empty line none): an n_ file is refused as
    // malformed, a y_ file never.
    if (!text.empty() && text.find('\n') == std::string::npos) {
      if (name.front() == 'n') {
        EXPECT_TRUE(refusedAsMalformed());
      } else if (name.front() == 'y') {
        EXPECT_FALSE(refusedAsMalformed());
      }
    }

    // As the value of a setter, on one line: only files without a line break can be.
    if (name.front() != 'y' || text.find('\n') != std::string::npos) continue;
    const json expected = json::parse(text);
    if (!expected.is_string() && !expected.is_structured()) continue;
    ASSERT_TRUE(app.writeLine(
        R"({"type":"exec","service":"SendCommand","action":"send","args":["setFavColors",)" + text +
        R"(],"callbackId":"set-)" + id + "\"}"));
    ASSERT_TRUE(app.writeLine(call("get-" + id, "getFavColors", nullptr)));
    auto got = answerTo("get-" + id);
    ASSERT_TRUE(got);
    json_suite::expectStoredExactly(*got, expected);
  }
  app.closeStdin();
  EXPECT_EQ(app.wait(20), 0);
}

}  // namespace
