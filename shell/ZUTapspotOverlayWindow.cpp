#include "shell/ZUTapspotOverlayWindow.h"

#include "shell/ZUTapspotWindow.h"
#include "ui/application.h"

std::shared_ptr<ui::ViewController> ZUTapspotOverlayWindow::rootViewController() const {
  // The whole window list: a hidden touch-indicator window still counts.
  for (const auto& window : ui::Application::shared().allWindows()) {
    if (!dynamic_cast<const ZUTapspotWindow*>(window.get())) continue;
    // Only the first touch-indicator window counts.
    if (auto controller = window->rootViewController()) return controller;
    break;
  }
  return ui::Window::rootViewController();
}
