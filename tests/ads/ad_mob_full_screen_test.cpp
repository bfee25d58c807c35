// Interstitial and rewarded video hooks.
#include <typeinfo>

#include "ad_mob_fixture.h"

namespace ads_test {
namespace {

std::string presented(const std::shared_ptr<webshell::WebViewController>& controller) {
  auto shown = controller->presentedViewController();
  return shown ? shown->presentationName() : "";
}

TEST_F(AdMobTest, InterstitialKindAndUnitFromTheUnitId) {
  struct Case {
    std::optional<std::string> unit;
    const std::type_info& kind;
    std::string expectedUnit;
  };
  // An absent or empty unit falls back to one default unit and the plain Interstitial; only text
  // starting exactly with "/" picks AdManagerInterstitial, and the unit is never trimmed, so "
  // /6499/example" stays plain and keeps its leading space.
  const Case cases[] = {
      {std::nullopt, typeid(adkit::Interstitial), "ca-app-pub-3940256099942544/4411468910"},
      {"", typeid(adkit::Interstitial), "ca-app-pub-3940256099942544/4411468910"},
      {" /6499/example", typeid(adkit::Interstitial), " /6499/example"},
      {"/6499/example", typeid(adkit::AdManagerInterstitial), "/6499/example"},
  };
  // Stored once for every case; only an AdManagerInterstitial is expected to carry this targeting
  // and exclusion into its request.
  adapter().parseOptions(R"({"customTargeting":{"k":"v"},"exclude":["news"]})"_json);
  for (const auto& c : cases) {
    // Forcing the flag on first makes the check after creating prove that creation clears it, not
    // that it merely started false.
    adapter().setInterstitialReady(true);
    auto object = adapter().createInterstitial(c.unit);
    EXPECT_FALSE(adapter().interstitialReady());
    ASSERT_NE(object, nullptr);
    // typeid on the dereferenced object reports its dynamic class, so a subclass of the expected
    // kind would not pass.
    EXPECT_EQ(typeid(*object), c.kind);
    auto interstitial = std::static_pointer_cast<adkit::Interstitial>(object);
    EXPECT_EQ(interstitial->adUnitID(), c.expectedUnit);
    // The adapter is compared through its InterstitialDelegate pointer because a base-class
    // subobject may sit at a different address from the adapter itself.
    EXPECT_EQ(interstitial->delegate().get(),
              static_cast<adkit::InterstitialDelegate*>(&adapter()));

    adapter().loadInterstitial(object);
    // dynamic_pointer_cast yields null for a request that is not an AdManagerRequest, which is how
    // the two branches below tell the kinds apart.
    auto request =
        std::dynamic_pointer_cast<const adkit::AdManagerRequest>(interstitial->lastRequest());
    if (c.kind == typeid(adkit::AdManagerInterstitial)) {
      ASSERT_NE(request, nullptr);
      EXPECT_EQ(request->customTargeting(), R"({"k":"v"})"_json);
      EXPECT_EQ(request->categoryExclusions(), R"(["news"])"_json);
    } else {
      ASSERT_NE(interstitial->lastRequest(), nullptr);
      EXPECT_EQ(request, nullptr);
    }
  }
  // Anything else is not loaded, and nothing at all is no failure.
  adapter().loadInterstitial(std::make_shared<adkit::AdObject>());
  // No expectation follows: the test passes as long as the bare-object and null calls neither
  // throw nor crash.
  adapter().loadInterstitial(nullptr);
  adapter().showInterstitial(nullptr);
  adapter().destroyInterstitial(nullptr);
}

// The ready flag comes only from the network's load completion, so a show issued while the load is
// pending presents nothing.
TEST_F(AdMobTest, InterstitialIsShownOnlyWhenReady) {
  auto interstitial =
      std::static_pointer_cast<adkit::Interstitial>(adapter().createInterstitial("unit"));
  adapter().loadInterstitial(interstitial);
  adapter().showInterstitial(interstitial);  // still loading
  EXPECT_EQ(presented(controller_), "");

  network().completeLoad(*interstitial);
  adapter().showInterstitial(interstitial);
  EXPECT_EQ(presented(controller_), "interstitial");
  EXPECT_TRUE(interstitial->isPresented());

  adapter().destroyInterstitial(interstitial);  // neither dismisses nor touches the ready flag
  // Destroying detaches the adapter as delegate, so later callbacks from this object no longer
  // reach it.
  EXPECT_EQ(interstitial->delegate(), nullptr);
  EXPECT_EQ(presented(controller_), "interstitial");
  EXPECT_TRUE(adapter().interstitialReady());
}

// Status 1 comes back both while the load is pending and after it failed; only the presented view
// shows that nothing went on screen.
TEST_F(AdMobTest, ShowingAnInterstitialThatFailedOrLoadsStillAnswersOk) {
  run("prepareInterstitial", R"(["unit"])"_json);
  auto loading = heldInterstitial();
  EXPECT_EQ(run("showInterstitial")["status"], 1);
  network().failLoad(*loading, 3, "No ad to show.");
  EXPECT_EQ(heldInterstitial(), loading);  // the failed one stays in the slot
  EXPECT_EQ(run("showInterstitial")["status"], 1);
  EXPECT_EQ(presented(controller_), "");
}

TEST_F(AdMobTest, SecondPrepareDropsTheFirstInterstitial) {
  run("prepareInterstitial", R"([{"adId":"unit-1","autoShow":false}])"_json);
  // The weak pointer lets the test see at the end whether anything besides its own keepFirst still
  // holds the first interstitial.
  std::weak_ptr<adkit::Interstitial> first = heldInterstitial();
  auto keepFirst = first.lock();
  network().completeLoad(*keepFirst);
  EXPECT_TRUE(adapter().interstitialReady());
  takeEvents();

  run("prepareInterstitial", R"(["unit-2"])"_json);
  EXPECT_FALSE(adapter().interstitialReady());
  EXPECT_EQ(keepFirst->delegate(), nullptr);
  EXPECT_EQ(heldInterstitial()->adUnitID(), "unit-2");
  network().leaveApplication(*keepFirst);  // a late callback of the first reaches nobody
  EXPECT_TRUE(takeEvents().empty());
  keepFirst.reset();
  // Once the test drops its own reference the first object is gone, so the adapter kept no
  // reference to it after the second prepare.
  EXPECT_TRUE(first.expired());
}

// Unlike interstitials, the video keeps the unit exactly as given, absent and empty included, and
// its request ignores every stored option, even testing mode.
TEST_F(AdMobTest, RewardedVideoLoadsWithABareRequestAndTheUnitAsGiven) {
  auto video = adkit::RewardBasedVideoAd::sharedInstance();
  run("setOptions",
      R"([{"isTesting":true,"adExtras":{"a":"1"},"location":[1,2],"forChild":"yes"}])"_json);
  for (const auto& unit : {std::optional<std::string>{}, std::optional<std::string>{""},
                           std::optional<std::string>{"rv-2"}}) {
    foundation::LogCapture log;
    EXPECT_EQ(adapter().prepareRewardVideoAd(unit), nullptr);
    EXPECT_EQ(video->adUnitID(), unit);
    EXPECT_EQ(video->delegate().get(), static_cast<adkit::RewardBasedVideoAdDelegate*>(&adapter()));
    auto request = video->lastRequest();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(typeid(*request), typeid(adkit::Request));
    EXPECT_TRUE(request->testDevices().empty());
    EXPECT_FALSE(request->location());
    EXPECT_EQ(request->childDirectedTag(), adkit::ChildDirectedTag::Unset);
    EXPECT_TRUE(request->networkExtras().empty());
    // The capture lives for one iteration, so this proves that no line, such as the test-device
    // line that testing mode writes for other requests, was logged for this unit.
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST_F(AdMobTest, RewardedVideoShowAnswersWhetherItWentOnScreen) {
  auto video = adkit::RewardBasedVideoAd::sharedInstance();
  // Status 9 with a null message is the answer whenever the video did not go on screen.
  json notShown = R"({"status":9,"message":null})"_json;
  auto statusOf = [](const json& result) {
    return json{{"status", result["status"]}, {"message", result["message"]}};
  };

  EXPECT_EQ(statusOf(run("showRewardVideoAd")), notShown);  // before any load
  run("prepareRewardVideoAd", R"(["rv-1"])"_json);
  network().failLoad(*video, 3, "No ad to show.");
  EXPECT_EQ(statusOf(run("showRewardVideoAd")), notShown);
  EXPECT_EQ(presented(controller_), "");

  run("prepareRewardVideoAd", R"(["rv-1"])"_json);
  network().completeLoad(*video);
  EXPECT_EQ(presented(controller_), "");  // a loaded video waits for the page
  EXPECT_EQ(run("showRewardVideoAd")["status"], 1);
  EXPECT_EQ(presented(controller_), "rewardvideo");
}

TEST_F(AdMobTest, ReadyRewardedVideoBehindAnotherFullScreenAdIsNotReportedShown) {
  auto video = adkit::RewardBasedVideoAd::sharedInstance();
  run("prepareRewardVideoAd", R"(["rv-1"])"_json);
  network().completeLoad(*video);
  // Given only a unit, a loaded interstitial goes on screen by itself once the main run loop runs
  // its pending work, which the assertion below requires.
  run("prepareInterstitial", R"(["unit"])"_json);
  network().completeLoad(*heldInterstitial());
  foundation::RunLoop::main().runPending();
  ASSERT_EQ(presented(controller_), "interstitial");

  // Another full-screen ad already covers the screen, so the show answers 9 rather than 1.
  EXPECT_EQ(run("showRewardVideoAd")["status"], 9);
  EXPECT_TRUE(video->isReady());  // still there for a later show
}

}  // namespace
}  // namespace ads_test
