/*
 * Exercises the shared scene, which describes for the page the image views sitting directly in
 * shown windows at or above the status-bar level, plus the presented controller's name and any
 * slots that contributors fill. The fixture builds a main window holding a root controller and a
 * shown overlay window at status-bar level, then adds markers to them. Tests either read
 * snapshot() directly or call startPublishing and drive the main run loop one turn at a time,
 * counting the "scene" messages the fixture records as sent. A scene is expected to go out at the
 * end of each turn in which the snapshot differs from the last one published.
 */
#include "webshell/scene.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/run_loop.h"
#include "ui/image.h"
#include "ui/image_view.h"
#include "ui/view_controller.h"
#include "ui/window.h"
#include "webshell_fixture.h"

namespace {

using nlohmann::json;
using webshell::Scene;

// Builds a zero-filled bitmap at scale 1.0 with 4 bytes per pixel, so a row is points*4 bytes; 40
// gives a 40x40-point image, and that size is what the snapshot reports as a marker's width and
// height.
std::shared_ptr<ui::Image> squareImage(int points) {
  return std::make_shared<ui::Image>(points, points, 1.0, std::vector<uint8_t>(points * points * 4),
                                     points * 4);
}

// The public fading flag is what isFadingOut reports, so a test can change a marker's fading state
// with no call that the view tree itself would notice.
class Marker : public ui::ImageView {
 public:
  using ui::ImageView::ImageView;
  bool isFadingOut() const override { return fading; }
  bool fading = false;
};

// Its presentation name is what the snapshot puts under "presented"; a plain controller leaves
// that slot null.
class FullScreenAd : public ui::ViewController {
 public:
  std::string presentationName() const override { return "interstitial"; }
};

class SceneTest : public webshell_testing::WebShellTest {
 public:  // the change table below reaches the windows
  // The root controller gives presentations a place to start, and the overlay is raised and shown
  // so that markers added to it count.
  SceneTest() {
    main->setRootViewController(root);
    main->makeKeyAndVisible();
    overlay->setWindowLevel(ui::kWindowLevelStatusBar);
    overlay->setHidden(false);
  }

  std::shared_ptr<Marker> addMarker(const std::shared_ptr<ui::View>& parent, long tag,
                                    ui::Point centre) {
    auto marker = std::make_shared<Marker>(squareImage(40));
    marker->setTag(tag);
    marker->setCenter(centre);
    parent->addSubview(marker);
    return marker;
  }

  // Runs one turn of the main loop that does `change`.
  void turn(std::function<void()> change) {
    // Posting the change and then running pending work puts it inside a turn, so whatever the
    // scene does when the turn ends happens after it.
    foundation::RunLoop::main().post(std::move(change));
    foundation::RunLoop::main().runPending();
  }

  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  std::shared_ptr<ui::Window> main = std::make_shared<ui::Window>(ui::makeRect(0, 0, 390, 844));
  // Both windows cover a 390x844 screen from the origin, so overlay coordinates equal screen
  // coordinates until a test moves the window.
  std::shared_ptr<ui::Window> overlay = std::make_shared<ui::Window>(ui::makeRect(0, 0, 390, 844));
};

TEST_F(SceneTest, SnapshotShowsMarkersAboveTheStatusBarInScreenPoints) {
  auto first = addMarker(overlay, 7, {100, 200});
  first->setAlpha(0.5);
  // The alert window's origin is (10, 20), so its marker centred at (50, 60) is reported at (60,
  // 80); the overlay marker at (100, 200) keeps its numbers because the overlay sits at the
  // origin.
  auto alert = std::make_shared<ui::Window>(ui::makeRect(10, 20, 200, 200));
  alert->setWindowLevel(ui::kWindowLevelAlert);
  alert->setHidden(false);
  auto second = addMarker(alert, -3, {50, 60});
  // Only the second marker fades and only the first has alpha 0.5, so the snapshot must read both
  // values per marker.
  second->fading = true;

  // Not markers: below the status bar, nested, hidden, not an image view, on a hidden window.
  addMarker(main, 1, {10, 10});
  // A plain view between the window and the marker, so that marker is nested rather than a direct
  // child.
  auto holder = std::make_shared<ui::View>(ui::makeRect(0, 0, 100, 100));
  overlay->addSubview(holder);
  addMarker(holder, 2, {10, 10});
  addMarker(overlay, 3, {10, 10})->setHidden(true);
  overlay->addSubview(std::make_shared<ui::View>(ui::makeRect(0, 0, 40, 40)));
  // This window is never shown, so its marker stays out even though its level qualifies.
  auto hiddenWindow = std::make_shared<ui::Window>(ui::makeRect(0, 0, 390, 844));
  hiddenWindow->setWindowLevel(ui::kWindowLevelStatusBar);
  addMarker(hiddenWindow, 4, {10, 10});

  // With no contributor and nothing presented, "banner" and "presented" read null.
  EXPECT_EQ(Scene::shared().snapshot(), json::parse(R"({"type":"scene","markers":[
      {"tag":7,"x":100.0,"y":200.0,"width":40.0,"height":40.0,"alpha":0.5,"fading":false},
      {"tag":-3,"x":60.0,"y":80.0,"width":40.0,"height":40.0,"alpha":1.0,"fading":true}],
      "banner":null,"presented":null})"));
}

TEST_F(SceneTest, PresentedControllerAndContributorsFillTheirSlots) {
  // A controller without a presentation name leaves "presented" null; dismissing it lets the next
  // presentation succeed.
  ASSERT_TRUE(root->presentViewController(std::make_shared<ui::ViewController>()));
  EXPECT_TRUE(Scene::shared().snapshot()["presented"].is_null()) << "a controller without a name";
  root->dismissPresentedViewController();

  ASSERT_TRUE(root->presentViewController(std::make_shared<FullScreenAd>()));
  // A contributor receives the whole scene object and may write any slot; this one fills "banner".
  Scene::shared().addContributor([](json& scene) {
    scene["banner"] = {{"x", 35}, {"y", 794}, {"width", 320}, {"height", 50}, {"visible", true}};
  });
  auto scene = Scene::shared().snapshot();
  EXPECT_EQ(scene["presented"], "interstitial");
  EXPECT_EQ(scene["banner"],
            json::parse(R"({"x":35,"y":794,"width":320,"height":50,"visible":true})"));
}

TEST_F(SceneTest, PublishesOncePerTurnInWhichTheSceneChanged) {
  Scene::shared().startPublishing();
  Scene::shared().startPublishing();  // a second start adds nothing
  std::shared_ptr<Marker> marker;

  turn([] {});
  // The first turn publishes because nothing has been published yet.
  ASSERT_EQ(sent().ofType("scene").size(), 1u) << "the first turn publishes the initial scene";
  turn([] {});
  EXPECT_EQ(sent().ofType("scene").size(), 1u) << "nothing changed";

  // Three edits in one turn produce a single scene carrying the final state, so x reads 25 rather
  // than 20.
  turn([&] {
    marker = addMarker(overlay, 9, {20, 30});
    marker->setCenter({25, 35});
    marker->setAlpha(0.8);
  });
  auto scenes = sent().ofType("scene");
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes.back()["markers"][0]["x"], 25.0);
  EXPECT_EQ(scenes.back()["markers"][0]["alpha"], 0.8);

  // Setting alpha to the value it already has leaves the snapshot equal, so nothing is published.
  turn([&] { marker->setAlpha(0.8); });
  EXPECT_EQ(sent().ofType("scene").size(), 2u);
  // Removing the only marker publishes a scene with an empty marker list.
  turn([&] { marker->removeFromSuperview(); });
  scenes = sent().ofType("scene");
  ASSERT_EQ(scenes.size(), 3u);
  EXPECT_EQ(scenes.back()["markers"], json::array());
}

// Each kind of change on screen, made in one turn after the scene was published: exactly one more
// scene goes out, and it shows the change. Covers what a tree-wide change counter would miss (a
// subclass's own fading state, a contributor's slot, the presented controller).
struct SceneChange {
  // Used as the suffix of each instantiated test's name.
  const char* name;
  // Receives the fixture, the marker and the value the contributor writes into "banner".
  std::function<void(SceneTest& test, Marker& marker, json& banner)> change;
  // Checks that the published scene shows the change.
  std::function<bool(const json& scene)> shows;
};

class SceneChangeTest : public SceneTest, public ::testing::WithParamInterface<SceneChange> {};

TEST_P(SceneChangeTest, PublishesOneSceneThatShowsIt) {
  auto marker = addMarker(overlay, 5, {100, 100});
  json banner = nullptr;
  // The banner is captured by reference, so a change made later is what the next snapshot reads.
  Scene::shared().addContributor([&banner](json& scene) { scene["banner"] = banner; });
  Scene::shared().startPublishing();
  // Publishing the initial scene first means the second scene counted comes from the change alone.
  turn([] {});
  ASSERT_EQ(sent().ofType("scene").size(), 1u);

  turn([&] { GetParam().change(*this, *marker, banner); });
  auto scenes = sent().ofType("scene");
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_TRUE(GetParam().shows(scenes.back())) << scenes.back().dump();
  // A quiet turn afterwards checks that the changed state was recorded as published.
  turn([] {});
  EXPECT_EQ(sent().ofType("scene").size(), 2u) << "nothing changed since";
}

const SceneChange kSceneChanges[] = {
    {"MarkerMoves",
     [](SceneTest&, Marker& m, json&) {
       // Moves the centre from x 100 to 120.
       m.setCenter({120, 100});
     },
     [](const json& s) { return s["markers"][0]["x"] == 120.0; }},
    {"MarkerGrows", [](SceneTest&, Marker& m, json&) { m.setFrame(ui::makeRect(0, 0, 60, 40)); },
     [](const json& s) { return s["markers"][0]["width"] == 60.0; }},
    {"MarkerFades", [](SceneTest&, Marker& m, json&) { m.setAlpha(0.25); },
     [](const json& s) { return s["markers"][0]["alpha"] == 0.25; }},
    {"MarkerStartsFadingOut", [](SceneTest&, Marker& m, json&) { m.fading = true; },
     [](const json& s) { return s["markers"][0]["fading"] == true; }},
    {"MarkerRetagged", [](SceneTest&, Marker& m, json&) { m.setTag(6); },
     [](const json& s) { return s["markers"][0]["tag"] == 6; }},
    {"MarkerHidden", [](SceneTest&, Marker& m, json&) { m.setHidden(true); },
     [](const json& s) { return s["markers"].empty(); }},
    {"WindowMoves",
     [](SceneTest& t, Marker&, json&) { t.overlay->setFrame(ui::makeRect(10, 0, 390, 844)); },
     [](const json& s) { return s["markers"][0]["x"] == 110.0; }},
    {"WindowDropsBelowTheStatusBar",
     [](SceneTest& t, Marker&, json&) { t.overlay->setWindowLevel(ui::kWindowLevelNormal); },
     [](const json& s) { return s["markers"].empty(); }},
    {"ControllerPresented",
     [](SceneTest& t, Marker&, json&) {
       // The root presents the named controller, so "presented" turns from null to "interstitial".
       t.root->presentViewController(std::make_shared<FullScreenAd>());
     },
     [](const json& s) { return s["presented"] == "interstitial"; }},
    {"ContributorChangesItsSlot",
     [](SceneTest&, Marker&, json& banner) {
       // Only the contributor's captured value changes; nothing in the view tree does.
       banner = {{"visible", true}};
     },
     [](const json& s) {
       // The slot must equal exactly the object that was set.
       return s["banner"] == json{{"visible", true}};
     }},
};

// Each instance is named after its case, so a failure shows which change it was.
INSTANTIATE_TEST_SUITE_P(EachChange, SceneChangeTest, ::testing::ValuesIn(kSceneChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// A released plug-in's contributor fills nothing: its slot reads null again, once.
TEST_F(SceneTest, ASlotNoLongerFilledReadsNullAgainOnce) {
  // Turning this off mimics a released plug-in whose contributor stays registered but writes
  // nothing.
  bool filling = true;
  Scene::shared().addContributor([&filling](json& scene) {
    if (filling) scene["banner"] = {{"visible", true}};
  });
  Scene::shared().startPublishing();
  turn([] {});
  turn([&] { filling = false; });
  turn([] {});
  auto scenes = sent().ofType("scene");
  // Two scenes: the first with the banner, and the one from the turn that stopped filling; the
  // quiet third turn adds none, because null equals the null already published.
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[0]["banner"], json({{"visible", true}}));
  EXPECT_EQ(scenes[1],
            json::parse(R"({"type":"scene","markers":[],"banner":null,"presented":null})"));
}

TEST_F(SceneTest, ChangeUndoneWithinATurnPublishesNothing) {
  auto marker = addMarker(overlay, 5, {100, 100});
  Scene::shared().startPublishing();
  turn([] {});
  // Alpha goes from 1.0 to 0.5 and back within the turn, so the end-of-turn comparison finds the
  // scene unchanged.
  turn([&] {
    marker->setAlpha(0.5);
    marker->setAlpha(1.0);
  });
  EXPECT_EQ(sent().ofType("scene").size(), 1u);
}

}  // namespace
