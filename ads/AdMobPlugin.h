#pragma once
// The app's adapter for the AdMob ad network under the ad-display plug-in base: keeps the pages'
// ad options and the ad size, builds ad requests, creates, loads, adjusts, shows and destroys
// banners, interstitials and the rewarded video, and turns the network's callbacks into ad
// events for the pages.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "adkit/ad_display_plugin.h"
#include "adkit/ad_request.h"
#include "adkit/ad_size.h"
#include "adkit/banner_view.h"
#include "adkit/interstitial.h"
#include "adkit/rewarded_video.h"

class AdMobPlugin : public adkit::AdDisplayPlugin,
                    public adkit::BannerViewDelegate,
                    public adkit::InterstitialDelegate,
                    public adkit::RewardBasedVideoAdDelegate {
 public:
  static constexpr const char* kSampleBannerUnit = "ca-app-pub-3940256099942544/2934735716";
  static constexpr const char* kSampleInterstitialUnit = "ca-app-pub-3940256099942544/4411468910";

  // Hands the held banner and interstitial to this adapter's destroy hooks while it still exists.
  ~AdMobPlugin() override { releaseAds(); }

  // ---- Set-up, options and sizes ----
  void pluginInitialize() override;
  std::string getProductShortName() override { return "AdMob"; }
  void parseOptions(const nlohmann::json& options) override;
  // "SMART_BANNER" is the smart size for the orientation at this moment; an unknown name (or a
  // value that is no text) is the custom-size marker, the invalid size.
  adkit::AdSize adSizeFromString(const nlohmann::json& name) const;

  // ---- Requests ----
  // `flag` is not read; forDFP chooses the ad-manager request.
  std::shared_ptr<adkit::Request> buildAdRequest(bool flag, bool forDFP);
  // MD5 of the advertising identifier's text form (upper case, as the platform writes a UUID),
  // 32 lowercase hex digits.
  std::string getAdMobDeviceId() const;

  // ---- Banner hooks ----
  std::shared_ptr<ui::View> createAdView(const std::optional<std::string>& adId) override;
  void loadAdView(const std::shared_ptr<ui::View>& view) override;
  void showBanner(int position, int x, int y) override;
  int getAdViewHeight(const std::shared_ptr<ui::View>& view) override;
  void destroyAdView(const std::shared_ptr<ui::View>& view) override;

  // ---- Interstitial and rewarded video hooks ----
  std::shared_ptr<adkit::AdObject> createInterstitial(
      const std::optional<std::string>& adId) override;
  void loadInterstitial(const std::shared_ptr<adkit::AdObject>& interstitial) override;
  void showInterstitial(const std::shared_ptr<adkit::AdObject>& interstitial) override;
  void destroyInterstitial(const std::shared_ptr<adkit::AdObject>& interstitial) override;
  std::shared_ptr<adkit::AdObject> prepareRewardVideoAd(
      const std::optional<std::string>& adId) override;
  bool showRewardVideoAd(const std::shared_ptr<adkit::AdObject>& rewardVideo) override;

  // ---- Ad network callbacks ----
  void adViewDidReceiveAd(const std::shared_ptr<adkit::BannerView>& view) override;
  void adViewDidFailToReceiveAd(const std::shared_ptr<adkit::BannerView>& view,
                                const foundation::Error& error) override;
  void adViewWillPresentScreen(const std::shared_ptr<adkit::BannerView>& view) override;
  void adViewDidDismissScreen(const std::shared_ptr<adkit::BannerView>& view) override;
  void adViewWillLeaveApplication(const std::shared_ptr<adkit::BannerView>& view) override;

  void interstitialDidReceiveAd(const std::shared_ptr<adkit::Interstitial>& ad) override;
  void interstitialDidFailToReceiveAd(const std::shared_ptr<adkit::Interstitial>& ad,
                                      const foundation::Error& error) override;
  void interstitialWillPresentScreen(const std::shared_ptr<adkit::Interstitial>& ad) override;
  void interstitialDidDismissScreen(const std::shared_ptr<adkit::Interstitial>& ad) override;
  void interstitialWillLeaveApplication(const std::shared_ptr<adkit::Interstitial>& ad) override;

  void rewardBasedVideoAdDidReceiveAd(
      const std::shared_ptr<adkit::RewardBasedVideoAd>& ad) override;
  void rewardBasedVideoAdDidFailToLoad(const std::shared_ptr<adkit::RewardBasedVideoAd>& ad,
                                       const foundation::Error& error) override;
  void rewardBasedVideoAdDidOpen(const std::shared_ptr<adkit::RewardBasedVideoAd>& ad) override;
  void rewardBasedVideoAdDidStartPlaying(
      const std::shared_ptr<adkit::RewardBasedVideoAd>& ad) override;
  void rewardBasedVideoAdDidRewardUser(const std::shared_ptr<adkit::RewardBasedVideoAd>& ad,
                                       const adkit::AdReward& reward) override;
  void rewardBasedVideoAdDidClose(const std::shared_ptr<adkit::RewardBasedVideoAd>& ad) override;
  void rewardBasedVideoAdWillLeaveApplication(
      const std::shared_ptr<adkit::RewardBasedVideoAd>& ad) override;

  // The automatic showings, posted by the loaded callbacks; they read the base's state when run.
  void showLoadedBanner();
  void showLoadedInterstitial();

  // ---- Stored values (held as the options held them; setters replace them whole) ----
  const adkit::AdSize& adSize() const { return adSize_; }
  void setAdSize(const adkit::AdSize& size) { adSize_ = size; }
  const std::optional<nlohmann::json>& adExtras() const { return adExtras_; }
  void setAdExtras(std::optional<nlohmann::json> value) { adExtras_ = std::move(value); }
  const std::optional<nlohmann::json>& mLocation() const { return mLocation_; }
  void setMLocation(std::optional<nlohmann::json> value) { mLocation_ = std::move(value); }
  const std::optional<nlohmann::json>& mForChild() const { return mForChild_; }
  void setMForChild(std::optional<nlohmann::json> value) { mForChild_ = std::move(value); }
  const std::optional<nlohmann::json>& mContentURL() const { return mContentURL_; }
  void setMContentURL(std::optional<nlohmann::json> value) { mContentURL_ = std::move(value); }
  const std::optional<nlohmann::json>& mCustomTargeting() const { return mCustomTargeting_; }
  void setMCustomTargeting(std::optional<nlohmann::json> value) {
    mCustomTargeting_ = std::move(value);
  }
  const std::optional<nlohmann::json>& mExclude() const { return mExclude_; }
  void setMExclude(std::optional<nlohmann::json> value) { mExclude_ = std::move(value); }

 private:
  std::shared_ptr<AdMobPlugin> self();
  adkit::AdSize smartSizeForCurrentOrientation() const;
  // The page's unit id, or the sample unit when it gives none or an empty one.
  static std::string unitOrSample(const std::optional<std::string>& adId, const char* sample) {
    return adId && !adId->empty() ? *adId : sample;
  }
  // Ad-manager units start with "/" (the first byte of the UTF-8 text).
  static bool isAdManagerUnit(const std::string& unit) {
    return !unit.empty() && unit.front() == '/';
  }

  adkit::AdSize adSize_ = adkit::kAdSizeSmartBannerPortrait;
  std::optional<nlohmann::json> adExtras_;
  std::optional<nlohmann::json> mLocation_;
  std::optional<nlohmann::json> mForChild_;
  std::optional<nlohmann::json> mContentURL_;
  std::optional<nlohmann::json> mCustomTargeting_;
  std::optional<nlohmann::json> mExclude_;
};
