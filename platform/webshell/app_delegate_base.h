#pragma once
// The shell's application-delegate base: holds the window and the view controller.
// Main thread only.
#include <memory>

#include "ui/application.h"
#include "ui/window.h"
#include "webshell/web_view_controller.h"

namespace webshell {

class AppDelegateBase : public ui::ApplicationDelegate {
 public:
  std::shared_ptr<WebViewController> viewController() const { return viewController_; }
  void setViewController(std::shared_ptr<WebViewController> controller) {
    viewController_ = std::move(controller);
  }

  // The shell's launch handling: makes a view controller only when none is set, then turns on
  // autoresizing of the window's subviews, sets the controller as the window's root, makes the
  // window key and visible, and answers true.
  bool didFinishLaunching(ui::Application& application, const nlohmann::json& options) override;

  // The base's own window slot (made over the main screen on first use).
  std::shared_ptr<ui::Window> window() override;

 private:
  std::shared_ptr<WebViewController> viewController_;
  std::shared_ptr<ui::Window> window_;
};

}  // namespace webshell
