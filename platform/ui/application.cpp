/*
 * Tracks the application's windows through weak references, which window is key, and a registry of
 * delegate factories by name. Windows join the list through windowDidShow or makeKey, and a window
 * destroyed elsewhere just expires out of it. sendEvent gives each event only to the key window,
 * which assigns touch views before dispatching it; with no key window the event is dropped.
 */
#include "ui/application.h"

#include <algorithm>

#include "ui/touch.h"
#include "ui/window.h"

namespace ui {

namespace {

std::map<std::string, DelegateFactory>& delegateClasses() {
  static std::map<std::string, DelegateFactory> classes;
  return classes;
}

}  // namespace

Application& Application::shared() {
  static Application application;
  return application;
}

std::vector<std::shared_ptr<Window>> Application::allWindows() const {
  std::vector<std::shared_ptr<Window>> live;
  for (const auto& weak : windows_) {
    if (auto window = weak.lock()) live.push_back(std::move(window));
  }
  return live;
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
  auto live = allWindows();
  // Hidden windows stay in allWindows but are left out here.
  std::erase_if(live, [](const std::shared_ptr<Window>& w) { return w->isHidden(); });
  return live;
}

void Application::sendEvent(const Event& event) {
  if (auto window = keyWindow()) {
    window->assignTouchViews(event);
    window->sendEvent(event);
  }
}

void Application::windowDidShow(const std::shared_ptr<Window>& window) {
  if (!window) return;
  // Dead entries are pruned first, so showing windows over time does not grow the list with
  // expired references.
  std::erase_if(windows_, [](const std::weak_ptr<Window>& w) { return w.expired(); });
  const bool known =
      std::any_of(windows_.begin(), windows_.end(),
                  [&](const std::weak_ptr<Window>& w) { return w.lock() == window; });
  // The identity check means a window shown again is listed only once.
  if (!known) windows_.push_back(window);
}

void Application::windowDidHide(const Window& window) {
  // A hidden window cannot stay key.
  if (keyWindow_.lock().get() == &window) keyWindow_.reset();
}

void Application::makeKey(const std::shared_ptr<Window>& window) {
  if (!window) return;
  // A window made key is also added to the window list.
  windowDidShow(window);
  keyWindow_ = window;
}

void Application::reset() {
  delegate_.reset();
  windows_.clear();
  keyWindow_.reset();
}

void registerDelegateClass(const std::string& name, DelegateFactory factory) {
  // Registering a name again replaces its earlier factory.
  delegateClasses()[name] = std::move(factory);
}

std::shared_ptr<ApplicationDelegate> makeDelegate(const std::string& name) {
  auto& classes = delegateClasses();
  auto it = classes.find(name);
  // An unknown name or an empty factory gives nullptr.
  if (it == classes.end() || !it->second) return nullptr;
  return it->second();
}

}  // namespace ui
