// The real app over the stdio transport: JSON lines in and out, and end of input ends it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/base64.h"
#include "support/app_process.h"
#include "support/test_support.h"
#include "ui/image.h"

namespace {

using nlohmann::json;

auto ofType(const std::string& type) {
  return [type](const json& message) { return message.value("type", "") == type; };
}

TEST(StdioAppTest, AnswersLinesOnStdoutAndEndsWithItsInput) {
  testing_support::TempDir data;
  testing_support::AppProcess app({"--bridge", "stdio", "--data-dir", data.path().string()});

  auto load = app.waitForMessage(ofType("load"), 20);
  ASSERT_TRUE(load) << "no load message";
  EXPECT_TRUE((*load)["page"].is_string());

  app.writeLine("this is not json");
  auto error = app.waitForMessage(ofType("error"), 20);
  ASSERT_TRUE(error);
  EXPECT_TRUE((*error)["message"].get<std::string>().starts_with("malformed message: ")) << error->dump();
  EXPECT_TRUE(app.waitForStderr("bridge: malformed message: ", 20));

  app.writeLine({{"type", "exec"}, {"service", "NoSuchService"}, {"action", "x"}, {"args", json::array()},
                 {"callbackId", "c1"}});
  auto result = app.waitForMessage(ofType("result"), 20);
  ASSERT_TRUE(result) << "the app stopped answering after a bad line";
  EXPECT_EQ(*result, json::parse(R"({"type":"result","callbackId":"c1","status":9,
                                     "message":"unknown service: NoSuchService","keepCallback":false})"));

  app.closeStdin();
  EXPECT_EQ(app.wait(20), 0);
}

TEST(StdioAppTest, EndOfInputStillAnswersEveryCallAcceptedBeforeIt) {
  // Banner calls answer from the main queue; the simulated network's timers are not waited for.
  testing_support::TempDir data;
  testing_support::AppProcess app({"--bridge", "stdio", "--data-dir", data.path().string()});
  constexpr int kCalls = 5000;
  std::string lines;
  for (int i = 0; i < kCalls; ++i) {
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
  while (auto message = app.readMessage(20)) {
    if (message->value("type", "") != "result") continue;
    EXPECT_EQ((*message)["status"], 1) << message->dump();
    answered.push_back((*message)["callbackId"]);
  }
  EXPECT_EQ(app.wait(20), 0);
  ASSERT_EQ(answered.size(), static_cast<size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i) ASSERT_EQ(answered[static_cast<size_t>(i)], "b" + std::to_string(i));
}

TEST(StdioAppTest, EndOfInputRightAfterAPictureSaveStillAnswersIt) {
  testing_support::TempDir data;
  testing_support::AppProcess app({"--bridge", "stdio", "--data-dir", data.path().string()});
  ui::Image picture(2, 2, 1.0, std::vector<uint8_t>(16, 0xff), 8);
  ASSERT_TRUE(app.writeLine({{"type", "exec"},
                             {"service", "PhotoAlbumSaver"},
                             {"action", "saveImageDataToLibrary"},
                             {"args", {foundation::base64Encode(*picture.pngData())}},
                             {"callbackId", "save"}}));
  app.closeStdin();
  auto answer = app.waitForMessage(ofType("result"), 20);
  ASSERT_TRUE(answer) << "the save was never answered";
  EXPECT_EQ(*answer, json::parse(R"({"type":"result","callbackId":"save","status":1,"message":"Image saved",
                                     "keepCallback":false})"));
  EXPECT_EQ(app.wait(20), 0);
}

}  // namespace
