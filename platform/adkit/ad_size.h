#pragma once
// The ad network's ad sizes: a width and height in points and the network's size flags.
// Fixed sizes carry no flags; the smart banner sizes are zero-sized records told apart by their
// flags (their real size is worked out when a banner view takes them, see bannerFrameSize).
#include <cstdint>

namespace ui {
struct Size;
}

namespace adkit {

struct AdSize {
  double width = 0;
  double height = 0;
  uint32_t flags = 0;
};

inline constexpr uint32_t kAdSizeFlagSmartPortrait = 1u << 0;
inline constexpr uint32_t kAdSizeFlagSmartLandscape = 1u << 1;

inline constexpr AdSize kAdSizeBanner{320, 50, 0};
inline constexpr AdSize kAdSizeLargeBanner{320, 100, 0};
inline constexpr AdSize kAdSizeMediumRectangle{300, 250, 0};
inline constexpr AdSize kAdSizeFullBanner{468, 60, 0};
inline constexpr AdSize kAdSizeLeaderboard{728, 90, 0};
inline constexpr AdSize kAdSizeSkyscraper{120, 600, 0};
inline constexpr AdSize kAdSizeSmartBannerPortrait{0, 0, kAdSizeFlagSmartPortrait};
inline constexpr AdSize kAdSizeSmartBannerLandscape{0, 0, kAdSizeFlagSmartLandscape};
inline constexpr AdSize kAdSizeInvalid{-1, -1, 0};

// A plain size of the given points; -1 by -1 is the invalid size itself.
AdSize adSizeFromCGSize(double width, double height);
// Same width, height and flags.
bool adSizeEqualToSize(const AdSize& a, const AdSize& b);
bool isSmartBannerSize(const AdSize& size);

// The frame size a banner view of this size takes on the current device: a smart size is the main
// screen's full width and 50 points high on a phone in portrait, 32 in landscape, 90 on a pad; any
// other size is its own width and height (negative dimensions count as 0).
ui::Size bannerFrameSize(const AdSize& size);

}  // namespace adkit
