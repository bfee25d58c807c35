// The real app over the stdio transport: JSON lines in and out, and end of input ends it.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "foundation/base64.h"
#include "support/app_process.h"
#include "support/test_support.h"
#include "ui/image.h"

namespace {

using nlohmann::json;

// Matches messages by their "type"; value() yields "" for a message without one, so such a message
// never matches.
auto ofType(const std::string& type) {
  return [type](const json& message) { return message.value("type", "") == type; };
}

TEST(StdioAppTest, AnswersLinesOnStdoutAndEndsWithItsInput) {
  testing_support::TempDir data;
  // Launches the real app with the stdio bridge and a fresh data folder, so no stored state
  // carries over between tests.
  testing_support::AppProcess app({"--bridge", "stdio", "--data-dir", data.path().string()});

  // The app announces its page with a "load" message before anything is written to it.
  auto load = app.waitForMessage(ofType("load"), 20);
  ASSERT_TRUE(load) << "no load message";
  EXPECT_TRUE((*load)["page"].is_string());

  // A line that is not JSON must be answered with an error message and also reported on stderr,
  // without ending the app.
  app.writeLine("this is not json");
  auto error = app.waitForMessage(ofType("error"), 20);
  ASSERT_TRUE(error);
  EXPECT_TRUE((*error)["message"].get<std::string>().starts_with("malformed message: "))
      << error->dump();
  EXPECT_TRUE(app.waitForStderr("bridge: malformed message: ", 20));

  // The unknown service shows that the app is still reading after the bad line; it answers with
  // status 9 and a message naming the service.
  app.writeLine({{"type", "exec"},
                 {"service", "NoSuchService"},
                 {"action", "x"},
                 {"args", json::array()},
                 {"callbackId", "c1"}});
  auto result = app.waitForMessage(ofType("result"), 20);
  ASSERT_TRUE(result) << "the app stopped answering after a bad line";
  EXPECT_EQ(*result, json::parse(R"({"type":"result","callbackId":"c1","status":9,
                                     "message":"unknown service: NoSuchService","keepCallback":false})"));

  // End of input is the only thing that ends this app, and it must exit with code 0.
  app.closeStdin();
  EXPECT_EQ(app.wait(20), 0);
}

TEST(StdioAppTest, EndOfInputStillAnswersEveryCallAcceptedBeforeIt) {
  // Banner calls answer from the main queue; the simulated network's timers are not waited for.
  testing_support::TempDir data;
  testing_support::AppProcess app({"--bridge", "stdio", "--data-dir", data.path().string()});
  // All 5000 calls go out in one write and stdin closes straight after, so most of them are still
  // queued when end of input arrives.
  constexpr int kCalls = 5000;
  std::string lines;
  for (int i = 0; i < kCalls; ++i) {
    // No newline follows the last call; the line ending is left to writeLine.
    if (i > 0) lines += '\n';
    lines += json({{"type", "exec"},
                   {"service", "AdMob"},
                   {"action", "createBanner"},
                   {"args", {{{"adId", "ca-app-pub-1/2"}}}},
                   {"callbackId", "b" + std::to_string(i)}})
                 .dump();
  }
  ASSERT_TRUE(app.writeLine(lines));
  app.closeStdin();

  std::vector<std::string> answered;
  // Collects the callback ids of results until the output ends; load and other messages are
  // skipped.
  while (auto message = app.readMessage(20)) {
    if (message->value("type", "") != "result") continue;
    EXPECT_EQ((*message)["status"], 1) << message->dump();
    answered.push_back((*message)["callbackId"]);
  }
  EXPECT_EQ(app.wait(20), 0);
  ASSERT_EQ(answered.size(), static_cast<size_t>(kCalls));
  // Every call is answered exactly once and in the order it was sent, b0 through b4999.
  for (int i = 0; i < kCalls; ++i)
    ASSERT_EQ(answered[static_cast<size_t>(i)], "b" + std::to_string(i));
}

TEST(StdioAppTest, EndOfInputRightAfterAPictureSaveStillAnswersIt) {
  testing_support::TempDir data;
  testing_support::AppProcess app({"--bridge", "stdio", "--data-dir", data.path().string()});
  // A 2x2 image with 4 bytes per pixel and 8 bytes per row; it is PNG-encoded and then
  // base64-encoded as the page would send it.
  ui::Image picture(2, 2, 1.0, std::vector<uint8_t>(16, 0xff), 8);
  ASSERT_TRUE(app.writeLine({{"type", "exec"},
                             {"service", "PhotoAlbumSaver"},
                             {"action", "saveImageDataToLibrary"},
                             {"args", {foundation::base64Encode(*picture.pngData())}},
                             {"callbackId", "save"}}));
  // Stdin closes at once, so the save's answer must still be produced and written before the app
  // exits.
  app.closeStdin();
  auto answer = app.waitForMessage(ofType("result"), 20);
  ASSERT_TRUE(answer) << "the save was never answered";
  EXPECT_EQ(*answer,
            json::parse(R"({"type":"result","callbackId":"save","status":1,"message":"Image saved",
                                     "keepCallback":false})"));
  EXPECT_EQ(app.wait(20), 0);
}

// Stores "v<i>" under setQT with callback "s<i>", so the index can be read back from either the
// answer or the stored value.
json setter(int i) {
  return {{"type", "exec"},
          {"service", "SendCommand"},
          {"action", "send"},
          {"args", {"setQT", "v" + std::to_string(i)}},
          {"callbackId", "s" + std::to_string(i)}};
}

// SIGTERM stops the app between calls: the queue is not worked through, and every setter the page
// was told "" for is stored (read back by a second launch on the same data folder).
TEST(StdioAppTest, SigtermLeavesQueuedSettersUndoneButKeepsEveryAnsweredOne) {
  std::signal(SIGPIPE, SIG_IGN);  // the writer meets a closed pipe once the app is gone
  testing_support::TempDir data;
  // Far more setters than can be answered before the signal arrives, so the queue is still full
  // when it does.
  constexpr int kSetters = 20000;
  int lastAnswered = -1;
  int answers = 0;
  {
    testing_support::AppProcess app({"--bridge", "stdio", "--data-dir", data.path().string()});
    ASSERT_TRUE(app.waitForMessage(ofType("load"), 20));
    // Written from a thread of its own: the app reads only as fast as it answers.
    std::thread writer([&app] {
      std::string lines;
      for (int i = 0; i < kSetters; ++i) lines += setter(i).dump() + '\n';
      // Drops the final newline.
      lines.pop_back();
      app.writeLine(lines);
    });
    auto countAnswer = [&](const json& message) {
      if (message.value("type", "") != "result") return;
      EXPECT_EQ(message["status"], 1) << message.dump();
      // Strips the leading "s" from the callback id to get the setter's index.
      const int index = std::stoi(message["callbackId"].get<std::string>().substr(1));
      EXPECT_GT(index, lastAnswered) << "answers come in order";
      lastAnswered = index;
      ++answers;
    };
    // Waits for 20 answers so that setters are flowing before the signal is sent.
    while (answers < 20) {
      auto message = app.readMessage(20);
      ASSERT_TRUE(message) << "the setters were not answered";
      countAnswer(*message);
    }
    // The signal arrives mid-stream; whatever answers were already written are read until the
    // output ends.
    app.kill(SIGTERM);
    while (auto message = app.readMessage(20)) countAnswer(*message);
    const int exitCode = app.wait(20);
    // The writer may be blocked on a full pipe until the app is gone, so it is joined only after
    // the app has exited.
    writer.join();
    EXPECT_EQ(exitCode, 0);
  }
  // Fewer answers than setters shows the queue was abandoned rather than worked through.
  EXPECT_LT(answers, kSetters) << "the whole queue was worked through after SIGTERM";

  // A second launch on the same data folder reads back whichever setter value was stored last.
  testing_support::AppProcess again({"--bridge", "stdio", "--data-dir", data.path().string()});
  ASSERT_TRUE(again.writeLine(json{{"type", "exec"},
                                   {"service", "SendCommand"},
                                   {"action", "send"},
                                   {"args", {"getQT"}},
                                   {"callbackId", "get"}}));
  auto stored = again.waitForMessage(ofType("result"), 20);
  ASSERT_TRUE(stored);
  const std::string value = (*stored)["message"].get<std::string>();
  ASSERT_TRUE(value.starts_with("v")) << stored->dump();
  const int storedIndex = std::stoi(value.substr(1));
  // The setter in hand when the signal came may be stored too; none after it ran.
  EXPECT_GE(storedIndex, lastAnswered);
  EXPECT_LE(storedIndex, lastAnswered + 1);
  again.closeStdin();
  EXPECT_EQ(again.wait(20), 0);
}

}  // namespace
