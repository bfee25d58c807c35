#include "ui/screen.h"

#include <algorithm>
#include <utility>

#include "foundation/notification_center.h"
#include "ui/application.h"
#include "ui/view_controller.h"
#include "ui/window.h"

namespace ui {

namespace {

struct ScreenList {
  std::shared_ptr<Screen> main = std::make_shared<Screen>(makeRect(0, 0, 390, 844), 3);
  std::vector<std::shared_ptr<Screen>> attached;
  // The attached screens that were given a screen to mirror: usually none or one, however many
  // are attached.
  std::unordered_set<const Screen*> mirroring;
  bool respondsToMirroredScreen = true;
};

ScreenList& list() {
  static ScreenList l;
  return l;
}

// Windows that covered the turning main screen follow it, as the system rotates them; a root
// view that filled such a window fills it again.
void rotateFullScreenWindows(Rect oldBounds, Rect newBounds) {
  for (const auto& window : Application::shared().allWindows()) {
    if (window->frame() != oldBounds) continue;
    const Rect oldWindowBounds = window->bounds();
    window->setFrame(newBounds);
    if (auto controller = window->rootViewController(); controller && controller->isViewLoaded()) {
      auto view = controller->view();
      if (view->frame() == oldWindowBounds && view->superview().get() == window.get()) {
        view->setFrame(window->bounds());
      }
    }
  }
}

}  // namespace

Screen::Screen(Rect bounds, double scale) : bounds_(bounds), scale_(scale) {}

std::shared_ptr<Screen> Screen::mainScreen() {
  return list().main;
}

std::vector<std::shared_ptr<Screen>> Screen::screens() {
  std::vector<std::shared_ptr<Screen>> all{list().main};
  all.insert(all.end(), list().attached.begin(), list().attached.end());
  return all;
}

bool Screen::respondsToMirroredScreen() {
  return list().respondsToMirroredScreen;
}
void Screen::setRespondsToMirroredScreen(bool responds) {
  list().respondsToMirroredScreen = responds;
}

void Screen::connect(const std::shared_ptr<Screen>& screen) {
  auto& l = list();
  if (!screen || screen == l.main || screen->attached_) return;
  l.attached.push_back(screen);
  screen->attached_ = true;
  if (!screen->mirrored_.expired()) l.mirroring.insert(screen.get());
  foundation::NotificationCenter::defaultCenter().post(kScreenDidConnectNotification, screen.get());
}

void Screen::disconnect(const std::shared_ptr<Screen>& screen) {
  auto& l = list();
  if (!screen || !screen->attached_) return;
  // From the end: the screen connected last is found at once.
  auto it = std::find(l.attached.rbegin(), l.attached.rend(), screen);
  l.attached.erase(std::next(it).base());
  screen->attached_ = false;
  l.mirroring.erase(screen.get());
  foundation::NotificationCenter::defaultCenter().post(kScreenDidDisconnectNotification,
                                                       screen.get());
}

bool Screen::anyScreenMirrors() {
  auto& l = list();
  if (l.main->mirroredScreen()) return true;
  for (const Screen* screen : l.mirroring) {
    if (screen->mirroredScreen()) return true;
  }
  return false;
}

void Screen::setMirroredScreen(const std::shared_ptr<Screen>& screen) {
  mirrored_ = screen;
  if (!attached_) return;
  if (screen) {
    list().mirroring.insert(this);
  } else {
    list().mirroring.erase(this);
  }
}

void Screen::resetMain(Rect bounds, double scale, long userInterfaceStyle) {
  auto& l = list();
  // The same object is kept, so that anything that holds the main screen sees the new device.
  l.main->bounds_ = bounds;
  l.main->scale_ = scale;
  l.main->traits_ = TraitCollection{userInterfaceStyle};
  l.main->mirrored_.reset();
  for (const auto& screen : l.attached) screen->attached_ = false;
  l.attached.clear();
  l.mirroring.clear();
  l.respondsToMirroredScreen = true;
}

void Screen::setOrientation(bool landscape) {
  const Rect old = bounds_;
  const bool isLandscape = bounds_.size.width > bounds_.size.height;
  if (isLandscape == landscape || bounds_.size.width == bounds_.size.height) return;
  std::swap(bounds_.size.width, bounds_.size.height);
  if (this == list().main.get()) rotateFullScreenWindows(old, bounds_);
}

}  // namespace ui
