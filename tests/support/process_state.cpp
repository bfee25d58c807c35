/*
 * Puts the process-wide singletons back to a fresh launch. resetProcessState ends the ad network,
 * scene, device-message state and bridge first, then restores default launch settings, relaunches
 * the application on them and resets the settings store, and last empties the main run loop and
 * gives it a real clock. relaunch alone touches only the application, animations, device, screen
 * and environment overrides.
 */
#include "support/process_state.h"

#include <memory>

#include "adkit/ad_network.h"
#include "foundation/process_info.h"
#include "foundation/run_loop.h"
#include "foundation/user_defaults.h"
#include "ui/animation.h"
#include "ui/application.h"
#include "ui/screen.h"
#include "webshell/bridge.h"
#include "webshell/device_messages.h"
#include "webshell/scene.h"

namespace testing_support {

void relaunch(const foundation::LaunchSettings& device) {
  ui::Application::shared().reset();
  ui::Animations::setAnimationsEnabled(true);
  while (ui::Animations::inAnimationBlock()) ui::Animations::commitAnimations();
  ui::Animations::clearCommitted();
  ui::configureDevice(device);
  ui::Screen::setRespondsToMirroredScreen(true);
  foundation::ProcessInfo::processInfo().clearEnvironmentOverrides();
}

void resetProcessState() {
  // Ended first: what they hold (ads, scene contributors, touches) refers to windows and views.
  adkit::AdNetwork::shared().reset();
  webshell::Scene::shared().reset();
  webshell::resetDeviceMessageState();
  webshell::setBridge(nullptr);

  foundation::LaunchSettings::current() = foundation::LaunchSettings{};
  // relaunch is given the launch settings just stored, so the assignment has to come first.
  relaunch(foundation::LaunchSettings::current());
  foundation::UserDefaults::resetStandard();

  foundation::RunLoop::main().reset();
  foundation::RunLoop::main().setClock(std::make_shared<foundation::RealClock>());
}

}  // namespace testing_support
