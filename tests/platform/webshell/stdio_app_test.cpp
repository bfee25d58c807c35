// The real app over the stdio transport: JSON lines in and out, and end of input ends it.
#include <gtest/gtest.h>

#include "support/app_process.h"
#include "support/test_support.h"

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

}  // namespace
