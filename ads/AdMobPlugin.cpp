// Set-up, option parsing and size names.
#include "ads/AdMobPlugin.h"

#include <array>
#include <string_view>
#include <utility>

std::shared_ptr<AdMobPlugin> AdMobPlugin::self() {
  return std::static_pointer_cast<AdMobPlugin>(weak_from_this().lock());
}

void AdMobPlugin::pluginInitialize() {
  AdDisplayPlugin::pluginInitialize();
  adSize_ = adSizeFromString("SMART_BANNER");
  mLocation_.reset();
  mForChild_.reset();
  mContentURL_.reset();
  mCustomTargeting_.reset();
  mExclude_.reset();
}

// Values are stored as the page sent them, whatever their kind; buildAdRequest skips what it
// cannot use. "adSize" is the exception, as it is converted at once: a value that is no text names
// no size, so it asks for the custom size like any unknown name.
void AdMobPlugin::parseOptions(const nlohmann::json& options) {
  AdDisplayPlugin::parseOptions(options);
  if (!options.is_object()) return;  // null (or any non-object) changes nothing

  auto take = [&options](const char* key, std::optional<nlohmann::json>& stored) {
    if (auto it = options.find(key); it != options.end()) stored = *it;
  };
  if (auto it = options.find("adSize"); it != options.end()) adSize_ = adSizeFromString(*it);
  if (auto it = options.find("adExtras"); it != options.end()) {
    adExtras_ = *it;
  } else {
    adExtras_.reset();
  }
  take("location", mLocation_);
  take("forChild", mForChild_);
  take("contentURL", mContentURL_);
  take("customTargeting", mCustomTargeting_);
  take("exclude", mExclude_);
}

adkit::AdSize AdMobPlugin::smartSizeForCurrentOrientation() const {
  return isLandscape() ? adkit::kAdSizeSmartBannerLandscape : adkit::kAdSizeSmartBannerPortrait;
}

adkit::AdSize AdMobPlugin::adSizeFromString(const nlohmann::json& name) const {
  static constexpr std::array<std::pair<std::string_view, adkit::AdSize>, 6> kFixedSizes{{
      {"BANNER", adkit::kAdSizeBanner},
      {"MEDIUM_RECTANGLE", adkit::kAdSizeMediumRectangle},
      {"FULL_BANNER", adkit::kAdSizeFullBanner},
      {"LEADERBOARD", adkit::kAdSizeLeaderboard},
      {"SKYSCRAPER", adkit::kAdSizeSkyscraper},
      {"LARGE_BANNER", adkit::kAdSizeLargeBanner},
  }};
  if (!name.is_string()) return adkit::kAdSizeInvalid;
  const auto& text = name.get_ref<const std::string&>();
  if (text == "SMART_BANNER") return smartSizeForCurrentOrientation();  // the landscape test, now
  for (const auto& [known, size] : kFixedSizes) {
    if (text == known) return size;
  }
  return adkit::kAdSizeInvalid;
}
