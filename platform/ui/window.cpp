/*
 * Windows start hidden and report each show and hide to the application, which tracks the key
 * window. setRootViewController swaps the controller's view in to fill the window, safeAreaInsets
 * follow the device only for a window covering the main screen, and assignTouchViews gives touches
 * their hit views before sendEvent counts the event.
 */
#include "ui/window.h"

#include "ui/application.h"
#include "ui/device.h"
#include "ui/gesture.h"
#include "ui/screen.h"
#include "ui/touch.h"
#include "ui/view_controller.h"

namespace ui {

namespace {

// Landscape keeps the sensor housing's inset on both long sides and a shorter home indicator.
constexpr double kLandscapeHomeIndicatorInset = 21;

EdgeInsets landscapeInsets(EdgeInsets portrait) {
  // The portrait top inset moves to both sides and the top becomes zero: top 47 with bottom 34
  // gives 0, 47, 21, 47.
  return {0, portrait.top, portrait.bottom > 0 ? kLandscapeHomeIndicatorInset : 0, portrait.top};
}

}  // namespace

Window::Window(Rect frame) : View(frame) {
  // The base setter, so a window under construction tells the application nothing.
  View::setHidden(true);
}

Window::~Window() = default;

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller) {
  // An unloaded old view is left alone, since view() would load it.
  std::shared_ptr<View> oldView = root_ && root_->isViewLoaded() ? root_->view() : nullptr;
  root_ = controller;
  std::shared_ptr<View> newView = controller ? controller->view() : nullptr;
  if (oldView && oldView != newView && oldView->superview().get() == this) {
    oldView->removeFromSuperview();
  }
  if (!newView) return;
  newView->setFrame(bounds());
  // A view already here keeps its place, where addSubview would raise it to the top.
  if (newView->superview().get() != this) addSubview(newView);
}

void Window::makeKeyAndVisible() {
  setHidden(false);
  // A window not held by a shared_ptr is shown but never made key.
  if (auto self = std::static_pointer_cast<Window>(weak_from_this().lock())) {
    Application::shared().makeKey(self);
  }
}

bool Window::isKeyWindow() const {
  return Application::shared().keyWindow().get() == this;
}

void Window::setHidden(bool hidden) {
  View::setHidden(hidden);
  if (hidden) {
    Application::shared().windowDidHide(*this);
  } else if (auto self = std::static_pointer_cast<Window>(weak_from_this().lock())) {
    Application::shared().windowDidShow(self);
  }
}

EdgeInsets Window::safeAreaInsets() const {
  const auto screen = Screen::mainScreen();
  if (frame() != screen->bounds()) return {};
  const EdgeInsets portrait = Device::current().portraitSafeAreaInsets();
  const Size size = screen->bounds().size;
  return size.width > size.height ? landscapeInsets(portrait) : portrait;
}

void Window::assignTouchViews(const Event& event) {
  for (const auto& touch : event.allTouches()) {
    // Later phases keep the view found at Began.
    if (!touch || touch->phase() != TouchPhase::Began || touch->view()) continue;
    auto hit = hitTest(touch->locationInView(this), &event);
    touch->setView(hit);
    touch->setGestureRecognizers(hit ? recognizersForTouchIn(*hit)
                                     : std::vector<std::shared_ptr<GestureRecognizer>>{});
  }
}

void Window::sendEvent(const Event& event) {
  assignTouchViews(event);
  ++deliveredEvents_;
}

}  // namespace ui
