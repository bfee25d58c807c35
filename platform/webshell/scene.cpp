#include "webshell/scene.h"

#include "foundation/run_loop.h"
#include "ui/application.h"
#include "ui/image_view.h"
#include "ui/view_controller.h"
#include "ui/window.h"
#include "webshell/bridge.h"

namespace webshell {

namespace {

nlohmann::json markerOf(const ui::Window& window, const ui::View& marker) {
  const auto centre = marker.center();  // in the window, whose frame is in screen points
  const auto origin = window.frame().origin;
  return {{"tag", marker.tag()},
          {"x", origin.x + centre.x},
          {"y", origin.y + centre.y},
          {"width", marker.frame().size.width},
          {"height", marker.frame().size.height},
          {"alpha", marker.alpha()},
          {"fading", marker.isFadingOut()}};
}

nlohmann::json markersOnScreen() {
  auto markers = nlohmann::json::array();
  for (const auto& window : ui::Application::shared().windows()) {
    if (!window || window->isHidden() || window->windowLevel() < ui::kWindowLevelStatusBar) continue;
    for (const auto& subview : window->subviews()) {
      if (!subview->isHidden() && dynamic_cast<const ui::ImageView*>(subview.get())) {
        markers.push_back(markerOf(*window, *subview));
      }
    }
  }
  return markers;
}

nlohmann::json presentedName() {
  auto key = ui::Application::shared().keyWindow();
  auto root = key ? key->rootViewController() : nullptr;
  auto presented = root ? root->presentedViewController() : nullptr;
  if (!presented || presented->presentationName().empty()) return nullptr;
  return presented->presentationName();
}

}  // namespace

Scene& Scene::shared() {
  static Scene scene;
  return scene;
}

void Scene::addContributor(Contributor contributor) { contributors_.push_back(std::move(contributor)); }

nlohmann::json Scene::snapshot() const {
  nlohmann::json scene = {{"type", "scene"},
                          {"markers", markersOnScreen()},
                          {"banner", nullptr},
                          {"presented", presentedName()}};
  for (const auto& contributor : contributors_) contributor(scene);
  return scene;
}

void Scene::startPublishing() {
  if (publishing_) return;
  publishing_ = true;
  foundation::RunLoop::main().addTurnObserver([this] { publishIfChanged(); });
}

void Scene::publishIfChanged() {
  auto current = snapshot();
  if (current == lastSent_) return;
  lastSent_ = current;
  bridge()->send(current);
}

void Scene::reset() {
  contributors_.clear();
  lastSent_ = nullptr;
  publishing_ = false;
}

}  // namespace webshell
