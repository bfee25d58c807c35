#pragma once
// Everything a test can leave behind in the process: the singletons that stand in for the
// platform (application, screens, device, animations, launch settings, environment overrides,
// settings store, main run loop, scene, device-message state, bridge, ad network). They stay
// singletons, as the platform's are; the tests put them back in one place instead of each
// fixture resetting its own subset, so a whole test binary passes in one process.
// Main thread only.
#include "foundation/command_line.h"

namespace testing_support {

// Back to a fresh launch with default settings: relaunch(LaunchSettings{}), and also default
// launch settings, the settings store closed, an empty main run loop on a real clock, an empty
// scene that is not publishing, no live touches or external screens, no bridge, and the ad
// network automatic. test_main.cpp runs it before each test's fixture is made and after it is gone.
void resetProcessState();

// A fresh application on `device` for a test that launches more than once: no windows and no
// delegate, the device and main screen configured from `device`, animations on and none open, no
// environment overrides. The test's clock, bridge, scene and launch settings stay as they are.
void relaunch(const foundation::LaunchSettings& device);

}  // namespace testing_support
