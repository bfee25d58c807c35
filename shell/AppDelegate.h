#pragma once
// The application delegate: installs the main view controller at launch and owns the one
// process-wide touch-indicator main window.
#include <memory>

#include "shell/TouchIndicatorSwitch.h"
#include "webshell/app_delegate_base.h"

class AppDelegate : public webshell::AppDelegateBase, public TouchIndicatorSwitch {
 public:
  bool didFinishLaunching(ui::Application& application, const nlohmann::json& options) override;
  void setAlwaysShowTouches(bool alwaysShowTouches) override;
  // The process-wide ZUTapspotWindow, made over the main screen on the first call; never the
  // base's own window slot.
  std::shared_ptr<ui::Window> window() override;
};
