/*
 * Looks for the touch-marker picture among the application's windows, in their order, skipping any
 * that are hidden or below the status-bar level.
 */
#include "webshell/host/http_marker_image.h"

#include "ui/application.h"
#include "ui/image_view.h"
#include "ui/window.h"

namespace webshell::host {

std::shared_ptr<ui::Image> markerImageOnScreen() {
  for (const auto& window : ui::Application::shared().windows()) {
    if (!window || window->isHidden() || window->windowLevel() < ui::kWindowLevelStatusBar)
      continue;
    for (const auto& subview : window->subviews()) {
      auto* marker = dynamic_cast<const ui::ImageView*>(subview.get());
      // Only direct subviews are checked. An image view that has no image is passed over.
      if (marker && marker->image()) return marker->image();
    }
  }
  return nullptr;
}

}  // namespace webshell::host
