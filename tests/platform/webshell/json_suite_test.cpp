// JSONTestSuite's parsing files (tests/data/json, MIT) through the page-message path: each file
// as a whole message and as the value of one, routed by the router. y_ files are read, reach the
// handler as the value they hold and are stored and read back exactly; n_ files are refused as
// malformed; i_ files may go either way; every file gets one answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/user_defaults.h"
#include "json_suite_files.h"
#include "webshell/bridge.h"
#include "webshell_fixture.h"

namespace {

using nlohmann::json;
using webshell::BridgeRouter;

std::vector<std::string> suiteFiles() {
  std::vector<std::string> names;
  for (const auto& file : json_suite::files()) names.push_back(file.filename().string());
  return names;
}

std::string fileText(const std::string& name) {
  return json_suite::bytesOf(std::filesystem::path(QV_JSON_SUITE_DIR) / name);
}

bool isMalformedAnswer(const json& line) {
  if (line.value("type", "") != "error") return false;
  const std::string text = line.value("message", "");
  return text.starts_with("malformed message: ") && text != "malformed message: not a JSON object";
}

class JsonSuiteTest : public webshell_testing::WebShellTest,
                      public ::testing::WithParamInterface<std::string> {
 protected:
  JsonSuiteTest() {
    BridgeRouter::shared().setHandler(
        "probe", [this](json& message) { received.push_back(std::move(message["value"])); });
  }
  ~JsonSuiteTest() override { BridgeRouter::shared().removeHandler("probe"); }

  char kind() const { return GetParam().front(); }

  std::vector<json> received;
};

TEST_P(JsonSuiteTest, AsAWholeMessage) {
  BridgeRouter::shared().dispatchText(fileText(GetParam()));
  ASSERT_EQ(sent().messages.size(), 1u) << "one answer";
  const auto& answer = sent().messages[0];
  if (kind() == 'y') {
    EXPECT_FALSE(isMalformedAnswer(answer)) << answer.dump();
  } else if (kind() == 'n') {
    EXPECT_TRUE(isMalformedAnswer(answer)) << answer.dump();
  }
}

TEST_P(JsonSuiteTest, AsTheValueOfAMessageReadAndStoredExactly) {
  const std::string text = fileText(GetParam());
  BridgeRouter::shared().dispatchText(R"({"type":"probe","value":)" + text + "}");
  if (kind() == 'n' || (kind() == 'i' && received.empty())) {
    EXPECT_TRUE(received.empty());
    ASSERT_EQ(sent().messages.size(), 1u);
    EXPECT_TRUE(isMalformedAnswer(sent().messages[0])) << sent().messages[0].dump();
    return;
  }
  ASSERT_EQ(received.size(), 1u) << (sent().messages.empty() ? "" : sent().messages[0].dump());
  EXPECT_TRUE(sent().messages.empty());
  if (kind() != 'y') return;
  const json expected = json::parse(text);
  EXPECT_EQ(received[0].dump(), expected.dump());

  testing_support::TempDir data;
  foundation::UserDefaults(data.path() / "settings.sqlite").setObject(received[0], "value");
  const auto stored =
      foundation::UserDefaults(data.path() / "settings.sqlite").objectForKey("value");
  if (expected.is_null()) {
    EXPECT_FALSE(stored) << "null removes the key";
  } else {
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->dump(), expected.dump());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, JsonSuiteTest, ::testing::ValuesIn(suiteFiles()),
                         [](const auto& info) {
                           // Test names take letters, digits and '_': "1.0e+" and "1.0e-" must
                           // still differ.
                           std::string name;
                           for (char c : info.param.substr(0, info.param.size() - 5)) {
                             name += c == '+' ? std::string("plus")
                                     : std::isalnum(static_cast<unsigned char>(c))
                                         ? std::string(1, c)
                                         : "_";
                           }
                           return name;
                         });

}  // namespace
