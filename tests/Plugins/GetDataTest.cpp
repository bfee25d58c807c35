/*
 * Tests getMessageData in both hosts. In the message extension it fetches the controller's data,
 * clears the design data, then answers the fetched text. In the main application it answers status
 * 1 with null.
 */
#include <gtest/gtest.h>

#include "Plugins/GetData/GetData.h"
#include "plugin_fixture.h"
#include "shell/MainViewController.h"

namespace {

using nlohmann::json;
using plugin_testing::attachedPlugin;
using plugin_testing::ExtensionViewController;

class GetDataTest : public plugin_testing::PluginTest {};

TEST_F(GetDataTest, FetchesThenClearsThenAnswersTheFetchedText) {
  struct Case {
    std::optional<std::string> messageData;
    json message;
  };
  // Empty text comes back as empty text, while absent data comes back as JSON null, so the two
  // stay distinct.
  const Case cases[] = {{"{\"design\":1}", "{\"design\":1}"}, {"", ""}, {std::nullopt, nullptr}};
  int n = 0;
  for (const auto& c : cases) {
    auto controller = std::make_shared<ExtensionViewController>();
    controller->messageData = c.messageData;
    auto plugin = attachedPlugin<GetData>(controller);
    std::string id = "g" + std::to_string(++n);

    call(*plugin, id, "getMessageData", json::array({"ignored"}));

    // The recorded order shows the design data is cleared after the fetch and before the answer is
    // sent.
    EXPECT_EQ(
        controller->calls,
        (std::vector<std::string>{"getMessageData", "setMsgDesignData(absent)", "answer " + id}));
    auto results = resultsFor(id);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["status"], 1);
    EXPECT_EQ(results[0]["message"], c.message);
  }
}

TEST_F(GetDataTest, InTheApplicationAnswersOkNull) {
  auto controller = std::make_shared<MainViewController>();
  auto plugin = attachedPlugin<GetData>(controller);
  call(*plugin, "g1", "getMessageData", json::array());
  auto results = resultsFor("g1");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["status"], 1);
  EXPECT_EQ(results[0]["message"], nullptr);
}

}  // namespace
