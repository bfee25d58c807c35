#pragma once
// The simulated ad network's behaviour.
//
// Automatic mode (the running app, the default): a load has its outcome after
// LaunchSettings::current().adLatency seconds on the main run loop: filled when adFill is
// "always" (the ad is ready and its did-receive callback comes), failed when it is "never"
// (error kErrorNoFill, "No ad to show."). A presented rewarded video grants its reward ("coins",
// 10) and closes itself after adDismissAfter seconds, unless the user dismissed it before.
//
// Manual mode (tests): loads stay pending until the test completes or fails them; rewards and
// closing come only from the helpers below. Every callback is delivered on the main thread, to
// the ad's delegate of that moment (delegates are held weakly).
#include <cstdint>
#include <string>

#include "adkit/rewarded_video.h"
#include "foundation/error.h"

namespace adkit {

class BannerView;
class FullScreenAd;
class NetworkAd;

inline constexpr const char* kAdErrorDomain = "com.quilvorenta.adkit";
inline constexpr int64_t kErrorNoFill = 3;
inline constexpr const char* kNoFillDescription = "No ad to show.";
// What a rewarded video grants in the running app.
inline const AdReward kDefaultReward{"coins", 10};

class AdNetwork {
 public:
  enum class Mode { Automatic, Manual };

  static AdNetwork& shared();

  Mode mode() const { return mode_; }
  void setMode(Mode mode) { mode_ = mode; }
  // Back to automatic mode; the shared rewarded video forgets delegate, load, unit and showing.
  void reset();

  // ---- The ads report here ----
  void loadStarted(NetworkAd& ad);
  void rewardedVideoStartedPlaying(RewardBasedVideoAd& ad);

  // ---- Manual steps (any mode). Each answers whether it did anything. ----
  // The pending load of the ad is filled: ready, then its did-receive callback.
  bool completeLoad(NetworkAd& ad);
  // The pending load fails with this code and description.
  bool failLoad(NetworkAd& ad, int64_t code, const std::string& description);
  // The ad is about to send the user out of the app.
  void leaveApplication(NetworkAd& ad);
  // The user taps a banner: its full-screen view opens (will-present) and later closes
  // (did-dismiss).
  void presentScreen(BannerView& banner);
  void dismissScreen(BannerView& banner);
  // A presented rewarded video grants a reward.
  bool grantReward(RewardBasedVideoAd& ad, const AdReward& reward = kDefaultReward);
  // Closes the ad's full-screen showing, as the user's dismissal does.
  bool dismiss(FullScreenAd& ad);

  static foundation::Error noFillError();

  // Manual mode for a scope; automatic again (with reset()) afterwards.
  class ManualScope {
   public:
    ManualScope();
    ~ManualScope();
    ManualScope(const ManualScope&) = delete;
    ManualScope& operator=(const ManualScope&) = delete;
  };

 private:
  Mode mode_ = Mode::Automatic;
};

}  // namespace adkit
