// Where the ad-display base puts the banner and the web view, how it undoes that, how it follows
// the device turning, and what it tells the scene.
#include "ad_display_fixture.h"

namespace adkit_test {
namespace {

using ui::makeRect;

// A banner size other than the base's own width and height, so that the view's size is what counts.
constexpr ui::Size kBanner{300, 60};

// One banner position, with overlap on or off, and where the banner and the web view must end up.
struct PlacementCase {
  int position;
  bool overlap;
  ui::Rect banner;
  ui::Rect webView;
  friend void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << (c.overlap ? "over, position " : "beside, position ") << c.position;
  }
};

constexpr ui::Rect kFullWebView = {{0, 0}, {390, 844}};
// Beside a 60-high banner the web view loses 60 of its 844, leaving 784, and starts at 60 when the
// banner is on top.
constexpr ui::Rect kBelowBanner = {{0, 60}, {390, 784}};
constexpr ui::Rect kAboveBanner = {{0, 0}, {390, 784}};

// Columns come from the 300-wide banner in 390: left 0, centre (390-300)/2 = 45, right 390-300 =
// 90. Position 10 is the coordinates 15,100 that showAt sends; beside the web view they are not
// used, and the banner goes to the bottom centre, as do the middle rows.
const PlacementCase kPlacementCases[] = {
    // Over the web view: rows top/middle/bottom at 0, (844-60)/2, 844-60; columns at 0, 45, 90.
    {1, true, makeRect(0, 0, 300, 60), kFullWebView},
    {2, true, makeRect(45, 0, 300, 60), kFullWebView},
    {3, true, makeRect(90, 0, 300, 60), kFullWebView},
    {4, true, makeRect(0, 392, 300, 60), kFullWebView},
    {5, true, makeRect(45, 392, 300, 60), kFullWebView},
    {6, true, makeRect(90, 392, 300, 60), kFullWebView},
    {7, true, makeRect(0, 784, 300, 60), kFullWebView},
    {8, true, makeRect(45, 784, 300, 60), kFullWebView},
    {9, true, makeRect(90, 784, 300, 60), kFullWebView},
    {10, true, makeRect(15, 100, 300, 60), kFullWebView},
    // Beside it: the top rows above the web view, everything else below it.
    {1, false, makeRect(0, 0, 300, 60), kBelowBanner},
    {2, false, makeRect(45, 0, 300, 60), kBelowBanner},
    {3, false, makeRect(90, 0, 300, 60), kBelowBanner},
    {4, false, makeRect(0, 784, 300, 60), kAboveBanner},
    {5, false, makeRect(45, 784, 300, 60), kAboveBanner},
    {6, false, makeRect(90, 784, 300, 60), kAboveBanner},
    {7, false, makeRect(0, 784, 300, 60), kAboveBanner},
    {8, false, makeRect(45, 784, 300, 60), kAboveBanner},
    {9, false, makeRect(90, 784, 300, 60), kAboveBanner},
    {10, false, makeRect(45, 784, 300, 60), kAboveBanner},
};

class PlacementTest : public AdDisplayTest, public ::testing::WithParamInterface<PlacementCase> {};

// Position 10 (kPositionXY) needs the coordinates action; every other position goes through
// showBanner.
Call showAt(int position) {
  if (position == adkit::kPositionXY) return {"showBannerAtXY", json::array({15, 100})};
  return {"showBanner", json::array({position})};
}

TEST_P(PlacementTest, PlacesBannerAndWebView) {
  const PlacementCase& c = GetParam();
  adapter().bannerSize = kBanner;
  prepare({{"setOptions", json::array({{{"overlap", c.overlap}}})}});

  run(showAt(c.position));

  auto banner = adapter().banner();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->frame(), c.banner);
  EXPECT_EQ(webView()->frame(), c.webView);
  // Over the web view the banner becomes its subview; beside it the banner sits in the container
  // next to the shrunk web view.
  EXPECT_EQ(banner->superview(), c.overlap ? webView() : container());
  EXPECT_TRUE(adapter().bannerVisible());
}

INSTANTIATE_TEST_SUITE_P(Positions, PlacementTest, ::testing::ValuesIn(kPlacementCases),
                         [](const auto& info) {
                           return std::string(info.param.overlap ? "Over" : "Beside") +
                                  std::to_string(info.param.position);
                         });

// Coordinates stored by showBannerAtXY survive showBanner 0: after the banner is moved to 0,0 by
// hand, asking for position 0 puts it back at 15,100, the hook sees 0 0 0, and the stored position
// stays 10.
TEST_F(AdDisplayTest, PositionZeroReusesStoredPositionAndCoordinates) {
  adapter().bannerSize = kBanner;
  prepare({{"setOptions", R"([{"overlap":true}])"_json}, {"showBannerAtXY", R"([15, 100])"_json}});
  adapter().banner()->setFrame(makeRect(0, 0, 300, 60));

  run({"showBanner", R"([0])"_json});

  EXPECT_EQ(adapter().calls, std::vector<std::string>{"showBanner 0 0 0"});
  EXPECT_EQ(adapter().banner()->frame(), makeRect(15, 100, 300, 60));
  EXPECT_EQ(adapter().adPosition(), adkit::kPositionXY);
  EXPECT_EQ(adapter().posX(), 15);
  EXPECT_EQ(adapter().posY(), 100);

  run({"showBanner", R"([2])"_json});  // a new position comes with its own x and y (0 here)
  EXPECT_EQ(adapter().posX(), 0);
  EXPECT_EQ(adapter().posY(), 0);
}

// With overlap off, position 2 shrinks the web view to kBelowBanner; turning overlap on and
// showing again must undo that and move the banner into the web view.
TEST_F(AdDisplayTest, SwitchingOverlapOnGivesTheWebViewItsFullFrameBack) {
  adapter().bannerSize = kBanner;
  prepare({{"showBanner", R"([2])"_json}});
  ASSERT_EQ(webView()->frame(), kBelowBanner);

  run({"setOptions", R"([{"overlap":true}])"_json});
  run({"showBanner", R"([2])"_json});

  EXPECT_EQ(webView()->frame(), kFullWebView);
  EXPECT_EQ(adapter().banner()->superview(), webView());
}

TEST_F(AdDisplayTest, HidingOrRemovingTakesTheBannerOffAndRestoresTheWebView) {
  // Both actions take the banner off screen and give back the full frame; only hideBanner keeps
  // the banner object.
  for (const char* action : {"hideBanner", "removeBanner"}) {
    SCOPED_TRACE(action);
    adapter().bannerSize = kBanner;
    prepare({{"showBanner", R"([2])"_json}});
    auto banner = adapter().banner();
    ASSERT_EQ(webView()->frame(), kBelowBanner);

    run({action});

    EXPECT_EQ(webView()->frame(), kFullWebView);
    EXPECT_EQ(banner->superview(), nullptr);
    EXPECT_FALSE(adapter().bannerVisible());
    EXPECT_EQ(adapter().banner() != nullptr, std::string(action) == "hideBanner");
    // Drops the banner so that the next pass starts with none.
    run({"removeBanner"});
  }
}

struct TurnCase {
  const char* name;
  // Options for the first createBanner, then the calls made after it, and the container size the
  // device turns to.
  json options;
  std::vector<Call> setup;
  ui::Size turnedTo;
  std::vector<std::string> hooks;
  ui::Rect webView;
  std::optional<ui::Rect> banner;  // nullopt: not on screen
  friend void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }
};

// Turning 390×844 to 844×390 with a 300×60 banner: beside it the web view is 844 by 390-60 = 330,
// and the bottom-centre banner sits at x (844-300)/2 = 272, y 330. With orientationRenew the
// banner is destroyed and recreated as banner#2, loaded but not shown, and the web view gets its
// full frame back. A hidden banner gets no hooks. A turn that keeps the width at 390 does not
// renew and only refits the web view: 800-60 = 740.
const TurnCase kTurnCases[] = {
    {"ReplacesAtStoredPosition",
     R"({"adId":"b"})"_json,
     {{"showBanner", R"([8])"_json}},
     {844, 390},
     {"showBanner 8 0 0"},
     makeRect(0, 0, 844, 330),
     makeRect(272, 330, 300, 60)},
    {"ReplacesAtStoredCoordinates",
     R"({"adId":"b","overlap":true})"_json,
     {{"showBannerAtXY", R"([15, 100])"_json}},
     {844, 390},
     {"showBanner 10 15 100"},
     makeRect(0, 0, 844, 390),
     makeRect(15, 100, 300, 60)},
    {"RenewsBanner",
     R"({"adId":"b","orientationRenew":true})"_json,
     {{"showBanner", R"([8])"_json}},
     {844, 390},
     {"destroyAdView banner#1", "createAdView b", "loadAdView banner#2"},
     makeRect(0, 0, 844, 390),
     std::nullopt},
    {"HiddenBannerOnlyRefitsWebView",
     R"({"adId":"b","orientationRenew":true})"_json,
     {{"showBanner", R"([8])"_json}, {"hideBanner"}},
     {844, 390},
     {},
     makeRect(0, 0, 844, 390),
     std::nullopt},
    {"SameWidthKeepsWebViewBesideBanner",
     R"({"adId":"b","orientationRenew":true})"_json,
     {{"showBanner", R"([8])"_json}},
     {390, 800},
     {},
     makeRect(0, 0, 390, 740),
     makeRect(45, 740, 300, 60)},
};

class TurnTest : public AdDisplayTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(TurnTest, FollowsTheDevice) {
  const TurnCase& c = GetParam();
  adapter().bannerSize = kBanner;
  // createBanner always comes first, with the case's options as its only argument.
  std::vector<Call> setup = {{"createBanner", json::array({c.options})}};
  setup.insert(setup.end(), c.setup.begin(), c.setup.end());
  prepare(setup);

  turnDevice(c.turnedTo.width, c.turnedTo.height);

  EXPECT_EQ(adapter().calls, c.hooks);
  EXPECT_EQ(webView()->frame(), c.webView);
  auto banner = adapter().banner();
  // Even when renewed or hidden a banner object is held; only its place on screen differs.
  ASSERT_NE(banner, nullptr);
  if (c.banner) {
    EXPECT_EQ(banner->frame(), *c.banner);
    EXPECT_TRUE(adapter().bannerVisible());
  } else {
    EXPECT_EQ(banner->superview(), nullptr);
    EXPECT_FALSE(adapter().bannerVisible());
  }
}

INSTANTIATE_TEST_SUITE_P(Orientation, TurnTest, ::testing::ValuesIn(kTurnCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Landscape means the container is wider than it is tall; a square container is not landscape.
TEST_F(AdDisplayTest, LandscapeFollowsTheWebViewsContainer) {
  const std::pair<ui::Size, bool> cases[] = {
      {{390, 844}, false}, {{844, 390}, true}, {{500, 500}, false}};
  for (const auto& [size, landscape] : cases) {
    container()->setFrame(ui::Rect{{0, 0}, size});
    EXPECT_EQ(adapter().isLandscape(), landscape) << size.width << "x" << size.height;
  }
  EXPECT_EQ(adapter().presentingViewController(), controller_);
}

TEST_F(AdDisplayTest, SceneReportsBannerInScreenPoints) {
  // Answers null when the scene has no banner entry at all.
  auto sceneBanner = [] { return webshell::Scene::shared().snapshot().value("banner", json()); };
  EXPECT_EQ(sceneBanner(), nullptr);

  adapter().bannerSize = kBanner;
  run({"createBanner"});
  // Created but not shown: the entry exists with visible false.
  EXPECT_EQ(sceneBanner()["visible"], false);

  container()->setFrame(makeRect(0, 20, 390, 824));  // below a status bar
  run({"setOptions", R"([{"overlap":true}])"_json});
  run({"showBannerAtXY", R"([15, 100])"_json});
  // y is 100 inside the web view plus the container's 20, so 120; x stays 15.
  EXPECT_EQ(sceneBanner(),
            R"({"x":15.0,"y":120.0,"width":300.0,"height":60.0,"visible":true})"_json);

  run({"hideBanner"});
  EXPECT_EQ(sceneBanner()["visible"], false);
  // Removing, unlike hiding, drops the entry.
  run({"removeBanner"});
  EXPECT_EQ(sceneBanner(), nullptr);
}

// Releasing the adapter must destroy the held banner and interstitial, remove the base's
// orientation observer, take the banner off, give the web view its frame back and clear the scene
// entry.
TEST_F(AdDisplayTest, ReleasedPluginLeavesNoBannerObserverOrSceneEntry) {
  auto& center = foundation::NotificationCenter::defaultCenter();
  const std::string notification = "UIDeviceOrientationDidChangeNotification";
  adapter().bannerSize = kBanner;
  prepare({{"showBanner", R"([8])"_json}, {"prepareInterstitial", R"(["int-1"])"_json}});
  auto banner = adapter().banner();
  // Counted while the banner is shown, so the release must lower this by exactly one.
  const size_t observers = center.observerCount(notification);
  std::vector<std::string> released;
  adapter().onRelease = [&](const std::vector<std::string>& calls) { released = calls; };

  adapter_.reset();

  EXPECT_EQ(released, (std::vector<std::string>{"destroyAdView banner#1",
                                                "destroyInterstitial interstitial#1"}));
  EXPECT_EQ(center.observerCount(notification), observers - 1);
  EXPECT_EQ(banner->superview(), nullptr);
  EXPECT_EQ(webView()->frame(), kFullWebView);
  EXPECT_EQ(webshell::Scene::shared().snapshot().value("banner", json()), nullptr);

  // The device turns: nobody fits the web view to its container any more.
  container()->setFrame(makeRect(0, 0, 844, 390));
  center.post(notification);
  foundation::RunLoop::main().runPending();
  EXPECT_EQ(webView()->frame(), kFullWebView);
  EXPECT_EQ(banner->superview(), nullptr);
}

}  // namespace
}  // namespace adkit_test
