#pragma once
// Windows: views at the root of a tree, with a level, a root view controller and key status.
// Main thread only, like the view tree.
#include <cstddef>
#include <memory>

#include "ui/geometry.h"
#include "ui/view.h"

namespace ui {

class Event;
class ViewController;

using WindowLevel = double;
inline constexpr WindowLevel kWindowLevelNormal = 0;
inline constexpr WindowLevel kWindowLevelStatusBar = 1000;
inline constexpr WindowLevel kWindowLevelAlert = 2000;

class Window : public View {
 public:
  // A new window is hidden and belongs to the application's window list (Application::windows)
  // once it has been shown or made key. Frames are in screen points.
  explicit Window(Rect frame);
  ~Window() override;

  WindowLevel windowLevel() const { return level_; }
  void setWindowLevel(WindowLevel level) { level_ = level; }

  // Setting a root view controller puts its view into the window, filling it.
  virtual std::shared_ptr<ViewController> rootViewController() const { return root_; }
  void setRootViewController(const std::shared_ptr<ViewController>& controller);

  // Shows the window and makes it the application's key window.
  void makeKeyAndVisible();
  bool isKeyWindow() const;
  void setHidden(bool hidden) override;

  // The main screen's safe-area insets for a window that covers it (set at launch from the
  // device), zero otherwise.
  EdgeInsets safeAreaInsets() const;

  // Delivers an event: each touch goes to the view it began in (its hit view).
  virtual void sendEvent(const Event& event);
  // Events that reached this base delivery so far.
  size_t deliveredEventCount() const { return deliveredEvents_; }
  // Gives each touch that begins without a view its hit view in this window and that view's
  // gesture recognisers (the application does it before sendEvent, as hit testing comes first).
  void assignTouchViews(const Event& event);

 private:
  WindowLevel level_ = kWindowLevelNormal;
  std::shared_ptr<ViewController> root_;
  size_t deliveredEvents_ = 0;
};

}  // namespace ui
