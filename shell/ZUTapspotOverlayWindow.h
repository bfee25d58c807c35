#pragma once
// The transparent window above the application that holds the touch markers.
#include <memory>

#include "ui/window.h"

class ZUTapspotOverlayWindow : public ui::Window {
 public:
  using ui::Window::Window;

  // The root view controller of the application's first touch-indicator window, else this
  // window's own (which nothing sets). Worked out anew at every call.
  std::shared_ptr<ui::ViewController> rootViewController() const override;
};
