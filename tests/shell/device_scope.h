#pragma once
// Puts the simulated device and the application object into a known state for one test, and
// restores the defaults afterwards.
#include "foundation/command_line.h"
#include "foundation/process_info.h"
#include "ui/animation.h"
#include "ui/application.h"
#include "ui/screen.h"

namespace shell_testing {

class DeviceScope {
 public:
  DeviceScope() { reset(foundation::LaunchSettings{}); }
  ~DeviceScope() {
    ui::Application::shared().reset();
    ui::configureDevice(foundation::LaunchSettings{});
    ui::Screen::setRespondsToMirroredScreen(true);
    foundation::ProcessInfo::processInfo().clearEnvironmentOverrides();
    ui::Animations::setAnimationsEnabled(true);
    ui::Animations::clearCommitted();
  }
  DeviceScope(const DeviceScope&) = delete;
  DeviceScope& operator=(const DeviceScope&) = delete;

  // A fresh application object on the given device; the debug variable is unset.
  void reset(const foundation::LaunchSettings& device) {
    ui::Application::shared().reset();
    ui::configureDevice(device);
    ui::Screen::setRespondsToMirroredScreen(true);
    foundation::ProcessInfo::processInfo().clearEnvironmentOverrides();
    foundation::ProcessInfo::processInfo().overrideEnvironment("DEBUG_TAPSPOT_WINDOW", std::nullopt);
    ui::Animations::setAnimationsEnabled(true);
    ui::Animations::clearCommitted();
  }
};

}  // namespace shell_testing
