#pragma once
// Launches the app's tests on a simulated device of their choice, with the debug variable unset
// whatever the environment of the test run says. Everything else a test leaves behind is put
// back around each test (support/process_state.h).
#include <optional>

#include "foundation/command_line.h"
#include "foundation/process_info.h"
#include "support/process_state.h"
#include "ui/animation.h"
#include "ui/application.h"
#include "ui/screen.h"

namespace shell_testing {

class DeviceScope {
 public:
  DeviceScope() { reset(foundation::LaunchSettings{}); }
  DeviceScope(const DeviceScope&) = delete;
  DeviceScope& operator=(const DeviceScope&) = delete;

  // A fresh application object on the given device; the debug variable is unset.
  void reset(const foundation::LaunchSettings& device) {
    testing_support::relaunch(device);
    foundation::ProcessInfo::processInfo().overrideEnvironment("DEBUG_TAPSPOT_WINDOW",
                                                               std::nullopt);
  }
};

}  // namespace shell_testing
