#include "webshell/app_delegate_base.h"

#include "ui/screen.h"

namespace webshell {

bool AppDelegateBase::didFinishLaunching(ui::Application&, const nlohmann::json&) {
  if (!viewController_) viewController_ = std::make_shared<WebViewController>();
  // The virtual window(): an app delegate may own its window elsewhere.
  auto mainWindow = window();
  mainWindow->setAutoresizesSubviews(true);
  mainWindow->setRootViewController(viewController_);
  mainWindow->makeKeyAndVisible();
  return true;
}

std::shared_ptr<ui::Window> AppDelegateBase::window() {
  if (!window_) window_ = std::make_shared<ui::Window>(ui::Screen::mainScreen()->bounds());
  return window_;
}

}  // namespace webshell
