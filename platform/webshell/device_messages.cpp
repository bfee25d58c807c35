// The simulated device's input from the page side: touches, turning, external screens and the
// user closing a full-screen ad.
#include "webshell/device_messages.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <vector>

#include "foundation/notification_center.h"
#include "foundation/run_loop.h"
#include "ui/application.h"
#include "ui/gesture.h"
#include "ui/screen.h"
#include "ui/touch.h"
#include "ui/view_controller.h"
#include "ui/window.h"
#include "webshell/bridge.h"
#include "webshell/scene.h"

namespace webshell {

namespace {

using nlohmann::json;

// More fingers than any screen senses at once (a tablet tracks about ten, the largest touch
// tables a few dozen). A page may hold at most this many touches begun and not yet ended, so a
// page that never ends its touches cannot pile them up; one message lists live touches only, so
// it never needs more either.
constexpr size_t kMaxLiveTouches = 64;
constexpr size_t kMaxTouchesPerMessage = kMaxLiveTouches;

[[noreturn]] void reject(const std::string& text) {
  throw std::invalid_argument(text);
}

const json& member(const json& object, const char* key, const char* context) {
  auto found = object.find(key);
  if (found == object.end()) reject(std::string(context) + ": \"" + key + "\" is missing");
  return *found;
}

double numberMember(const json& object, const char* key, const char* context) {
  const auto& value = member(object, key, context);
  if (!value.is_number()) reject(std::string(context) + ": \"" + key + "\" must be a number");
  return value.get<double>();
}

std::shared_ptr<ui::Window> keyWindowFor(const char* context) {
  auto window = ui::Application::shared().keyWindow();
  if (!window) reject(std::string(context) + ": there is no key window");
  return window;
}

// ---- touch ----

struct TouchInput {
  uint64_t id;
  ui::TouchPhase phase;
  ui::Point location;  // screen points
};

ui::TouchPhase phaseNamed(const json& value) {
  static const std::map<std::string, ui::TouchPhase> phases = {
      {"began", ui::TouchPhase::Began},
      {"moved", ui::TouchPhase::Moved},
      {"stationary", ui::TouchPhase::Stationary},
      {"ended", ui::TouchPhase::Ended},
      {"cancelled", ui::TouchPhase::Cancelled}};
  if (value.is_string()) {
    if (auto found = phases.find(value.get<std::string>()); found != phases.end())
      return found->second;
  }
  reject("touch: \"phase\" must be began, moved, stationary, ended or cancelled");
}

// The touches the page has begun and not yet ended, by id (the touch's hash).
std::map<uint64_t, std::shared_ptr<ui::Touch>>& liveTouches() {
  static std::map<uint64_t, std::shared_ptr<ui::Touch>> touches;
  return touches;
}

std::vector<TouchInput> parseTouches(const json& message) {
  const auto& list = member(message, "touches", "touch");
  if (!list.is_array() || list.empty()) reject("touch: \"touches\" must be a non-empty list");
  if (list.size() > kMaxTouchesPerMessage) {
    reject("touch: more than " + std::to_string(kMaxTouchesPerMessage) + " touches in one message");
  }
  std::vector<TouchInput> inputs;
  std::set<uint64_t> seen;
  for (const auto& item : list) {
    if (!item.is_object()) reject("touch: each touch must be an object");
    const auto& id = member(item, "id", "touch");
    if (!id.is_number_unsigned()) reject("touch: \"id\" must be a whole number of at least 0");
    TouchInput input{id.get<uint64_t>(),
                     phaseNamed(member(item, "phase", "touch")),
                     {numberMember(item, "x", "touch"), numberMember(item, "y", "touch")}};
    if (!seen.insert(input.id).second)
      reject("touch: id " + std::to_string(input.id) + " appears twice");
    if (input.phase != ui::TouchPhase::Began && !liveTouches().count(input.id)) {
      reject("touch: no touch with id " + std::to_string(input.id) + " has begun");
    }
    inputs.push_back(input);
  }
  const auto newlyLive = std::count_if(inputs.begin(), inputs.end(), [](const TouchInput& input) {
    return input.phase == ui::TouchPhase::Began && !liveTouches().count(input.id);
  });
  if (liveTouches().size() + static_cast<size_t>(newlyLive) > kMaxLiveTouches) {
    reject("touch: more than " + std::to_string(kMaxLiveTouches) +
           " touches at once; end some first");
  }
  return inputs;
}

void handleTouch(const json& message) {
  auto inputs = parseTouches(message);
  double timestamp = foundation::RunLoop::main().now();
  if (message.contains("timestamp")) timestamp = numberMember(message, "timestamp", "touch");
  auto window = keyWindowFor("touch");
  const auto origin = window->frame().origin;

  std::vector<std::shared_ptr<ui::Touch>> touches;
  for (const auto& input : inputs) {
    const ui::Point inWindow{input.location.x - origin.x, input.location.y - origin.y};
    auto& slot = liveTouches()[input.id];
    if (input.phase == ui::TouchPhase::Began) {
      slot = std::make_shared<ui::Touch>(input.id, input.phase, inWindow, timestamp, window);
      if (auto hit = window->hitTest(inWindow, nullptr)) {
        slot->setView(hit);
        slot->setGestureRecognizers(ui::recognizersForTouchIn(*hit));
      }
    } else {
      slot->update(input.phase, inWindow, timestamp);
    }
    touches.push_back(slot);
  }
  // Forgotten before delivery, so that a handler that sends further touches sees the new state.
  for (const auto& input : inputs) {
    if (input.phase == ui::TouchPhase::Ended || input.phase == ui::TouchPhase::Cancelled) {
      liveTouches().erase(input.id);
    }
  }
  ui::Application::shared().sendEvent(
      ui::Event(ui::EventType::Touches, timestamp, std::move(touches)));
}

// ---- orientation ----

// Windows that cover the screen turn with it; their root view, and the views that fill it (the
// web view), keep filling them.
struct CoveringWindow {
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::View> rootView;
  std::vector<std::shared_ptr<ui::View>> fillers;
};

std::vector<CoveringWindow> windowsCovering(const ui::Rect& screenBounds) {
  std::vector<CoveringWindow> covering;
  for (const auto& window : ui::Application::shared().windows()) {
    if (window->frame() != screenBounds) continue;
    CoveringWindow entry{window, nullptr, {}};
    auto root = window->rootViewController();
    if (root && root->isViewLoaded()) {
      entry.rootView = root->view();
      for (const auto& subview : entry.rootView->subviews()) {
        if (subview->frame() == entry.rootView->bounds()) entry.fillers.push_back(subview);
      }
    }
    covering.push_back(std::move(entry));
  }
  return covering;
}

void handleOrientation(const json& message) {
  const auto& value = member(message, "value", "orientation");
  if (value != "portrait" && value != "landscape") {
    reject("orientation: \"value\" must be portrait or landscape");
  }
  auto screen = ui::Screen::mainScreen();
  const auto before = screen->bounds();
  auto covering = windowsCovering(before);
  screen->setOrientation(value == "landscape");
  const auto after = screen->bounds();
  if (after == before) return;  // already turned that way
  for (const auto& entry : covering) {
    entry.window->setFrame(after);
    if (!entry.rootView) continue;
    entry.rootView->setFrame(entry.window->bounds());
    for (const auto& filler : entry.fillers) filler->setFrame(entry.rootView->bounds());
  }
  foundation::NotificationCenter::defaultCenter().post("UIDeviceOrientationDidChangeNotification");
}

// ---- external screens ----

// A typical external display, for screens that do not mirror the device.
constexpr ui::Rect kExternalScreenBounds{{0, 0}, {1920, 1080}};

std::vector<std::shared_ptr<ui::Screen>>& connectedScreens() {
  static std::vector<std::shared_ptr<ui::Screen>> screens;
  return screens;
}

void handleScreen(const json& message) {
  const auto& action = member(message, "action", "screen");
  bool mirrored = false;
  if (auto found = message.find("mirrored"); found != message.end()) {
    if (!found->is_boolean()) reject("screen: \"mirrored\" must be true or false");
    mirrored = found->get<bool>();
  }
  if (action == "connect") {
    auto main = ui::Screen::mainScreen();
    auto screen = mirrored ? std::make_shared<ui::Screen>(main->bounds(), main->scale())
                           : std::make_shared<ui::Screen>(kExternalScreenBounds, 1.0);
    if (mirrored) screen->setMirroredScreen(main);
    connectedScreens().push_back(screen);
    ui::Screen::connect(screen);
  } else if (action == "disconnect") {
    auto& screens = connectedScreens();
    if (screens.empty()) reject("screen: no external screen is connected");
    auto screen = screens.back();
    screens.pop_back();
    ui::Screen::disconnect(screen);
  } else {
    reject("screen: \"action\" must be connect or disconnect");
  }
}

// ---- the user closes a full-screen ad ----

void handleDismissAd(const json&) {
  auto window = keyWindowFor("dismissAd");
  auto root = window->rootViewController();
  if (!root || !root->presentedViewController()) reject("nothing to dismiss");
  root->dismissPresentedViewController();
}

// The page frames the web content at the main screen's size in points, which turns with the
// device: the scene carries it as "screen":{"width":W,"height":H}, and goes out once at start
// (before anything else has changed it), so that a page learns the size before any touch or call.
bool screenInScene = false;

void addScreenToScene() {
  if (screenInScene) return;
  screenInScene = true;
  Scene::shared().addContributor([](json& scene) {
    const auto size = ui::Screen::mainScreen()->bounds().size;
    scene["screen"] = {{"width", size.width}, {"height", size.height}};
  });
  foundation::RunLoop::main().post([] { Scene::shared().publishIfChanged(); });
}

}  // namespace

void installDeviceMessageRoutes() {
  addScreenToScene();
  auto& router = BridgeRouter::shared();
  router.setHandler("touch", handleTouch);
  router.setHandler("orientation", handleOrientation);
  router.setHandler("screen", handleScreen);
  router.setHandler("dismissAd", handleDismissAd);
}

void resetDeviceMessageState() {
  liveTouches().clear();
  connectedScreens().clear();
  screenInScene = false;
}

}  // namespace webshell
