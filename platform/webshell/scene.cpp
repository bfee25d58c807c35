/*
 * Captures what the screen shows above the web view as plain values, and builds a scene message
 * from them only when needed. publishIfChanged captures into current_ and compares it with
 * lastSent_. On a change it swaps the two, so the next capture reuses the older storage, then
 * sends what messageOf builds. Markers come from image views placed directly on visible windows at
 * or above the status-bar level, and contributors fill their slots last.
 */
#include "webshell/scene.h"

#include "foundation/run_loop.h"
#include "ui/application.h"
#include "ui/image_view.h"
#include "ui/view_controller.h"
#include "ui/window.h"
#include "webshell/bridge.h"

namespace webshell {

namespace {

void captureMarkers(std::vector<Scene::Marker>& markers) {
  markers.clear();
  for (const auto& window : ui::Application::shared().windows()) {
    // A null window, a hidden one or one below the status-bar level adds no markers.
    if (!window || window->isHidden() || window->windowLevel() < ui::kWindowLevelStatusBar)
      continue;
    const auto origin = window->frame().origin;  // the window's frame is in screen points
    for (const auto& subview : window->subviews()) {
      if (subview->isHidden() || !dynamic_cast<const ui::ImageView*>(subview.get())) continue;
      const auto centre = subview->center();
      const auto size = subview->frame().size;
      // A subview's centre is in its window's coordinates, so adding the window's origin gives
      // screen points: centre (10,20) on a window at (0,44) is (10,64).
      markers.push_back({subview->tag(), origin.x + centre.x, origin.y + centre.y, size.width,
                         size.height, subview->alpha(), subview->isFadingOut()});
    }
  }
}

void capturePresented(std::optional<std::string>& presented) {
  auto key = ui::Application::shared().keyWindow();
  auto root = key ? key->rootViewController() : nullptr;
  auto shown = root ? root->presentedViewController() : nullptr;
  // A presented controller without a name counts as none, so both cases send null.
  if (!shown || shown->presentationName().empty()) {
    presented.reset();
  } else {
    presented = shown->presentationName();
  }
}

nlohmann::json markerJson(const Scene::Marker& marker) {
  return {{"tag", marker.tag},      {"x", marker.x},           {"y", marker.y},
          {"width", marker.width},  {"height", marker.height}, {"alpha", marker.alpha},
          {"fading", marker.fading}};
}

// Whether every filled (non-null) slot of `some` holds the same in `other`.
bool filledSlotsMatch(const nlohmann::json& some, const nlohmann::json& other) {
  // A value that is no object has no filled slots, so it matches anything.
  if (!some.is_object()) return true;
  for (const auto& [slot, value] : some.items()) {
    if (value.is_null()) continue;
    auto found = other.is_object() ? other.find(slot) : other.end();
    if (found == other.end() || *found != value) return false;
  }
  return true;
}

}  // namespace

bool Scene::State::operator==(const State& other) const {
  // Checking filled slots in both directions makes null and absent alike, while a value present on
  // only one side differs.
  return markers == other.markers && presented == other.presented &&
         filledSlotsMatch(contributed, other.contributed) &&
         filledSlotsMatch(other.contributed, contributed);
}

Scene& Scene::shared() {
  static Scene scene;
  return scene;
}

void Scene::addContributor(Contributor contributor) {
  contributors_.push_back(std::move(contributor));
}

void Scene::capture(State& state) const {
  captureMarkers(state.markers);
  capturePresented(state.presented);
  if (contributors_.empty()) {
    state.contributed = nullptr;
    return;
  }
  // A slot once filled stays, emptied (null), so that a turn allocates no key afresh; a slot no
  // contributor fills any more reads null, as an unfilled one does.
  if (state.contributed.is_object()) {
    for (auto& slot : state.contributed) slot = nullptr;
  } else {
    state.contributed = nlohmann::json::object();
  }
  for (const auto& contributor : contributors_) contributor(state.contributed);
}

nlohmann::json Scene::messageOf(const State& state) {
  auto markers = nlohmann::json::array();
  for (const auto& marker : state.markers) markers.push_back(markerJson(marker));
  nlohmann::json scene = {
      {"type", "scene"},
      {"markers", std::move(markers)},
      {"banner", nullptr},
      {"presented", state.presented ? nlohmann::json(*state.presented) : nlohmann::json()}};
  // Contributed slots go in after the fixed keys, so a slot named like one of them replaces it.
  if (state.contributed.is_object()) {
    for (const auto& [slot, value] : state.contributed.items()) {
      if (!value.is_null()) scene[slot] = value;  // "banner" is null unless filled
    }
  }
  return scene;
}

nlohmann::json Scene::snapshot() const {
  State state;
  capture(state);
  return messageOf(state);
}

void Scene::startPublishing() {
  // A repeated call returns here, so at most one observer is added.
  if (publishing_) return;
  publishing_ = true;
  foundation::RunLoop::main().addTurnObserver([this] { publishIfChanged(); });
}

void Scene::publishIfChanged() {
  capture(current_);
  // The first capture is always sent, even when it equals the empty state.
  if (sentAny_ && current_ == lastSent_) return;
  std::swap(current_, lastSent_);
  sentAny_ = true;
  bridge()->send(messageOf(lastSent_));
}

void Scene::reset() {
  contributors_.clear();
  current_ = {};
  lastSent_ = {};
  sentAny_ = false;
  publishing_ = false;
}

}  // namespace webshell
