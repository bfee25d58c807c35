/*
 * Tests the launch in AppDelegateBase: a controller set before launch is kept, otherwise one is
 * made, and the controller becomes the root of the window the delegate reports, which is made key
 * and shown. OwnWindowDelegate overrides window() to make and hold its own window on first use,
 * which shows that the base goes through the override. A second test checks that the base's own
 * window is made once, over the main screen.
 */
#include "webshell/app_delegate_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "ui/window.h"
#include "webshell_fixture.h"

namespace {

using webshell::AppDelegateBase;
using webshell::WebViewController;

// An app delegate that keeps its window elsewhere, as the app's own does.
class OwnWindowDelegate : public AppDelegateBase {
 public:
  std::shared_ptr<ui::Window> window() override {
    if (!own) own = std::make_shared<ui::Window>(ui::Screen::mainScreen()->bounds());
    return own;
  }
  std::shared_ptr<ui::Window> own;
};

class AppDelegateBaseTest : public webshell_testing::WebShellTest {};

TEST_F(AppDelegateBaseTest, LaunchKeepsASetControllerAndShowsItInTheDelegatesWindow) {
  for (bool preset : {true, false}) {
    SCOPED_TRACE(preset ? "controller set before launch" : "no controller");
    // Clears the application state that the previous iteration's launch left behind, such as its
    // key window.
    ui::Application::shared().reset();
    auto delegate = std::make_shared<OwnWindowDelegate>();
    auto mine = std::make_shared<WebViewController>();
    if (preset) delegate->setViewController(mine);

    EXPECT_TRUE(delegate->didFinishLaunching(ui::Application::shared(), nlohmann::json::object()));

    ASSERT_NE(delegate->viewController(), nullptr);
    EXPECT_EQ(delegate->viewController() == mine, preset);
    ASSERT_NE(delegate->own, nullptr) << "the base asks the overriding window()";
    EXPECT_EQ(delegate->own->rootViewController(), delegate->viewController());
    EXPECT_TRUE(delegate->own->autoresizesSubviews());
    EXPECT_TRUE(delegate->own->isKeyWindow());
    EXPECT_FALSE(delegate->own->isHidden());
    EXPECT_TRUE(delegate->viewController()->isViewLoaded());
    // Launching sends exactly one "load" message. The captured messages are cleared so the next
    // iteration counts only its own.
    EXPECT_EQ(sent().ofType("load").size(), 1u);
    sent().messages.clear();
  }
}

// Without an override, window() frames its window over the main screen and returns the same window
// on later calls.
TEST_F(AppDelegateBaseTest, BaseWindowIsMadeOnceOverTheMainScreen) {
  AppDelegateBase delegate;
  auto first = delegate.window();
  EXPECT_EQ(first->frame(), ui::Screen::mainScreen()->bounds());
  EXPECT_EQ(delegate.window(), first);
}

}  // namespace
