/*
 * Checks that the page's touch, orientation, screen and dismissAd messages, sent as text through
 * the shared BridgeRouter, drive the ui layer as a device would. The fixture installs the device
 * routes and builds a key RecordingWindow holding a root controller and a 50x50 button. The button
 * carries a tap recogniser and the window a swipe recogniser. Each test sends JSON text, then
 * checks what the window recorded against the error messages that errors() and sent() report back.
 * Touch state carries across messages within a test: a touch's id stays live from began until it
 * ends or is cancelled, and the live count is capped.
 */
#include "webshell/device_messages.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/notification_center.h"
#include "ui/gesture.h"
#include "ui/touch.h"
#include "ui/view_controller.h"
#include "ui/window.h"
#include "webshell/bridge.h"
#include "webshell/scene.h"
#include "webshell_fixture.h"

namespace {

using nlohmann::json;
using webshell::BridgeRouter;

// A snapshot of one touch as it was delivered. The same Touch object is reused from event to
// event, so reading it later would show only its latest phase and location.
struct SeenTouch {
  std::shared_ptr<ui::Touch> touch;  // the object itself, to check identity across events
  ui::TouchPhase phase;
  ui::Point location;
  double timestamp;
  // The view the touch belonged to on arrival; the tests expect this to stay fixed for the touch's
  // whole life.
  std::shared_ptr<ui::View> view;
  // Compared in order, so this also checks that the recogniser of the nearest view comes first.
  std::vector<std::shared_ptr<ui::GestureRecognizer>> recognizers;
};

// The key window of these tests: records what each event carried when it arrived.
class RecordingWindow : public ui::Window {
 public:
  using ui::Window::Window;
  // Records before forwarding, so the snapshot shows what the event carried before the base
  // window's handling acts on the touches.
  void sendEvent(const ui::Event& event) override {
    // Each delivered event appends exactly one entry, so the tests count events with
    // events.size().
    auto& seen = events.emplace_back();
    for (const auto& touch : event.allTouches()) {
      // nullptr asks for a location tied to no view; the tests compare it directly with the x and
      // y the message gave.
      seen.push_back({touch, touch->phase(), touch->locationInView(nullptr), touch->timestamp(),
                      touch->view(), touch->gestureRecognizers()});
    }
    ui::Window::sendEvent(event);
  }
  // One inner vector per event, with touches in allTouches() order; the tests clear it to count
  // only from a given point.
  std::vector<std::vector<SeenTouch>> events;
};

// Counts viewDidDismiss calls. It serves as the root controller and as the presented ad in the
// dismissAd test.
class DismissRecorder : public ui::ViewController {
 public:
  void viewDidDismiss() override { ++dismissed; }
  int dismissed = 0;
};

class DeviceMessagesTest : public webshell_testing::WebShellTest {
 protected:
  DeviceMessagesTest() {
    // The routes must be in the router before any send, or no handler exists for the device
    // message types.
    webshell::installDeviceMessageRoutes();
    window->setRootViewController(root);
    // The button spans (100,100) to (150,150), so a touch at (120,130) lands on it, while
    // (300,600) lands only on the root view.
    root->view()->addSubview(button);
    ui::addGestureRecognizer(*button, tap);
    // With the tap recogniser on the button and the swipe recogniser on the window, a touch on the
    // button lists [tap, swipe] and any other touch lists [swipe].
    ui::addGestureRecognizer(*window, swipe);
    // The touch route needs a key window; BadTouchMessagesChangeNothing hides this one to get
    // "there is no key window".
    window->makeKeyAndVisible();
  }

  // The tests read window->events right after each call, so they rely on the dispatch being
  // handled before it returns.
  void send(const std::string& text) { BridgeRouter::shared().dispatchText(text); }

  std::shared_ptr<RecordingWindow> window =
      std::make_shared<RecordingWindow>(ui::makeRect(0, 0, 390, 844));
  std::shared_ptr<DismissRecorder> root = std::make_shared<DismissRecorder>();
  std::shared_ptr<ui::View> button = std::make_shared<ui::View>(ui::makeRect(100, 100, 50, 50));
  std::shared_ptr<ui::GestureRecognizer> tap = std::make_shared<ui::TapGestureRecognizer>();
  std::shared_ptr<ui::GestureRecognizer> swipe = std::make_shared<ui::SwipeGestureRecognizer>();
};

TEST_F(DeviceMessagesTest, TouchesKeepTheirIdentityViewAndRecognisersUntilTheyEnd) {
  // A message-level timestamp applies to every touch in it; both touches begin at once here.
  send(R"({"type":"touch","timestamp":5.5,"touches":[
      {"id":11,"phase":"began","x":120,"y":130},{"id":12,"phase":"began","x":300,"y":600}]})");
  ASSERT_EQ(window->events.size(), 1u);
  const auto began = window->events[0];
  ASSERT_EQ(began.size(), 2u);
  EXPECT_EQ(began[0].touch->hash(), 11u);
  EXPECT_EQ(began[0].phase, ui::TouchPhase::Began);
  EXPECT_EQ(began[0].location, (ui::Point{120, 130}));
  EXPECT_EQ(began[0].timestamp, 5.5);
  EXPECT_EQ(began[0].view, button);
  EXPECT_EQ(began[0].recognizers, (std::vector{tap, swipe})) << "nearest first";
  EXPECT_EQ(began[1].view, root->view());
  EXPECT_EQ(began[1].recognizers, std::vector{swipe});

  send(R"({"type":"touch","touches":[{"id":11,"phase":"moved","x":300,"y":310},
                                     {"id":12,"phase":"stationary","x":300,"y":600}]})");
  ASSERT_EQ(window->events.size(), 2u);
  const auto moved = window->events[1];
  EXPECT_EQ(moved[0].touch, began[0].touch);
  EXPECT_EQ(moved[0].phase, ui::TouchPhase::Moved);
  EXPECT_EQ(moved[0].location, (ui::Point{300, 310}));
  // Without a timestamp the fixture clock's current time is used.
  EXPECT_EQ(moved[0].timestamp, clock_.clock().now()) << "no timestamp: now";
  EXPECT_EQ(moved[0].view, button) << "a touch stays with the view it began in";
  EXPECT_EQ(moved[1].phase, ui::TouchPhase::Stationary);

  send(R"({"type":"touch","touches":[{"id":11,"phase":"ended","x":300,"y":310},
                                     {"id":12,"phase":"cancelled","x":300,"y":600}]})");
  ASSERT_EQ(window->events.size(), 3u);
  EXPECT_EQ(window->events[2][0].phase, ui::TouchPhase::Ended);
  EXPECT_EQ(window->events[2][1].phase, ui::TouchPhase::Cancelled);
  EXPECT_TRUE(errors().empty());

  // Touch 11 ended in the last message, so moving it is refused with an error and no event is
  // delivered.
  send(R"({"type":"touch","touches":[{"id":11,"phase":"moved","x":1,"y":1}]})");
  EXPECT_EQ(window->events.size(), 3u) << "an ended touch is forgotten";
  EXPECT_EQ(errors(), std::vector<json>{json::parse(
                          R"({"type":"error","message":"touch: no touch with id 11 has begun"})")});

  // Beginning an id that was ended makes a new Touch object rather than reviving the old one.
  send(R"({"type":"touch","touches":[{"id":11,"phase":"began","x":1,"y":1}]})");
  ASSERT_EQ(window->events.size(), 4u);
  EXPECT_NE(window->events[3][0].touch, began[0].touch) << "a new touch under an old id";
}

TEST_F(DeviceMessagesTest, BadTouchMessagesChangeNothing) {
  // Touch 1 is made live first, so the cases that end touch 1 would succeed if a bad message were
  // applied in part.
  send(R"({"type":"touch","touches":[{"id":1,"phase":"began","x":5,"y":5}]})");
  window->events.clear();
  // Each case must be refused whole, with exactly one error answer. The check on touch 1 after the
  // loop proves that none of the ends of id 1 took effect.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"type":"touch"})", "touch: \"touches\" is missing"},
      {R"({"type":"touch","touches":[]})", "touch: \"touches\" must be a non-empty list"},
      {R"({"type":"touch","touches":[5]})", "touch: each touch must be an object"},
      {R"({"type":"touch","touches":[{"id":-1,"phase":"began","x":1,"y":1}]})",
       "touch: \"id\" must be a whole number of at least 0"},
      {R"({"type":"touch","touches":[{"id":2.5,"phase":"began","x":1,"y":1}]})",
       "touch: \"id\" must be a whole number of at least 0"},
      {R"({"type":"touch","touches":[{"id":2,"phase":"hover","x":1,"y":1}]})",
       "touch: \"phase\" must be began, moved, stationary, ended or cancelled"},
      {R"({"type":"touch","touches":[{"id":2,"phase":"began","y":1}]})", "touch: \"x\" is missing"},
      {R"({"type":"touch","touches":[{"id":2,"phase":"began","x":1,"y":"1"}]})",
       "touch: \"y\" must be a number"},
      {R"({"type":"touch","touches":[{"id":2,"phase":"began","x":1,"y":1},{"id":2,"phase":"began","x":1,"y":1}]})",
       "touch: id 2 appears twice"},
      // The first touch is fine, the second is not: the first must not begin either.
      {R"({"type":"touch","touches":[{"id":1,"phase":"ended","x":1,"y":1},{"id":3,"phase":"moved","x":1,"y":1}]})",
       "touch: no touch with id 3 has begun"},
      {R"({"type":"touch","timestamp":"now","touches":[{"id":1,"phase":"ended","x":1,"y":1}]})",
       "touch: \"timestamp\" must be a number"},
  };
  for (const auto& [text, error] : cases) {
    // Cleared so that each case sees only its own answer.
    sent().messages.clear();
    send(text);
    EXPECT_EQ(sent().messages, std::vector<json>{json({{"type", "error"}, {"message", error}})})
        << text;
  }
  EXPECT_TRUE(window->events.empty());

  // Moving touch 1 succeeds only because none of the refused cases above ended it.
  send(R"({"type":"touch","touches":[{"id":1,"phase":"moved","x":6,"y":6}]})");
  ASSERT_EQ(window->events.size(), 1u) << "touch 1 is still live";

  // Hiding the only window leaves no key window, so even a valid end of a live touch is refused.
  window->setHidden(true);  // no key window any more
  sent().messages.clear();
  send(R"({"type":"touch","touches":[{"id":1,"phase":"ended","x":6,"y":6}]})");
  EXPECT_EQ(errors(), std::vector<json>{json::parse(
                          R"({"type":"error","message":"touch: there is no key window"})")});
}

// `count` touches with ids from `firstId`, in one touch message.
std::string touchMessage(int count, int firstId, const char* phase) {
  // Touch i gets id firstId + i and position (10 + i, 20), with no timestamp, so the current clock
  // time applies.
  json touches = json::array();
  for (int i = 0; i < count; ++i)
    touches.push_back({{"id", firstId + i}, {"phase", phase}, {"x", 10 + i}, {"y", 20}});
  return json({{"type", "touch"}, {"touches", touches}}).dump();
}

TEST_F(DeviceMessagesTest, AMessageWithMoreTouchesThanAScreenSensesIsRefused) {
  // Exactly 64 touches in one message is the most that is accepted; all of them are delivered in a
  // single event.
  send(touchMessage(64, 1, "began"));
  ASSERT_EQ(window->events.size(), 1u);
  EXPECT_EQ(window->events[0].size(), 64u);
  EXPECT_TRUE(errors().empty());

  window->events.clear();
  // With 65 touches the whole message is refused; no event is delivered, not even for its first
  // 64.
  send(touchMessage(65, 100, "began"));
  EXPECT_TRUE(window->events.empty());
  EXPECT_EQ(errors(),
            std::vector<json>{json::parse(
                R"({"type":"error","message":"touch: more than 64 touches in one message"})")});

  sent().messages.clear();
  // Id 100 was first in the refused message; that it has not begun shows nothing of that message
  // was applied.
  send(touchMessage(1, 100, "moved"));
  EXPECT_EQ(errors(), std::vector<json>{json::parse(
                          R"({"type":"error","message":"touch: no touch with id 100 has begun"})")})
      << "nothing of the refused message began";
}

// A page that begins touches and never ends them: the live ones stop at 64, whether they come
// one a message or many, and a touch that ends makes room for the next.
TEST_F(DeviceMessagesTest, LiveTouchesStopAtTheCapUntilOneEnds) {
  // Forty single begins plus one message of 24 make ids 1 to 64 live: exactly the cap.
  for (int id = 1; id <= 40; ++id) send(touchMessage(1, id, "began"));
  send(touchMessage(24, 41, "began"));
  ASSERT_TRUE(errors().empty());
  window->events.clear();
  // Cleared so the check below sees only the refusal lines.
  log_.clear();

  const std::string refused = "touch: more than 64 touches at once; end some first";
  // Id 65 would be the 65th live touch, so the message is refused.
  send(touchMessage(1, 65, "began"));
  // The whole message is refused, including the re-begin of id 64, which alone would have been
  // accepted; hence no events at all.
  send(touchMessage(2, 64, "began"));  // 64 begins again (no new touch), 65 is new
  EXPECT_EQ(errors(), (std::vector<json>{json({{"type", "error"}, {"message", refused}}),
                                         json({{"type", "error"}, {"message", refused}})}));
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"bridge: " + refused, "bridge: " + refused}))
      << "one line per refused message";
  EXPECT_TRUE(window->events.empty());

  sent().messages.clear();
  // The live count stays at 64, so this is accepted. Ending id 1 then brings it to 63, which
  // leaves room for id 65: three events in all.
  send(touchMessage(1, 64, "began"));  // a live touch beginning again takes no new place
  send(touchMessage(1, 1, "ended"));
  send(touchMessage(1, 65, "began"));
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(window->events.size(), 3u);
}

TEST_F(DeviceMessagesTest, OrientationTurnsTheScreenAndTheWindowsThatCoverIt) {
  // Sized to the root view's bounds, to check that a subview filling it is resized with it.
  auto filler = std::make_shared<ui::View>(root->view()->bounds());
  root->view()->addSubview(filler);
  // A window smaller than the screen does not cover it, so its frame must not change when the
  // screen turns.
  auto small = std::make_shared<ui::Window>(ui::makeRect(0, 0, 100, 100));
  small->setHidden(false);
  int turned = 0;
  // Counts orientation notifications; the steps expect a repeat of the current orientation to post
  // none.
  foundation::NotificationCenter::defaultCenter().addObserver(
      this, "UIDeviceOrientationDidChangeNotification",
      [&](const foundation::Notification&) { ++turned; });

  struct Step {
    const char* value;
    ui::Rect screen;
    int notifications;
  };
  // Starting in portrait: landscape turns once (count 1), landscape again changes nothing (still
  // 1), and portrait turns back (count 2).
  const std::vector<Step> steps = {{"landscape", ui::makeRect(0, 0, 844, 390), 1},
                                   {"landscape", ui::makeRect(0, 0, 844, 390), 1},
                                   {"portrait", ui::makeRect(0, 0, 390, 844), 2}};
  for (const auto& step : steps) {
    send(std::string(R"({"type":"orientation","value":")") + step.value + "\"}");
    EXPECT_EQ(ui::Screen::mainScreen()->bounds(), step.screen);
    EXPECT_EQ(window->frame(), step.screen);
    EXPECT_EQ(root->view()->frame(), step.screen);
    EXPECT_EQ(filler->frame(), step.screen);
    EXPECT_EQ(small->frame(), ui::makeRect(0, 0, 100, 100));
    EXPECT_EQ(turned, step.notifications) << step.value;
    // The page frames its content at the screen's size.
    EXPECT_EQ(webshell::Scene::shared().snapshot()["screen"],
              (json{{"width", step.screen.size.width}, {"height", step.screen.size.height}}));
  }
  // Removed before the lambda's captured locals go out of scope.
  foundation::NotificationCenter::defaultCenter().removeObserver(this);

  // Only portrait and landscape are accepted.
  send(R"({"type":"orientation","value":"upside-down"})");
  EXPECT_EQ(
      errors(),
      std::vector<json>{json::parse(
          R"({"type":"error","message":"orientation: \"value\" must be portrait or landscape"})")});
}

TEST_F(DeviceMessagesTest, ExternalScreensConnectMirroredOrNotAndLeaveNewestFirst) {
  // Screen 0 is the main screen; each connect appends a screen, so this makes screen 1 mirrored
  // and the next one screen 2, unmirrored.
  send(R"({"type":"screen","action":"connect","mirrored":true})");
  send(R"({"type":"screen","action":"connect"})");
  auto screens = ui::Screen::screens();
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[1]->mirroredScreen(), ui::Screen::mainScreen());
  // A mirrored screen takes the bounds of the main screen.
  EXPECT_EQ(screens[1]->bounds(), ui::Screen::mainScreen()->bounds());
  EXPECT_EQ(screens[2]->mirroredScreen(), nullptr);

  send(R"({"type":"screen","action":"disconnect"})");
  screens = ui::Screen::screens();
  ASSERT_EQ(screens.size(), 2u);
  // Only the mirrored screen is left, which shows the unmirrored screen, connected last, went
  // first.
  EXPECT_NE(screens[1]->mirroredScreen(), nullptr) << "the newest one left";
  send(R"({"type":"screen","action":"disconnect"})");
  EXPECT_EQ(ui::Screen::screens().size(), 1u);
  EXPECT_TRUE(errors().empty());

  // Each case gets one error answer; after the loop only the main screen remains, so none of them
  // changed the screen list.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"type":"screen","action":"disconnect"})", "screen: no external screen is connected"},
      {R"({"type":"screen","action":"explode"})",
       "screen: \"action\" must be connect or disconnect"},
      {R"({"type":"screen"})", "screen: \"action\" is missing"},
      {R"({"type":"screen","action":"connect","mirrored":"yes"})",
       "screen: \"mirrored\" must be true or false"},
  };
  for (const auto& [text, error] : cases) {
    sent().messages.clear();
    send(text);
    EXPECT_EQ(sent().messages, std::vector<json>{json({{"type", "error"}, {"message", error}})})
        << text;
  }
  EXPECT_EQ(ui::Screen::screens().size(), 1u);
}

TEST_F(DeviceMessagesTest, DismissAdClosesWhatTheRootPresented) {
  auto ad = std::make_shared<DismissRecorder>();
  // The root must be presenting something for dismissAd to succeed.
  ASSERT_TRUE(root->presentViewController(ad));
  send(R"({"type":"dismissAd"})");
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(ad->dismissed, 1);
  EXPECT_TRUE(errors().empty());

  // The root no longer presents anything, so a second dismissAd is refused.
  send(R"({"type":"dismissAd"})");
  EXPECT_EQ(errors(),
            std::vector<json>{json::parse(R"({"type":"error","message":"nothing to dismiss"})")});
}

}  // namespace
