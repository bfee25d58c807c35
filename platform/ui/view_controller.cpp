#include "ui/view_controller.h"

#include "ui/screen.h"

namespace ui {

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    if (!view_) ViewController::loadView();  // a loadView that set nothing still gives a view
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() {
  view_ = std::make_shared<View>(Screen::mainScreen()->bounds());
}

bool ViewController::presentViewController(const std::shared_ptr<ViewController>& controller) {
  if (presented_ || !controller || controller.get() == this) return false;
  presented_ = controller;
  controller->view();  // presenting shows the controller's view, which loads it
  return true;
}

void ViewController::dismissPresentedViewController() {
  std::shared_ptr<ViewController> dismissed = std::move(presented_);
  presented_.reset();
  if (dismissed) dismissed->viewDidDismiss();
}

}  // namespace ui
