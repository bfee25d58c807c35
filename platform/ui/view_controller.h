#pragma once
// View controllers: a lazily loaded view, and full-screen presentation of another controller.
// Main thread only, like the view tree.
#include <functional>
#include <memory>
#include <string>

#include "ui/view.h"

namespace ui {

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  ViewController() = default;
  virtual ~ViewController() = default;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // Loads the view on first access (loadView, then viewDidLoad).
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }

  // Full-screen presentation. One presented controller at a time; presenting while one is shown
  // does nothing and answers false.
  bool presentViewController(const std::shared_ptr<ViewController>& controller);
  std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
  // Closes the presented controller and calls its viewDidDismiss.
  void dismissPresentedViewController();

  // What the scene calls a presented controller ("interstitial", "rewardvideo"); empty: nothing.
  virtual std::string presentationName() const { return {}; }
  virtual void viewDidDismiss() {}

 protected:
  virtual void loadView();  // default: a plain view over the main screen's bounds
  virtual void viewDidLoad() {}
  void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

 private:
  std::shared_ptr<View> view_;
  std::shared_ptr<ViewController> presented_;
};

}  // namespace ui
