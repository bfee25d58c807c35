// The ad network's callbacks as ad events in the page, and the automatic showings they post.
#include <functional>
#include <limits>
#include <utility>

#include "ad_event_expectation.h"
#include "ad_mob_fixture.h"

namespace ads_test {
namespace {

// Calls a function with each message the native side sends (instead of recording it).
class WatchingBridge : public webshell::Bridge {
 public:
  // Replaces the recording bridge so a test can look at adapter state at the very moment a message
  // is sent.
  explicit WatchingBridge(std::function<void(const json&)> watch) : watch_(std::move(watch)) {}
  void start() override {}
  void send(const json& message) override { watch_(message); }
  void stop() override {}

 private:
  std::function<void(const json&)> watch_;
};

// Each step runs its action, drains the main queue, and compares the events sent since the
// previous step. The steps share one banner, interstitial and video, so their order matters.
TEST_F(AdMobTest, EveryCallbackFiresItsEvent) {
  // Nothing shows by itself here: only the events count.
  run("setOptions", R"([{"autoShow":false}])"_json);
  auto banner = std::static_pointer_cast<adkit::BannerView>(adapter().createAdView("unit"));
  // The height of 50.9 is truncated, so the loaded event's adType reads "banner,50".
  banner->setFrame(ui::makeRect(0, 0, 320, 50.9));
  auto interstitial =
      std::static_pointer_cast<adkit::Interstitial>(adapter().createInterstitial("unit"));
  adapter().setInterstitial(interstitial);
  auto video = adkit::RewardBasedVideoAd::sharedInstance();
  adapter().prepareRewardVideoAd("rv");
  // A reason full of characters that need escaping must reach the page unchanged in the event
  // data.
  const std::string oddReason = "Bad 'unit' \\ here\nand\r\nthere \xe2\x80\xa8 end";

  struct Step {
    const char* name;
    std::function<void()> action;
    std::vector<json> events;
  };
  const std::vector<Step> steps = {
      {"banner loaded",
       [&] {
         adapter().loadAdView(banner);
         network().completeLoad(*banner);
       },
       {event("onAdLoaded", "banner,50")}},
      {"banner failed",
       [&] {
         adapter().loadAdView(banner);
         network().failLoad(*banner, 3, "No ad to show.");
       },
       {event("onAdFailLoad", "banner", {{"error", 3}, {"reason", "No ad to show."}})}},
      {"banner opens", [&] { network().presentScreen(*banner); }, {event("onAdPresent", "banner")}},
      {"banner closes",
       [&] { network().dismissScreen(*banner); },
       {event("onAdDismiss", "banner")}},
      {"banner leaves",
       [&] { network().leaveApplication(*banner); },
       {event("onAdLeaveApp", "banner")}},
      {"interstitial failed",
       [&] {
         adapter().loadInterstitial(interstitial);
         network().failLoad(*interstitial, -7, oddReason);
       },
       {event("onAdFailLoad", "interstitial", {{"error", -7}, {"reason", oddReason}})}},
      {"interstitial loaded",
       [&] {
         adapter().loadInterstitial(interstitial);
         network().completeLoad(*interstitial);
       },
       {event("onAdLoaded", "interstitial")}},
      {"interstitial leaves",
       [&] { network().leaveApplication(*interstitial); },
       {event("onAdLeaveApp", "interstitial")}},
      {"interstitial presented",
       [&] { adapter().showInterstitial(interstitial); },
       {event("onAdPresent", "interstitial")}},
      {"interstitial dismissed",
       [&] { controller_->dismissPresentedViewController(); },
       {event("onAdDismiss", "interstitial")}},
      {"video failed",
       [&] { network().failLoad(*video, 2, "Network error."); },
       {event("onAdFailLoad", "rewardvideo", {{"error", 2}, {"reason", "Network error."}})}},
      {"video loaded",
       [&] {
         adapter().prepareRewardVideoAd("rv");
         network().completeLoad(*video);
       },
       {event("onAdLoaded", "rewardvideo")}},
      {"video opens and plays",
       [&] { adapter().showRewardVideoAd(nullptr); },
       {event("onAdWillPresent", "rewardvideo"), event("onAdWillPresent", "rewardvideo")}},
      {"video rewards",
       [&] {
         // The reward arrives as onAdPresent with its amount as a double: 10 becomes 10.0.
         network().grantReward(*video, {"coins", 10});
       },
       {event("onAdPresent", "rewardvideo", {{"rewardType", "coins"}, {"rewardAmount", 10.0}})}},
      {"video rewards a fraction without type",
       [&] {
         // An empty reward type is passed through as an empty string.
         network().grantReward(*video, {"", 2.5});
       },
       {event("onAdPresent", "rewardvideo", {{"rewardType", ""}, {"rewardAmount", 2.5}})}},
      {"video leaves",
       [&] { network().leaveApplication(*video); },
       {event("onAdLeaveApp", "rewardvideo")}},
      {"video closes", [&] { network().dismiss(*video); }, {event("onAdDismiss", "rewardvideo")}},
  };
  // Drops whatever was sent during setup, so the first step sees only its own events.
  takeEvents();
  for (const auto& step : steps) {
    step.action();
    // Events may be posted rather than sent inside the callback, so the queue runs before they are
    // read.
    foundation::RunLoop::main().runPending();
    EXPECT_EQ(takeEvents(), step.events) << step.name;
  }
}

// "nan" or "inf" in the data would be no number, and the event would be lost.
TEST_F(AdMobTest, RewardOfNonFiniteAmountFiresItsOneEventWithZero) {
  // Each non-finite amount is sent as 0.0, in exactly one event and with no log line.
  const std::pair<const char*, double> amounts[] = {
      {"not a number", std::numeric_limits<double>::quiet_NaN()},
      {"infinite", std::numeric_limits<double>::infinity()},
      {"negative infinite", -std::numeric_limits<double>::infinity()},
  };
  auto video = adkit::RewardBasedVideoAd::sharedInstance();
  adapter().prepareRewardVideoAd("rv");
  // The video is loaded and shown first, so a reward arrives as it would during playback.
  network().completeLoad(*video);
  adapter().showRewardVideoAd(nullptr);
  takeEvents();
  for (const auto& [name, amount] : amounts) {
    foundation::LogCapture log;
    network().grantReward(*video, {"coins", amount});
    foundation::RunLoop::main().runPending();
    EXPECT_EQ(takeEvents(),
              std::vector<json>{event("onAdPresent", "rewardvideo",
                                      {{"rewardType", "coins"}, {"rewardAmount", 0.0}})})
        << name;
    EXPECT_TRUE(log.lines().empty()) << name;
  }
}

// The load callback sends its event at once but only posts the show. The position read when the
// posted show runs is used, here 2, set after the callback.
TEST_F(AdMobTest, LoadedHiddenBannerIsShownAfterItsEventAtThePositionStoredThen) {
  run("createBanner", R"(["unit"])"_json);
  auto banner = bannerView();
  foundation::LogCapture log;
  network().completeLoad(*banner);
  EXPECT_FALSE(adapter().bannerVisible());  // posted, not shown inside the callback
  EXPECT_EQ(takeEvents(), std::vector<json>{event("onAdLoaded", "banner,50")});
  EXPECT_TRUE(log.lines().empty());

  // Set after the callback but before the posted show runs.
  adapter().parseOptions(R"({"position":2})"_json);
  foundation::RunLoop::main().runPending();
  EXPECT_TRUE(adapter().bannerVisible());
  EXPECT_EQ(adapter().adPosition(), 2);
  // The adapter's own show ran, not only the base's placement: its phone lines are there.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "width=375.000000, height=812.000000",
                "bottomPadding=34.000000, topPadding=44.000000, bannerHeight=50.000000",
            }));

  // A refresh of the visible banner only fires the event.
  log.clear();
  // Reloading a visible banner fires the event only; no show runs and nothing is logged.
  adapter().loadAdView(banner);
  network().completeLoad(*banner);
  foundation::RunLoop::main().runPending();
  EXPECT_EQ(takeEvents(), std::vector<json>{event("onAdLoaded", "banner,50")});
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(AdMobTest, LoadedBannerWithoutAutomaticShowingStaysHidden) {
  // autoShow false in the create arguments keeps the loaded banner hidden.
  run("createBanner", R"([{"adId":"unit","autoShow":false}])"_json);
  network().completeLoad(*bannerView());
  foundation::RunLoop::main().runPending();
  EXPECT_FALSE(adapter().bannerVisible());
  EXPECT_EQ(takeEvents(), std::vector<json>{event("onAdLoaded", "banner,50")});
}

// The posted show presents only if the slot still holds the loaded interstitial. Emptying the slot
// first, or turning automatic showing off, leaves nothing presented and sends no onAdPresent.
TEST_F(AdMobTest, LoadedInterstitialIsShownWhenTheSlotStillHoldsItThen) {
  struct Case {
    const char* name;
    json prepareArgs;
    bool emptySlotBeforeRun;
    std::string presented;
  };
  const Case cases[] = {
      {"automatic", R"(["unit"])"_json, false, "interstitial"},
      {"slot emptied before it runs", R"(["unit"])"_json, true, ""},
      {"automatic showing off", R"([{"adId":"unit","autoShow":false}])"_json, false, ""},
  };
  for (const auto& c : cases) {
    run("prepareInterstitial", c.prepareArgs);
    takeEvents();
    network().completeLoad(*heldInterstitial());
    EXPECT_TRUE(adapter().interstitialReady()) << c.name;
    EXPECT_EQ(controller_->presentedViewController(), nullptr) << c.name;
    if (c.emptySlotBeforeRun) adapter().setInterstitial(nullptr);
    foundation::RunLoop::main().runPending();

    auto shown = controller_->presentedViewController();
    EXPECT_EQ(shown ? shown->presentationName() : "", c.presented) << c.name;
    std::vector<json> expected{event("onAdLoaded", "interstitial")};
    if (!c.presented.empty()) expected.push_back(event("onAdPresent", "interstitial"));
    EXPECT_EQ(takeEvents(), expected) << c.name;
    // Dismissing and removing clears the slot for the next case's prepare.
    controller_->dismissPresentedViewController();
    run("removeInterstitial");
  }
}

// When onAdDismiss is sent the adapter still holds the interstitial with its delegate. Both are
// released after the event, while interstitialReady stays true.
TEST_F(AdMobTest, DismissedInterstitialIsDestroyedAfterItsEvent) {
  run("prepareInterstitial", R"(["unit"])"_json);
  auto interstitial = heldInterstitial();
  network().completeLoad(*interstitial);
  foundation::RunLoop::main().runPending();
  ASSERT_TRUE(interstitial->isPresented());

  bool heldAtEvent = false;
  // The watcher records the adapter's state at the moment onAdDismiss goes out, before any cleanup
  // that follows it.
  webshell::setBridge(std::make_shared<WatchingBridge>([&](const json& message) {
    if (message.value("type", "") == "event" && message.value("name", "") == "onAdDismiss") {
      heldAtEvent = adapter().interstitial() != nullptr && interstitial->delegate() != nullptr;
    }
  }));
  controller_->dismissPresentedViewController();  // the user closes it
  // Restores a recording bridge so sends after this point still have a bridge.
  webshell::setBridge(std::make_shared<testing_support::RecordingBridge>());
  EXPECT_TRUE(heldAtEvent);
  EXPECT_EQ(adapter().interstitial(), nullptr);
  EXPECT_EQ(interstitial->delegate(), nullptr);
  EXPECT_TRUE(adapter().interstitialReady());  // only the next creation clears it
}

}  // namespace
}  // namespace ads_test
