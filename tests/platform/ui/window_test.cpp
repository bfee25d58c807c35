/*
 * Tests windows against the process-wide Application: the list of shown windows and the key
 * window, installing a root view controller, loading and presenting controller views, safe-area
 * insets under rotation, rotating full-screen windows, delivering events to the key window with
 * hit views and recognisers, and making delegates by registered name. The fixture starts each test
 * from a fresh launch, so the window list starts empty. The safe-area test relaunches once per
 * case. CountingController and RecordingWindow override hooks so they can count lifecycle calls
 * and capture state at the moment the base class calls them.
 */
#include "ui/window.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "ui/application.h"
#include "ui/device.h"
#include "ui/gesture.h"
#include "ui/screen.h"
#include "ui/touch.h"
#include "ui/view_controller.h"
#include "ui_fixture.h"

namespace {

using ui::Application;
using ui::EdgeInsets;
using ui::makeRect;
using ui::Point;
using ui::Screen;
using ui::View;
using ui::ViewController;
using ui::Window;

class WindowTest : public ui_test::UiTest {};

// Built from the main screen's bounds. This is the kind of window that the inset and rotation
// tests treat as full screen.
std::shared_ptr<Window> fullScreenWindow() {
  return std::make_shared<Window>(Screen::mainScreen()->bounds());
}

// Windows start hidden. The list holds only windows that have been shown, in the order they were
// first shown, not the order they were made: second, first, third. makeKeyAndVisible both shows a
// window and makes it key.
TEST_F(WindowTest, WindowsJoinTheListWhenFirstShownInThatOrder) {
  auto& app = Application::shared();
  auto first = fullScreenWindow(), second = fullScreenWindow(), third = fullScreenWindow();
  EXPECT_TRUE(first->isHidden());
  EXPECT_TRUE(app.windows().empty());

  second->setHidden(false);
  first->makeKeyAndVisible();
  third->setHidden(false);
  EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<Window>>{second, first, third}));
  EXPECT_EQ(app.keyWindow(), first);
  EXPECT_TRUE(first->isKeyWindow());
  EXPECT_FALSE(second->isKeyWindow());

  second->makeKeyAndVisible();  // already listed: keeps its place
  EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<Window>>{second, first, third}));
  EXPECT_EQ(app.keyWindow(), second);

  // Hidden windows are not shown; a hidden key window stops being key; gone windows drop out.
  second->setHidden(true);
  // No other window takes over as key, so the key window is null rather than first.
  EXPECT_EQ(app.keyWindow(), nullptr);
  // The list does not keep windows alive: dropping the test's only reference removes third. Hidden
  // second is also left out of the list while it is hidden.
  third.reset();
  EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<Window>>{first}));
  // Shown again, second goes back to its first-shown place ahead of first, not to the end.
  second->setHidden(false);
  EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<Window>>{second, first}));
}

// Counts loadView, viewDidLoad and dismissal calls. The presenter is held weakly so that it is not
// kept alive by the controller it presents.
class CountingController : public ViewController {
 public:
  int loads = 0, didLoads = 0, dismissals = 0;
  std::shared_ptr<ViewController> presentedWhenDismissed;
  std::weak_ptr<ViewController> presenter;

 protected:
  void loadView() override {
    ++loads;
    // The view is made 1x1 on purpose, so a later frame of the window's full size shows the window
    // resized it.
    setView(std::make_shared<View>(makeRect(0, 0, 1, 1)));
  }
  void viewDidLoad() override { ++didLoads; }

 public:
  void viewDidDismiss() override {
    ++dismissals;
    // Records what the presenter reports at the moment the dismissal hook runs.
    if (auto p = presenter.lock()) presentedWhenDismissed = p->presentedViewController();
  }
};

// setRootViewController loads the view on demand, with one loadView and one viewDidLoad call. It
// sets the view to the window's bounds, 300x400 at the origin even though the window's frame
// starts at (20, 30), and makes it the window's only subview.
TEST_F(WindowTest, RootViewControllerFillsTheWindowAndReplacesTheOldRoot) {
  auto window = std::make_shared<Window>(makeRect(20, 30, 300, 400));
  auto first = std::make_shared<CountingController>();
  auto second = std::make_shared<CountingController>();
  EXPECT_FALSE(first->isViewLoaded());

  window->setRootViewController(first);
  EXPECT_EQ(first->loads, 1);
  EXPECT_EQ(first->didLoads, 1);
  EXPECT_EQ(first->view()->frame(), makeRect(0, 0, 300, 400));
  EXPECT_EQ(first->view()->superview(), window);

  window->setRootViewController(first);  // again: no second load, no second copy
  EXPECT_EQ(first->loads, 1);
  EXPECT_EQ(window->subviews().size(), 1u);

  // Replacing the root detaches the old root's view from the window.
  window->setRootViewController(second);
  EXPECT_EQ(window->rootViewController(), second);
  EXPECT_EQ(window->subviews(), (std::vector<std::shared_ptr<View>>{second->view()}));
  EXPECT_EQ(first->view()->superview(), nullptr);
}

// configureDevice sets the main screen to 768x1024. A controller without a loadView override gets
// a view over the whole screen, and repeated view() calls return the same view.
TEST_F(WindowTest, DefaultControllerViewCoversTheMainScreen) {
  ui::configureDevice([] {
    foundation::LaunchSettings s;
    s.screenWidth = 768;
    s.screenHeight = 1024;
    return s;
  }());
  auto controller = std::make_shared<ViewController>();
  EXPECT_EQ(controller->view()->frame(), makeRect(0, 0, 768, 1024));
  EXPECT_EQ(controller->view(), controller->view());
}

// Only one controller is presented at a time. Presenting while one is shown, or presenting null,
// returns false and leaves the first in place. Presenting loads the view, and after a dismissal
// the slot is free for the next controller.
TEST_F(WindowTest, PresentsOneControllerAtATimeAndDismissesIt) {
  auto presenter = std::make_shared<CountingController>();
  auto first = std::make_shared<CountingController>();
  auto second = std::make_shared<CountingController>();
  first->presenter = presenter;

  EXPECT_TRUE(presenter->presentViewController(first));
  EXPECT_TRUE(first->isViewLoaded());
  EXPECT_FALSE(presenter->presentViewController(second));
  EXPECT_FALSE(presenter->presentViewController(nullptr));
  EXPECT_EQ(presenter->presentedViewController(), first);

  presenter->dismissPresentedViewController();
  EXPECT_EQ(first->dismissals, 1);
  EXPECT_EQ(first->presentedWhenDismissed, nullptr);  // the slot is clear before the call
  presenter->dismissPresentedViewController();        // nothing presented: nothing happens
  EXPECT_EQ(first->dismissals, 1);
  EXPECT_TRUE(presenter->presentViewController(second));
}

// Insets are given for portrait. In landscape, the top value moves to both sides, the top becomes
// 0, a bottom of 34 reads as 21 and a bottom of 0 stays 0. Windows that are not full screen get
// zero insets in both orientations.
TEST_F(WindowTest, SafeAreaInsetsFollowTheOrientationForFullScreenWindowsOnly) {
  struct Case {
    const char* what;
    std::array<double, 4> portraitInsets;
    bool landscape;
    bool fullScreen;
    EdgeInsets expected;
  };
  const std::vector<Case> cases = {
      {"portrait, notched", {47, 0, 34, 0}, false, true, {47, 0, 34, 0}},
      {"landscape, notched", {47, 0, 34, 0}, true, true, {0, 47, 21, 47}},
      {"landscape, no home indicator", {20, 0, 0, 0}, true, true, {0, 20, 0, 20}},
      {"portrait, not full screen", {47, 0, 34, 0}, false, false, {}},
      {"landscape, not full screen", {47, 0, 34, 0}, true, false, {}},
  };
  for (const auto& c : cases) {
    foundation::LaunchSettings settings;
    settings.safeArea = c.portraitInsets;
    // Each case starts from a fresh launch with its own safe area, so windows and orientation from
    // earlier cases are gone.
    testing_support::relaunch(settings);
    auto window =
        c.fullScreen ? fullScreenWindow() : std::make_shared<Window>(makeRect(0, 0, 100, 100));
    window->makeKeyAndVisible();
    Screen::mainScreen()->setOrientation(c.landscape);
    EXPECT_EQ(window->safeAreaInsets(), c.expected) << c.what;
  }
}

// Turning to landscape changes the main screen's bounds to 844x390. The full-screen window and its
// root view follow, while the 100x100 window keeps its frame.
TEST_F(WindowTest, TurningTheScreenTurnsFullScreenWindowsAndTheirRootView) {
  auto window = fullScreenWindow();
  auto small = std::make_shared<Window>(makeRect(0, 0, 100, 100));
  auto controller = std::make_shared<ViewController>();
  window->setRootViewController(controller);
  window->makeKeyAndVisible();
  small->setHidden(false);

  Screen::mainScreen()->setOrientation(true);
  EXPECT_EQ(Screen::mainScreen()->bounds(), makeRect(0, 0, 844, 390));
  EXPECT_EQ(window->frame(), makeRect(0, 0, 844, 390));
  EXPECT_EQ(controller->view()->frame(), makeRect(0, 0, 844, 390));
  EXPECT_EQ(small->frame(), makeRect(0, 0, 100, 100));
}

// Captures each touch's view on entry to sendEvent, before the base handling runs. It is cleared
// on each call, so it holds only the last event's views.
class RecordingWindow : public Window {
 public:
  using Window::Window;
  void sendEvent(const ui::Event& event) override {
    viewsSeen.clear();
    for (const auto& touch : event.allTouches()) viewsSeen.push_back(touch->view());
    Window::sendEvent(event);
  }
  std::vector<std::shared_ptr<View>> viewsSeen;
};

// The touch at (20, 120) in the window is at (20, 20) in container, whose y range is 100..300, and
// at (10, 10) in target, whose range is 10..60, so target is the hit view. The touch's recognisers
// run from the hit view outward: target's tap, then container's swipe.
TEST_F(WindowTest, EventsReachTheKeyWindowWithTheirHitViewsAndRecognisers) {
  auto window = std::make_shared<RecordingWindow>(Screen::mainScreen()->bounds());
  auto container = std::make_shared<View>(makeRect(0, 100, 200, 200));
  auto target = std::make_shared<View>(makeRect(10, 10, 50, 50));
  window->addSubview(container);
  container->addSubview(target);
  auto swipe = std::make_shared<ui::SwipeGestureRecognizer>();
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  ui::addGestureRecognizer(*container, swipe);
  ui::addGestureRecognizer(*target, tap);

  auto touch = std::make_shared<ui::Touch>(7, ui::TouchPhase::Began, Point{20, 120}, 1.0, window);
  ui::Event began(ui::EventType::Touches, 1.0, {touch});
  Application::shared().sendEvent(began);
  EXPECT_EQ(window->deliveredEventCount(), 0u);  // not key yet: nobody gets it

  window->makeKeyAndVisible();
  Application::shared().sendEvent(began);
  EXPECT_EQ(window->deliveredEventCount(), 1u);
  // The hit view is known before the window's own handling runs.
  EXPECT_EQ(window->viewsSeen, (std::vector<std::shared_ptr<View>>{target}));
  EXPECT_EQ(touch->gestureRecognizers(),
            (std::vector<std::shared_ptr<ui::GestureRecognizer>>{tap, swipe}));
  EXPECT_EQ(touch->locationInView(target.get()), (Point{10, 10}));
  EXPECT_EQ(touch->locationInView(nullptr), (Point{20, 120}));

  // A moving touch keeps the view it began in.
  touch->update(ui::TouchPhase::Moved, Point{300, 600}, 1.1);
  Application::shared().sendEvent(ui::Event(ui::EventType::Touches, 1.1, {touch}));
  EXPECT_EQ(touch->view(), target);
  EXPECT_EQ(touch->locationInView(target.get()), (Point{290, 490}));
  EXPECT_EQ(window->deliveredEventCount(), 2u);

  // An event with no touches still goes to the key window and is counted.
  Application::shared().sendEvent(ui::Event(ui::EventType::Motion, 1.2));
  EXPECT_EQ(window->deliveredEventCount(), 3u);
}

// makeDelegate matches the name exactly, case included, and calls the factory each time, so two
// calls give two distinct delegates. Unknown or empty names give null.
TEST_F(WindowTest, DelegatesAreMadeByRegisteredName) {
  class Delegate : public ui::ApplicationDelegate {
   public:
    bool didFinishLaunching(Application&, const nlohmann::json&) override { return true; }
    std::shared_ptr<Window> window() override { return nullptr; }
  };
  ui::registerDelegateClass("TestDelegate", [] { return std::make_shared<Delegate>(); });
  EXPECT_NE(ui::makeDelegate("TestDelegate"), nullptr);
  EXPECT_NE(ui::makeDelegate("TestDelegate"), ui::makeDelegate("TestDelegate"));
  EXPECT_EQ(ui::makeDelegate("testdelegate"), nullptr);
  EXPECT_EQ(ui::makeDelegate(""), nullptr);
}

}  // namespace
