// Banner hooks: creation with the stored size and unit, loading by kind, the adjustment before the
// base places the banner, measuring and destroying.
#include <typeinfo>

#include "ad_mob_fixture.h"
#include "ui/device.h"

namespace ads_test {
namespace {

TEST_F(AdMobTest, CustomSizeIsResolvedOnceAndStored) {
  struct Case {
    const char* name;
    json options;
    adkit::AdSize expected;
  };
  const Case cases[] = {
      {"base width and height", R"({"adSize":"CUSTOM","width":300,"height":250})"_json,
       adkit::adSizeFromCGSize(300, 250)},
      {"-1 by -1 falls back to smart", R"({"adSize":"CUSTOM","width":-1,"height":-1})"_json,
       adkit::kAdSizeSmartBannerPortrait},
      {"defaults", R"({"adSize":"","width":320,"height":50})"_json, adkit::kAdSizeBanner},
  };
  for (const auto& c : cases) {
    adapter().parseOptions(c.options);
    // Right after each parseOptions the stored size reads invalid; only creating a banner resolves
    // and stores it.
    ASSERT_TRUE(sameSize(adapter().adSize(), adkit::kAdSizeInvalid)) << c.name;
    // Creation resolves the size: 300 by 250 gives that custom size, -1 by -1 gives smart
    // portrait, and an empty adSize gives the standard banner.
    auto view = std::dynamic_pointer_cast<adkit::BannerView>(adapter().createAdView("unit"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(sameSize(view->adSize(), c.expected)) << c.name;
    EXPECT_TRUE(sameSize(adapter().adSize(), c.expected)) << c.name;
  }
  // Later banners reuse the stored result, whatever the base's size now says.
  adapter().parseOptions(R"({"width":100,"height":100})"_json);
  auto later = std::dynamic_pointer_cast<adkit::BannerView>(adapter().createAdView("unit"));
  // kAdSizeBanner is what the last case stored, so the 100 by 100 just parsed is not used.
  EXPECT_TRUE(sameSize(later->adSize(), adkit::kAdSizeBanner));
}

TEST_F(AdMobTest, UnitIdChoosesTheBannerKindAndItsRequest) {
  struct Case {
    std::optional<std::string> unit;
    const std::type_info& kind;
    std::string expectedUnit;
  };
  // A missing or empty unit falls back to the default unit. A unit starting with "/" selects the
  // ad-manager kind, while a leading space keeps the plain kind and the unit text as given.
  const Case cases[] = {
      {std::nullopt, typeid(adkit::BannerView), "ca-app-pub-3940256099942544/2934735716"},
      {"", typeid(adkit::BannerView), "ca-app-pub-3940256099942544/2934735716"},
      {"ca-app-pub-1/2", typeid(adkit::BannerView), "ca-app-pub-1/2"},
      {" /6499/example", typeid(adkit::BannerView), " /6499/example"},
      {"/6499/example", typeid(adkit::AdManagerBannerView), "/6499/example"},
  };
  for (const auto& c : cases) {
    auto view = adapter().createAdView(c.unit);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(typeid(*view), c.kind) << c.expectedUnit;
    auto banner = std::static_pointer_cast<adkit::BannerView>(view);
    EXPECT_EQ(banner->adUnitID(), c.expectedUnit);
    // The banner is rooted in the hosting controller and uses the adapter itself as its delegate.
    EXPECT_EQ(banner->rootViewController(), controller_);
    EXPECT_EQ(banner->delegate().get(), static_cast<adkit::BannerViewDelegate*>(&adapter()));

    adapter().loadAdView(view);
    ASSERT_NE(banner->lastRequest(), nullptr);
    // Loading sends an ad-manager request exactly when the view is the ad-manager kind.
    bool adManagerRequest =
        dynamic_cast<const adkit::AdManagerRequest*>(banner->lastRequest().get()) != nullptr;
    EXPECT_EQ(adManagerRequest, c.kind == typeid(adkit::AdManagerBannerView)) << c.expectedUnit;
  }
}

// Only the network's own banner kinds are loaded and have their delegate cleared; a subclass is
// skipped for both. Every view, plain ones too, is removed from its superview on destroy.
TEST_F(AdMobTest, OnlyTheExactBannerKindsAreLoadedAndDetached) {
  class OwnBanner : public adkit::BannerView {
   public:
    using BannerView::BannerView;
  };
  auto subclass = std::make_shared<OwnBanner>(adkit::kAdSizeBanner);
  subclass->setDelegate(adapter_);
  auto plain = std::make_shared<ui::View>(ui::makeRect(0, 0, 320, 50));
  auto banner = std::static_pointer_cast<adkit::BannerView>(adapter().createAdView("unit"));
  for (const auto& view : std::vector<std::shared_ptr<ui::View>>{subclass, plain, banner}) {
    container()->addSubview(view);
    adapter().loadAdView(view);
    adapter().destroyAdView(view);
    EXPECT_EQ(view->superview(), nullptr);
  }
  EXPECT_FALSE(subclass->isLoading());
  EXPECT_NE(subclass->delegate(), nullptr);
  EXPECT_TRUE(banner->isLoading());
  EXPECT_EQ(banner->delegate(), nullptr);
  // Null is passed to both hooks; the test requires only that they return.
  adapter().loadAdView(nullptr);
  adapter().destroyAdView(nullptr);
}

// The height is cast toward zero and clamped: 50.9 gives 50, 1e12 gives the largest int
// 2147483647, and a null view gives 0.
TEST_F(AdMobTest, HeightIsTruncatedTowardZero) {
  auto view = std::make_shared<ui::View>(ui::makeRect(0, 0, 320, 50.9));
  EXPECT_EQ(adapter().getAdViewHeight(view), 50);
  view->setFrame(ui::makeRect(0, 0, 320, 1e12));
  EXPECT_EQ(adapter().getAdViewHeight(view), 2147483647);
  EXPECT_EQ(adapter().getAdViewHeight(nullptr), 0);
}

// What the base receives from the adapter's show, and what is logged on the way.
TEST_F(AdMobTest, ShowBannerPutsTheBannerAboveTheBottomSafeArea) {
  // Each case sets screen, system version, idiom and key window, then shows at y 100. On a phone
  // the adapter replaces y by screen height minus bottom padding minus banner height, truncated:
  // 812-34-50 = 728, 812-34-50.5 = 727.5 → 727, landscape 375-21-32 = 322. Before 11, or with no
  // key window, the padding is 0, giving 762. A device that does not answer its idiom counts as a
  // phone. A pad keeps y 100 and logs nothing.
  struct Case {
    const char* name;
    double screenWidth, screenHeight;
    const char* ios;
    ui::InterfaceIdiom idiom;
    bool answersIdiom;
    bool keyWindow;
    double bannerHeight;
    int expectedY;
    std::vector<std::string> log;
  };
  // The first logged line is the screen size with six decimals. The second appears only from
  // version 11 on.
  const std::string portraitWidth = "width=375.000000, height=812.000000";
  const Case cases[] = {
      {"phone",
       375,
       812,
       "17.0",
       ui::InterfaceIdiom::Phone,
       true,
       true,
       50,
       728,
       {portraitWidth, "bottomPadding=34.000000, topPadding=44.000000, bannerHeight=50.000000"}},
      {"fraction dropped",
       375,
       812,
       "11.0.0",
       ui::InterfaceIdiom::Phone,
       true,
       true,
       50.5,
       727,
       {portraitWidth, "bottomPadding=34.000000, topPadding=44.000000, bannerHeight=50.500000"}},
      {"landscape",
       812,
       375,
       "17.0",
       ui::InterfaceIdiom::Phone,
       true,
       true,
       32,
       322,
       {"width=812.000000, height=375.000000",
        "bottomPadding=21.000000, topPadding=0.000000, bannerHeight=32.000000"}},
      {"before iOS 11",
       375,
       812,
       "10.3",
       ui::InterfaceIdiom::Phone,
       true,
       true,
       50,
       762,
       {portraitWidth}},
      {"no key window",
       375,
       812,
       "17.0",
       ui::InterfaceIdiom::Phone,
       true,
       false,
       50,
       762,
       {portraitWidth, "bottomPadding=0.000000, topPadding=0.000000, bannerHeight=50.000000"}},
      {"no idiom answer",
       375,
       812,
       "17.0",
       ui::InterfaceIdiom::Pad,
       false,
       true,
       50,
       728,
       {portraitWidth, "bottomPadding=34.000000, topPadding=44.000000, bannerHeight=50.000000"}},
      {"pad", 768, 1024, "17.0", ui::InterfaceIdiom::Pad, true, true, 90, 100, {}},
  };
  // One banner is created up front and reused by every case.
  run("setOptions", R"([{"overlap":true,"adSize":"BANNER"}])"_json);
  run("createBanner", R"(["unit"])"_json);
  for (const auto& c : cases) {
    turnTo(c.screenWidth, c.screenHeight);
    auto& device = ui::Device::current();
    device.setSystemVersion(c.ios);
    device.setUserInterfaceIdiom(c.idiom);
    device.setRespondsToUserInterfaceIdiom(c.answersIdiom);
    if (c.keyWindow) {
      window_->makeKeyAndVisible();
    } else {
      // Clearing the application leaves no key window, so both paddings log as 0.
      ui::Application::shared().reset();
    }
    bannerView()->setFrame(ui::makeRect(0, 0, 320, c.bannerHeight));

    foundation::LogCapture log;
    // The x value 7 and the position kind always pass through unchanged.
    adapter().showBanner(adkit::kPositionXY, 7, 100);
    EXPECT_EQ(adapter().adPosition(), adkit::kPositionXY) << c.name;
    EXPECT_EQ(adapter().posX(), 7) << c.name;
    EXPECT_EQ(adapter().posY(), c.expectedY) << c.name;
    EXPECT_EQ(log.lines(), c.log) << c.name;
  }
}

// With no banner created the height logs as 0, and the show still runs its phone path.
TEST_F(AdMobTest, ShowBannerWithoutBannerStillReachesTheBase) {
  foundation::LogCapture log;
  adapter().showBanner(adkit::kPositionTopLeft, 1, 2);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "width=375.000000, height=812.000000",
                "bottomPadding=34.000000, topPadding=44.000000, bannerHeight=0.000000"}));
}

// Showing resizes a smart banner to the current orientation, e.g. landscape 812 by 375 gives an
// 812 by 32 frame. The switch lines are logged only when isTesting is set.
TEST_F(AdMobTest, SmartBannerTakesTheSizeOfTheCurrentOrientationWhenShown) {
  struct Case {
    bool testing;
    std::vector<std::string> switchLines;
  };
  const Case cases[] = {
      {false, {}},
      {true, {"change smart banner to landscape mode", "change smart banner to portrait mode"}},
  };
  for (const auto& c : cases) {
    turnTo(375, 812);
    adapter().parseOptions({{"adSize", "SMART_BANNER"}, {"isTesting", c.testing}});
    run("createBanner", R"(["unit"])"_json);
    auto banner = bannerView();
    // Creation in portrait gives smart portrait.
    ASSERT_TRUE(sameSize(banner->adSize(), adkit::kAdSizeSmartBannerPortrait));

    foundation::LogCapture log;
    turnTo(812, 375);
    adapter().showBanner(adkit::kPositionBottomCenter, 0, 0);
    EXPECT_TRUE(sameSize(banner->adSize(), adkit::kAdSizeSmartBannerLandscape));
    EXPECT_EQ(banner->frame().size, (ui::Size{812, 32}));
    adapter().showBanner(adkit::kPositionBottomCenter, 0, 0);  // already matching: no switch
    turnTo(375, 812);
    adapter().showBanner(adkit::kPositionBottomCenter, 0, 0);
    EXPECT_TRUE(sameSize(banner->adSize(), adkit::kAdSizeSmartBannerPortrait));

    std::vector<std::string> switches;
    for (const auto& line : log.lines()) {
      if (line.rfind("change smart banner", 0) == 0) switches.push_back(line);
    }
    EXPECT_EQ(switches, c.switchLines) << "testing " << c.testing;
    // The stored size stays as the name was read.
    EXPECT_TRUE(sameSize(adapter().adSize(), adkit::kAdSizeSmartBannerPortrait));
    // Removing the banner lets the next case create a fresh one with its own options.
    run("removeBanner");
  }
  // A standard size is never switched.
  adapter().parseOptions(R"({"adSize":"BANNER"})"_json);
  run("createBanner", R"(["unit"])"_json);
  turnTo(812, 375);
  adapter().showBanner(adkit::kPositionBottomCenter, 0, 0);
  // A standard size keeps kAdSizeBanner even in landscape.
  EXPECT_TRUE(sameSize(bannerView()->adSize(), adkit::kAdSizeBanner));
}

// On a pad the smart banner switches silently to 1024 by 90 in landscape, and the given y 6 is
// kept rather than recomputed.
TEST_F(AdMobTest, PadSwitchesSmartBannersWithoutLogs) {
  ui::Device::current().setUserInterfaceIdiom(ui::InterfaceIdiom::Pad);
  run("createBanner", R"(["unit"])"_json);  // smart portrait, the initial size
  turnTo(1024, 768);
  foundation::LogCapture log;
  adapter().showBanner(adkit::kPositionXY, 5, 6);
  EXPECT_TRUE(sameSize(bannerView()->adSize(), adkit::kAdSizeSmartBannerLandscape));
  EXPECT_EQ(bannerView()->frame().size, (ui::Size{1024, 90}));
  EXPECT_EQ(adapter().posY(), 6);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace ads_test
