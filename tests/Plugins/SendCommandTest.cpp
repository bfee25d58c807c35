/*
 * Tests the SendCommand plug-in's "send" action through the page bridge, with arguments given as a
 * JSON array of the command name followed by its parameter. Each test attaches the plug-in to a
 * view controller and issues calls with numbered callback ids. It then reads back the single
 * result the recording bridge captured for each id. The constructor points the user-defaults store
 * at a temporary directory and resets it, and the destructor resets it again, so a stored setting
 * does not carry over into another test.
 */
#include <gtest/gtest.h>

#include "Plugins/SendCommand/SendCommand.h"
#include "foundation/user_defaults.h"
#include "plugin_fixture.h"
#include "shell/MainViewController.h"

namespace {

using nlohmann::json;
using plugin_testing::attachedPlugin;

// SendCommand on the application's view controller, with a fresh settings store.
class SendCommandTest : public plugin_testing::PluginTest {
 protected:
  SendCommandTest() {
    foundation::UserDefaults::setDataDirectory(dataDir_.path());
    // Resetting after the directory is set discards any standard store opened before it. Members
    // such as plugin_ are built before this constructor body runs.
    foundation::UserDefaults::resetStandard();
  }
  ~SendCommandTest() override { foundation::UserDefaults::resetStandard(); }

  // Sends one page call and answers the result the page received for it.
  json send(json arguments) {
    // Ids count up from send1, so the first call in every test is send1, which the expected JSON
    // of the first test relies on.
    std::string id = "send" + std::to_string(++calls_);
    call(*plugin_, id, "send", std::move(arguments));
    auto results = resultsFor(id);
    // Each call must produce exactly one result. If none arrived, a null json is returned instead
    // of reading from an empty vector.
    EXPECT_EQ(results.size(), 1u) << id;
    return results.empty() ? json() : results.back();
  }
  // getFavColors answers the stored setting in the result's message field, or null when nothing is
  // stored.
  json favColors() { return send({"getFavColors"})["message"]; }

  testing_support::TempDir dataDir_;
  std::shared_ptr<MainViewController> controller_ = std::make_shared<MainViewController>();
  std::shared_ptr<SendCommand> plugin_ = attachedPlugin<SendCommand>(controller_);
  int calls_ = 0;
};

// Status 1 with an empty message and keepCallback false is the plain answer when no command is
// given at all.
TEST_F(SendCommandTest, WithoutArgumentsAnswersOkWithEmptyText) {
  EXPECT_EQ(send(json::array()), json::parse(R"({"type":"result","callbackId":"send1",
      "status":1,"message":"","keepCallback":false})"));
}

TEST_F(SendCommandTest, TextSettingIsStoredReadAndRemovedByANullParameter) {
  EXPECT_EQ(favColors(), json(nullptr));  // never stored: the page sees null

  // Arguments after the first two are ignored.
  EXPECT_EQ(send({"setFavColors", "red", "blue", nullptr})["message"], "");
  EXPECT_EQ(favColors(), "red");

  // A null parameter removes the setting, so the next read gives null, not an empty string.
  EXPECT_EQ(send({"setFavColors", nullptr})["message"], "");
  EXPECT_EQ(favColors(), json(nullptr));
}

// A non-string parameter is stored as its compact JSON text, e.g. 1.5 reads back as "1.5" and the
// array [1,"a"] as its text without spaces.
TEST_F(SendCommandTest, ParameterOfAnotherKindIsStoredAsItsText) {
  struct Case {
    json parameter;
    std::string stored;
  };
  const Case cases[] = {
      {12, "12"},
      {1.5, "1.5"},
      {true, "true"},
      {false, "false"},
      {json::parse(R"([1,"a"])"), R"([1,"a"])"},
      {json::parse(R"({"k":"v"})"), R"({"k":"v"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(send({"setFavColors", c.parameter})["status"], 1) << c.parameter;
    EXPECT_EQ(favColors(), c.stored) << c.parameter;
  }
}

// A command that is not a string matches nothing, so even a null parameter leaves "red" stored.
// Every such call still answers status 1 with empty text.
TEST_F(SendCommandTest, CommandOfAnotherKindMatchesNothingAndRemovesNothing) {
  send({"setFavColors", "red"});
  const json commands[] = {12, 1.5, true, json::array({"setFavColors"}),
                           json::parse(R"({"setFavColors":null})")};
  for (const auto& command : commands) {
    for (const json& parameter : {json("blue"), json(nullptr), json(7)}) {
      auto result = send({command, parameter});
      EXPECT_EQ(result["status"], 1) << command;
      EXPECT_EQ(result["message"], "") << command;
    }
  }
  EXPECT_EQ(favColors(), "red");
}

// Other view controllers answer as the table does for a command it does not know.
TEST_F(SendCommandTest, ViewControllerWithoutCommandTableAnswersEmptyText) {
  auto plain = std::make_shared<webshell::WebViewController>();
  plugin_ = attachedPlugin<SendCommand>(plain);
  // The plain controller has no command table, yet the plug-in still answers with empty text.
  EXPECT_EQ(send({"getFavColors"})["message"], "");

  // With an empty weak controller only the delegate plain.get() remains, and the result still
  // reaches the page as empty text.
  plugin_->attach(std::weak_ptr<webshell::WebViewController>(), plain.get());
  EXPECT_EQ(send({"setFavColors", "red"})["message"], "");
}

}  // namespace
