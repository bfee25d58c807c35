/*
 * Tests the shared ProcessInfo object: environment overrides that hide or supply variables, uptime
 * read from the main run loop's clock, and termination handlers that run newest first and only
 * once.
 */
#include "foundation/process_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/run_loop.h"
#include "support/test_support.h"

namespace {

using foundation::ProcessInfo;

TEST(ProcessInfoTest, OverridesShadowTheEnvironment) {
  auto& info = ProcessInfo::processInfo();
  ASSERT_TRUE(info.environment("PATH"));
  // A nullopt override hides a variable that is actually set.
  info.overrideEnvironment("PATH", std::nullopt);
  info.overrideEnvironment("DEBUG_TAPSPOT_WINDOW", "YES");
  EXPECT_FALSE(info.environment("PATH"));
  EXPECT_EQ(info.environment("DEBUG_TAPSPOT_WINDOW"), "YES");
  // The overrides are cleared so the shared object leaves later tests the real environment.
  info.clearEnvironmentOverrides();
  EXPECT_TRUE(info.environment("PATH"));
}

TEST(ProcessInfoTest, UptimeIsTheMainLoopClock) {
  testing_support::ManualClockScope clock(500);
  foundation::RunLoop::main().runFor(2.5);
  // The clock starts at 500 and runFor advances it 2.5, so uptime reads 502.5.
  EXPECT_DOUBLE_EQ(ProcessInfo::processInfo().systemUptime(), 502.5);
}

TEST(ProcessInfoTest, TerminationHandlersRunNewestFirstAndOnce) {
  auto& info = ProcessInfo::processInfo();
  std::vector<int> ran;
  info.addTerminationHandler([&] { ran.push_back(1); });
  info.addTerminationHandler([&] {
    ran.push_back(2);
    info.addTerminationHandler([&] { ran.push_back(3); });  // added while shutting down: still runs
  });
  info.runTerminationHandlers();
  info.runTerminationHandlers();
  // The second run adds nothing, and the handler added during the first run ran right after the
  // one that added it.
  EXPECT_EQ(ran, (std::vector<int>{2, 3, 1}));
}

}  // namespace
