#include "shell/ZUTapspotOverlayWindow.h"

#include "shell/ZUTapspotWindow.h"
#include "ui/application.h"

std::shared_ptr<ui::ViewController> ZUTapspotOverlayWindow::rootViewController() const {
  for (const auto& window : ui::Application::shared().windows()) {
    if (!dynamic_cast<const ZUTapspotWindow*>(window.get())) continue;
    // Only the first touch-indicator window counts.
    if (auto controller = window->rootViewController()) return controller;
    break;
  }
  return ui::Window::rootViewController();
}
