// The simulated ad network client: sizes and banner frames, loads in manual and automatic mode,
// full-screen presentation, the rewarded video's play time and weak delegates.
#include "adkit/ad_network.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "adkit/ad_size.h"
#include "adkit/banner_view.h"
#include "adkit/interstitial.h"
#include "adkit/rewarded_video.h"
#include "foundation/command_line.h"
#include "foundation/format.h"
#include "foundation/run_loop.h"
#include "support/test_support.h"
#include "support/ui_printers.h"
#include "ui/application.h"
#include "ui/device.h"
#include "ui/screen.h"
#include "ui/view_controller.h"

namespace {

using adkit::AdNetwork;
using adkit::AdSize;

// Every callback as one line, e.g. "interstitialDidFailToReceiveAd 3 No ad to show.".
class RecordingDelegate : public adkit::BannerViewDelegate,
                          public adkit::InterstitialDelegate,
                          public adkit::RewardBasedVideoAdDelegate {
 public:
  // Callbacks are kept in the order they arrive. A reward entry carries the type and then the
  // amount with six decimals, so an empty type leaves two spaces, as in "rewardDidRewardUser
  // 2.500000".
  std::vector<std::string> calls;

  void adViewDidReceiveAd(const std::shared_ptr<adkit::BannerView>&) override {
    calls.push_back("adViewDidReceiveAd");
  }
  void adViewDidFailToReceiveAd(const std::shared_ptr<adkit::BannerView>&,
                                const foundation::Error& e) override {
    calls.push_back("adViewDidFailToReceiveAd " + describe(e));
  }
  void adViewWillPresentScreen(const std::shared_ptr<adkit::BannerView>&) override {
    calls.push_back("adViewWillPresentScreen");
  }
  void adViewDidDismissScreen(const std::shared_ptr<adkit::BannerView>&) override {
    calls.push_back("adViewDidDismissScreen");
  }
  void adViewWillLeaveApplication(const std::shared_ptr<adkit::BannerView>&) override {
    calls.push_back("adViewWillLeaveApplication");
  }

  void interstitialDidReceiveAd(const std::shared_ptr<adkit::Interstitial>&) override {
    calls.push_back("interstitialDidReceiveAd");
  }
  void interstitialDidFailToReceiveAd(const std::shared_ptr<adkit::Interstitial>&,
                                      const foundation::Error& e) override {
    calls.push_back("interstitialDidFailToReceiveAd " + describe(e));
  }
  void interstitialWillPresentScreen(const std::shared_ptr<adkit::Interstitial>&) override {
    calls.push_back("interstitialWillPresentScreen");
  }
  void interstitialDidDismissScreen(const std::shared_ptr<adkit::Interstitial>&) override {
    calls.push_back("interstitialDidDismissScreen");
  }
  void interstitialWillLeaveApplication(const std::shared_ptr<adkit::Interstitial>&) override {
    calls.push_back("interstitialWillLeaveApplication");
  }

  void rewardBasedVideoAdDidReceiveAd(const std::shared_ptr<adkit::RewardBasedVideoAd>&) override {
    calls.push_back("rewardDidReceiveAd");
  }
  void rewardBasedVideoAdDidFailToLoad(const std::shared_ptr<adkit::RewardBasedVideoAd>&,
                                       const foundation::Error& e) override {
    calls.push_back("rewardDidFailToLoad " + describe(e));
  }
  void rewardBasedVideoAdDidOpen(const std::shared_ptr<adkit::RewardBasedVideoAd>&) override {
    calls.push_back("rewardDidOpen");
  }
  void rewardBasedVideoAdDidStartPlaying(
      const std::shared_ptr<adkit::RewardBasedVideoAd>&) override {
    calls.push_back("rewardDidStartPlaying");
  }
  void rewardBasedVideoAdDidRewardUser(const std::shared_ptr<adkit::RewardBasedVideoAd>&,
                                       const adkit::AdReward& r) override {
    // formatF gives six decimals here, as the expected lines show: 2.5 becomes 2.500000 and 10
    // becomes 10.000000.
    calls.push_back("rewardDidRewardUser " + r.type + " " + foundation::formatF(r.amount));
  }
  void rewardBasedVideoAdDidClose(const std::shared_ptr<adkit::RewardBasedVideoAd>&) override {
    calls.push_back("rewardDidClose");
  }
  void rewardBasedVideoAdWillLeaveApplication(
      const std::shared_ptr<adkit::RewardBasedVideoAd>&) override {
    calls.push_back("rewardWillLeaveApplication");
  }

 private:
  // Writes the code, a space, then the description. For example, code 3 with "No ad to show."
  // gives "3 No ad to show.".
  static std::string describe(const foundation::Error& e) {
    return std::to_string(e.code) + " " + e.localizedDescription;
  }
};

using Calls = std::vector<std::string>;

// Each test starts from default device settings and a reset shared network, and it may change the
// launch settings freely because the fixture restores them afterwards.
class AdNetworkTest : public ::testing::Test {
 protected:
  AdNetworkTest() {
    // Saving the current settings first lets tests write adFill, adLatency and adDismissAfter
    // directly. The reset then drops any pending load left in the shared network.
    saved_ = foundation::LaunchSettings::current();
    ui::configureDevice(foundation::LaunchSettings{});
    AdNetwork::shared().reset();
  }
  ~AdNetworkTest() override {
    // The network is reset before the saved settings come back and the device is reconfigured, so
    // no load from this test stays pending into the next one.
    AdNetwork::shared().reset();
    foundation::LaunchSettings::current() = saved_;
    ui::configureDevice(foundation::LaunchSettings{});
  }

  // This advances the main run loop. The tests depend on timed work landing at exact offsets, such
  // as nothing at 0.49 s and the outcome at 0.5 s.
  void runFor(double seconds) { foundation::RunLoop::main().runFor(seconds); }

  // Members are built in declaration order and destroyed in reverse. That makes this scope the
  // first member built and the last destroyed.
  testing_support::ManualClockScope clock_;
  foundation::LaunchSettings saved_;
  // The test owns the delegate and the ads do not keep it alive (see the test on gone delegates),
  // so it must outlive every call it records.
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  std::shared_ptr<ui::ViewController> presenter_ = std::make_shared<ui::ViewController>();
};

// ---- Sizes ----

TEST(AdSizeTest, ConversionAndComparison) {
  struct Case {
    AdSize a, b;
    bool equal;
  };
  // Equality needs width, height and flags all to match. -1x-1 built from a plain size equals the
  // invalid constant, -1x50 does not, and two smart banners differ even though their dimensions
  // may look alike.
  const Case cases[] = {
      {adkit::adSizeFromCGSize(-1, -1), adkit::kAdSizeInvalid, true},
      {adkit::adSizeFromCGSize(320, 50), adkit::kAdSizeBanner, true},
      {adkit::adSizeFromCGSize(300, 250), adkit::kAdSizeMediumRectangle, true},
      {adkit::adSizeFromCGSize(-1, 50), adkit::kAdSizeInvalid, false},
      {adkit::adSizeFromCGSize(0, 0), adkit::kAdSizeSmartBannerPortrait, false},  // flags differ
      {adkit::kAdSizeSmartBannerPortrait, adkit::kAdSizeSmartBannerLandscape, false},
      {adkit::kAdSizeBanner, adkit::kAdSizeLargeBanner, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(adkit::adSizeEqualToSize(c.a, c.b), c.equal)
        << c.a.width << "x" << c.a.height << "/" << c.a.flags << " vs " << c.b.width << "x"
        << c.b.height;
  }
  // A fixed size converted from a plain width and height carries no flags.
  EXPECT_EQ(adkit::adSizeFromCGSize(468, 60).flags, 0u);
}

TEST_F(AdNetworkTest, BannerFrameFollowsTheSizeOrientationAndIdiom) {
  // Smart sizes take the screen width, with height 50 on a phone in portrait, 32 on a phone in
  // landscape and 90 on a pad. Fixed sizes keep their own dimensions whatever the screen, and the
  // invalid size gives 0x0.
  struct Case {
    const char* name;
    double screenWidth, screenHeight;
    ui::InterfaceIdiom idiom;
    AdSize size;
    ui::Size frame;
  };
  const Case cases[] = {
      {"phone portrait smart",
       375,
       812,
       ui::InterfaceIdiom::Phone,
       adkit::kAdSizeSmartBannerPortrait,
       {375, 50}},
      {"phone landscape smart",
       812,
       375,
       ui::InterfaceIdiom::Phone,
       adkit::kAdSizeSmartBannerLandscape,
       {812, 32}},
      {"pad smart",
       1024,
       768,
       ui::InterfaceIdiom::Pad,
       adkit::kAdSizeSmartBannerLandscape,
       {1024, 90}},
      {"fixed", 375, 812, ui::InterfaceIdiom::Phone, adkit::kAdSizeLeaderboard, {728, 90}},
      {"skyscraper on pad",
       1024,
       768,
       ui::InterfaceIdiom::Pad,
       adkit::kAdSizeSkyscraper,
       {120, 600}},
      {"invalid", 375, 812, ui::InterfaceIdiom::Phone, adkit::kAdSizeInvalid, {0, 0}},
  };
  for (const auto& c : cases) {
    // Screen and idiom are set before each view is built, and the frame checked right after
    // depends on them.
    ui::Screen::resetMain(ui::makeRect(0, 0, c.screenWidth, c.screenHeight), 3, 1);
    ui::Device::current().setUserInterfaceIdiom(c.idiom);
    adkit::BannerView created(c.size);
    EXPECT_EQ(created.frame().size, c.frame) << c.name;

    // A later size change keeps the origin.
    adkit::AdManagerBannerView changed(adkit::kAdSizeBanner);
    changed.setFrame(ui::makeRect(10, 20, 320, 50));
    // Changing the ad size recomputes only the frame's size. The origin of 10,20 set just above
    // stays.
    changed.setAdSize(c.size);
    EXPECT_EQ(changed.frame(), (ui::Rect{{10, 20}, c.frame})) << c.name;
    EXPECT_TRUE(adkit::adSizeEqualToSize(changed.adSize(), c.size)) << c.name;
  }
  // The two kinds are told apart by their exact class.
  std::shared_ptr<ui::View> adManager =
      std::make_shared<adkit::AdManagerBannerView>(adkit::kAdSizeBanner);
  EXPECT_NE(typeid(*adManager), typeid(adkit::BannerView));
}

// ---- Loads ----

TEST_F(AdNetworkTest, ManualLoadsWaitForTheTestAndRecordTheirRequest) {
  // While this scope lives, loads never settle by themselves. Even after 60 s there are no
  // callbacks and the banner is still loading, until completeLoad or failLoad settles each load.
  AdNetwork::ManualScope manual;
  auto banner = std::make_shared<adkit::BannerView>(adkit::kAdSizeBanner);
  auto interstitial = std::make_shared<adkit::AdManagerInterstitial>("/unit");
  banner->setDelegate(delegate_);
  interstitial->setDelegate(delegate_);

  auto request = std::make_shared<adkit::Request>();
  banner->loadRequest(request);
  interstitial->loadRequest(std::make_shared<adkit::AdManagerRequest>());
  runFor(60);
  EXPECT_TRUE(delegate_->calls.empty());
  EXPECT_TRUE(banner->isLoading());
  // lastRequest is the same shared object that was passed in, with its dynamic type kept, so the
  // interstitial's request still casts to AdManagerRequest.
  EXPECT_EQ(banner->lastRequest(), request);
  EXPECT_NE(dynamic_cast<const adkit::AdManagerRequest*>(interstitial->lastRequest().get()),
            nullptr);

  // Each helper settles one pending load, calls the matching delegate method and sets readiness.
  // Each returns true only when a load was pending.
  EXPECT_TRUE(AdNetwork::shared().completeLoad(*banner));
  EXPECT_TRUE(AdNetwork::shared().failLoad(*interstitial, 3, "No ad to show."));
  EXPECT_TRUE(banner->isReady());
  EXPECT_FALSE(interstitial->isReady());
  // Nothing pending any more: a second outcome is refused.
  EXPECT_FALSE(AdNetwork::shared().completeLoad(*interstitial));
  EXPECT_EQ(delegate_->calls,
            (Calls{"adViewDidReceiveAd", "interstitialDidFailToReceiveAd 3 No ad to show."}));
}

TEST_F(AdNetworkTest, AutomaticLoadsCompleteAfterTheLatency) {
  struct Case {
    const char* fill;
    std::string expected;
  };
  // In automatic mode adFill picks success or failure and adLatency picks the delay; failure gives
  // code 3 with "No ad to show.".
  const Case cases[] = {{"always", "interstitialDidReceiveAd"},
                        {"never", "interstitialDidFailToReceiveAd 3 No ad to show."}};
  for (const auto& c : cases) {
    delegate_->calls.clear();
    foundation::LaunchSettings::current().adFill = c.fill;
    foundation::LaunchSettings::current().adLatency = 0.5;
    auto interstitial = std::make_shared<adkit::Interstitial>("unit");
    interstitial->setDelegate(delegate_);
    interstitial->loadRequest(std::make_shared<adkit::Request>());
    runFor(0.25);
    // A second load supersedes the first: one outcome, 0.5 s after the second load.
    interstitial->loadRequest(std::make_shared<adkit::Request>());
    // The second load came at 0.25 s, so its outcome is due at 0.75 s. There is nothing at 0.74 s
    // (0.25 + 0.49), the first load's 0.5 s outcome never arrives, and one callback comes at 0.75
    // s.
    runFor(0.49);
    EXPECT_TRUE(delegate_->calls.empty()) << c.fill;
    runFor(0.01);
    EXPECT_EQ(delegate_->calls, Calls{c.expected}) << c.fill;
    EXPECT_EQ(interstitial->isReady(), std::string(c.fill) == "always");
    // Five more seconds show that neither load brings a second callback.
    runFor(5);
    EXPECT_EQ(delegate_->calls.size(), 1u) << c.fill;
  }
}

TEST_F(AdNetworkTest, AdsOrDelegatesThatAreGoneGetNoCallbacks) {
  // Three ways of losing the listener, each with a 1 s load: the delegate object is destroyed, the
  // delegate is cleared, or the ad itself is released. After 2 s delegate_ has heard nothing, yet
  // the ads still alive became ready.
  foundation::LaunchSettings::current().adLatency = 1;
  auto goneDelegate = std::make_shared<RecordingDelegate>();
  auto banner = std::make_shared<adkit::BannerView>(adkit::kAdSizeBanner);
  banner->setDelegate(goneDelegate);
  banner->loadRequest(std::make_shared<adkit::Request>());
  std::weak_ptr<RecordingDelegate> watch = goneDelegate;
  goneDelegate.reset();
  EXPECT_TRUE(watch.expired());  // the banner does not keep its delegate

  auto cleared = std::make_shared<adkit::Interstitial>("unit");
  cleared->setDelegate(delegate_);
  cleared->loadRequest(std::make_shared<adkit::Request>());
  cleared->setDelegate({});

  auto dropped = std::make_shared<adkit::Interstitial>("unit");
  dropped->setDelegate(delegate_);
  dropped->loadRequest(std::make_shared<adkit::Request>());
  dropped.reset();

  runFor(2);
  EXPECT_TRUE(banner->isReady());
  EXPECT_TRUE(cleared->isReady());
  EXPECT_TRUE(delegate_->calls.empty());
}

// ---- Full screen ----

TEST_F(AdNetworkTest, InterstitialIsPresentedOnceAndDismissedByItsPresenter) {
  // An interstitial cannot be presented before it loads, or while the presenter already shows
  // something, and a refusal leaves it ready. The first real presentation uses it up, and the
  // user's dismissal through the presenter brings the dismiss callback.
  AdNetwork::ManualScope manual;
  auto interstitial = std::make_shared<adkit::Interstitial>("unit");
  interstitial->setDelegate(delegate_);
  EXPECT_FALSE(interstitial->presentFromRootViewController(*presenter_));  // not loaded

  interstitial->loadRequest(std::make_shared<adkit::Request>());
  AdNetwork::shared().completeLoad(*interstitial);
  auto other = std::make_shared<ui::ViewController>();
  presenter_->presentViewController(other);
  EXPECT_FALSE(interstitial->presentFromRootViewController(*presenter_));  // something else is up
  EXPECT_TRUE(interstitial->isReady());
  presenter_->dismissPresentedViewController();

  ASSERT_TRUE(interstitial->presentFromRootViewController(*presenter_));
  ASSERT_NE(presenter_->presentedViewController(), nullptr);
  // The presented controller is named by ad kind: "interstitial" here, "rewardvideo" for the
  // rewarded video.
  EXPECT_EQ(presenter_->presentedViewController()->presentationName(), "interstitial");
  EXPECT_FALSE(interstitial->isReady());
  EXPECT_FALSE(interstitial->presentFromRootViewController(*presenter_));

  presenter_->dismissPresentedViewController();  // the user closes it
  EXPECT_EQ(presenter_->presentedViewController(), nullptr);
  // Once the presenter has dismissed it, there is nothing on screen to dismiss, so the call
  // returns false and adds no second dismiss callback.
  EXPECT_FALSE(AdNetwork::shared().dismiss(*interstitial));
  EXPECT_EQ(delegate_->calls, (Calls{"interstitialDidReceiveAd", "interstitialWillPresentScreen",
                                     "interstitialDidDismissScreen"}));
}

TEST_F(AdNetworkTest, ManualHelpersBringTheirCallbacks) {
  // These helpers call the matching delegate method directly for each ad kind, with no load or
  // presentation needed first.
  AdNetwork::ManualScope manual;
  auto banner = std::make_shared<adkit::BannerView>(adkit::kAdSizeBanner);
  auto interstitial = std::make_shared<adkit::Interstitial>("unit");
  auto video = adkit::RewardBasedVideoAd::sharedInstance();
  banner->setDelegate(delegate_);
  interstitial->setDelegate(delegate_);
  video->setDelegate(delegate_);

  AdNetwork::shared().presentScreen(*banner);
  AdNetwork::shared().dismissScreen(*banner);
  AdNetwork::shared().leaveApplication(*banner);
  AdNetwork::shared().leaveApplication(*interstitial);
  AdNetwork::shared().leaveApplication(*video);
  // A reward is granted only while the video is presented, so this adds no callback to the list
  // below.
  EXPECT_FALSE(AdNetwork::shared().grantReward(*video));  // not on screen
  EXPECT_EQ(
      delegate_->calls,
      (Calls{"adViewWillPresentScreen", "adViewDidDismissScreen", "adViewWillLeaveApplication",
             "interstitialWillLeaveApplication", "rewardWillLeaveApplication"}));
}

TEST_F(AdNetworkTest, RewardedVideoIsSharedAndLoadsWithTheUnitAsGiven) {
  AdNetwork::ManualScope manual;
  auto video = adkit::RewardBasedVideoAd::sharedInstance();
  // sharedInstance returns the same object every time, so a delegate or unit set here is still
  // there for later tests that fetch it.
  EXPECT_EQ(video, adkit::RewardBasedVideoAd::sharedInstance());
  video->setDelegate(delegate_);
  // adUnitID is whatever the last load gave, nullopt included.
  video->loadRequest(std::make_shared<adkit::Request>(), std::nullopt);
  EXPECT_EQ(video->adUnitID(), std::nullopt);
  video->loadRequest(std::make_shared<adkit::Request>(), "unit-2");
  EXPECT_EQ(video->adUnitID(), "unit-2");
  EXPECT_FALSE(video->presentFromRootViewController(*presenter_));

  AdNetwork::shared().completeLoad(*video);
  // Presenting brings open and then start-playing. A reward while on screen and a manual dismiss
  // both return true and add their callbacks.
  ASSERT_TRUE(video->presentFromRootViewController(*presenter_));
  EXPECT_EQ(presenter_->presentedViewController()->presentationName(), "rewardvideo");
  EXPECT_TRUE(AdNetwork::shared().grantReward(*video, {"", 2.5}));
  EXPECT_TRUE(AdNetwork::shared().dismiss(*video));
  EXPECT_EQ(delegate_->calls, (Calls{"rewardDidReceiveAd", "rewardDidOpen", "rewardDidStartPlaying",
                                     "rewardDidRewardUser  2.500000", "rewardDidClose"}));
}

TEST_F(AdNetworkTest, AutomaticRewardedVideoRewardsAndClosesAfterThePlayTime) {
  // A latency of 0 lets runFor(0) finish the load. adDismissAfter is the play time: 3 s after
  // presentation the video rewards the user and then closes itself.
  foundation::LaunchSettings::current().adLatency = 0;
  foundation::LaunchSettings::current().adDismissAfter = 3;
  auto video = adkit::RewardBasedVideoAd::sharedInstance();
  video->setDelegate(delegate_);
  auto loadAndPresent = [&] {
    video->loadRequest(std::make_shared<adkit::Request>(), "unit");
    runFor(0);
    ASSERT_TRUE(video->presentFromRootViewController(*presenter_));
  };

  // Closed by the user after 1 s: no reward, and the first showing's timer must not touch the
  // second showing, which started 0.5 s later.
  loadAndPresent();
  // First showing: it starts at 0 s and the user closes it at 1 s, so it closes without a reward.
  // The second showing starts at 1.5 s. The first showing's timer, due at 3 s, must not end it,
  // and the second showing's own timer is due at 4.5 s.
  runFor(1);
  presenter_->dismissPresentedViewController();
  EXPECT_EQ(delegate_->calls, (Calls{"rewardDidReceiveAd", "rewardDidOpen", "rewardDidStartPlaying",
                                     "rewardDidClose"}));
  runFor(0.5);
  loadAndPresent();
  delegate_->calls.clear();
  runFor(2.99);
  // At 4.49 s nothing has happened, so the timer from the first showing did not fire at 3 s.
  EXPECT_TRUE(delegate_->calls.empty());
  EXPECT_TRUE(video->isPresented());
  runFor(0.01);
  // The automatic reward is type coins with amount 10. The close comes after it and leaves the
  // presenter showing nothing.
  EXPECT_EQ(delegate_->calls, (Calls{"rewardDidRewardUser coins 10.000000", "rewardDidClose"}));
  EXPECT_EQ(presenter_->presentedViewController(), nullptr);
}

}  // namespace
