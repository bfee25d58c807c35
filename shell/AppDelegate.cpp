#include "shell/AppDelegate.h"

#include <cstdint>

#include "foundation/log.h"
#include "shell/MainViewController.h"
#include "shell/ZUTapspotWindow.h"
#include "ui/device.h"
#include "ui/screen.h"
#include "ui/whole_points.h"

namespace {

// The main window lives until the process ends; the slot is never destroyed, so nothing runs at
// exit against platform objects that may already be gone.
std::shared_ptr<ZUTapspotWindow>& mainWindowSlot() {
  static auto* slot = new std::shared_ptr<ZUTapspotWindow>();
  return *slot;
}

constexpr int32_t kTabletStartPageWidth = 768;

void logInterfaceStyle() {
  const auto style =
      static_cast<unsigned long>(ui::Screen::mainScreen()->traitCollection().userInterfaceStyle);
  if (style == 0 || style == 1) {
    foundation::log("Light mode");
  } else if (style == 2) {
    foundation::log("Dark mode");
  }
}

}  // namespace

bool AppDelegate::didFinishLaunching(ui::Application& application, const nlohmann::json& options) {
  // Set before the base's launch handling, which makes a controller only when none is set.
  setViewController(std::make_shared<MainViewController>());

  const int32_t width = ui::wholePoints(ui::Screen::mainScreen()->bounds().size.width);
  viewController()->setStartPage(width < kTabletStartPageWidth ? "indexPhone.html" : "index.html");

  auto mainWindow = window();
  mainWindow->setRootViewController(viewController());
  mainWindow->makeKeyAndVisible();

  if (ui::Device::current().isOperatingSystemAtLeast(12, 0, 0)) logInterfaceStyle();

  return webshell::AppDelegateBase::didFinishLaunching(application, options);
}

void AppDelegate::setAlwaysShowTouches(bool alwaysShowTouches) {
  window();  // makes the window when nothing has asked for it yet
  mainWindowSlot()->setAlwaysShowTouches(alwaysShowTouches);
}

std::shared_ptr<ui::Window> AppDelegate::window() {
  auto& slot = mainWindowSlot();
  if (!slot) slot = std::make_shared<ZUTapspotWindow>(ui::Screen::mainScreen()->bounds());
  return slot;
}
