/*
 * Checks that getBundleId answers "extension" only when the launch bundle identifier contains the
 * marker in its exact case, and "app" otherwise, always with status 1. The fixture records the
 * process-wide identifier and restores it in its destructor, so later tests see the original.
 */
#include <gtest/gtest.h>

#include "Plugins/GetBundleId/GetBundleId.h"
#include "foundation/command_line.h"
#include "plugin_fixture.h"

namespace {

using nlohmann::json;

class GetBundleIdTest : public plugin_testing::PluginTest {
 protected:
  ~GetBundleIdTest() override { foundation::LaunchSettings::current().bundleId = savedBundleId_; }

  // Read at construction, before any case overwrites the shared launch settings.
  std::string savedBundleId_ = foundation::LaunchSettings::current().bundleId;
  std::shared_ptr<webshell::WebViewController> controller_ =
      std::make_shared<webshell::WebViewController>();
  std::shared_ptr<GetBundleId> plugin_ = plugin_testing::attachedPlugin<GetBundleId>(controller_);
};

TEST_F(GetBundleIdTest, ExtensionOnlyWhenTheIdentifierHoldsTheMarkerInItsOwnCase) {
  struct Case {
    std::string bundleId;
    std::string answer;
  };
  const Case cases[] = {
      {"com.x.QuilvorentaMessage", "extension"},
      {"QuilvorentaMessage", "extension"},
      {"com.x.QuilvorentaMessageExtension.ui", "extension"},
      {"com.x.quilvorentamessage", "app"},
      {"com.x.QUILVORENTAMESSAGE", "app"},
      {"com.x.QuilvorentaMessag", "app"},
      {"com.example.quilvorenta", "app"},
      {"", "app"},  // no identifier
  };
  int n = 0;
  for (const auto& c : cases) {
    foundation::LaunchSettings::current().bundleId = c.bundleId;
    // A new callback id per case keeps each answer apart from the earlier ones on the shared
    // bridge.
    std::string id = "b" + std::to_string(++n);
    // The arguments play no part; only the bundle identifier decides the answer.
    call(*plugin_, id, "getBundleId", json::array({"ignored", 1}));
    auto results = resultsFor(id);
    ASSERT_EQ(results.size(), 1u) << c.bundleId;
    EXPECT_EQ(results[0]["status"], 1) << c.bundleId;
    EXPECT_EQ(results[0]["message"], c.answer) << c.bundleId;
  }
}

}  // namespace
