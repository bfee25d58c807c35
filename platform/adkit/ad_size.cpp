/*
 * Builds and compares ad sizes and turns them into banner frame sizes, asking the main screen and
 * the device idiom only for the two smart sizes.
 */
#include "adkit/ad_size.h"

#include <algorithm>

#include "ui/device.h"
#include "ui/screen.h"

namespace adkit {

AdSize adSizeFromCGSize(double width, double height) {
  // Only the exact -1 by -1 pair gives the invalid constant; any other pair, other negatives
  // included, becomes a flagless size.
  if (width == -1 && height == -1) return kAdSizeInvalid;
  return AdSize{width, height, 0};
}

bool adSizeEqualToSize(const AdSize& a, const AdSize& b) {
  return a.width == b.width && a.height == b.height && a.flags == b.flags;
}

bool isSmartBannerSize(const AdSize& size) {
  return adSizeEqualToSize(size, kAdSizeSmartBannerPortrait) ||
         adSizeEqualToSize(size, kAdSizeSmartBannerLandscape);
}

ui::Size bannerFrameSize(const AdSize& size) {
  if (isSmartBannerSize(size)) {
    auto screen = ui::Screen::mainScreen();
    // With no main screen the smart width is 0.
    double width = screen ? screen->bounds().size.width : 0;
    double height;
    if (ui::Device::current().userInterfaceIdiom() == ui::InterfaceIdiom::Pad) {
      height = 90;
    } else {
      height = adSizeEqualToSize(size, kAdSizeSmartBannerLandscape) ? 32 : 50;
    }
    return {width, height};
  }
  return {std::max(0.0, size.width), std::max(0.0, size.height)};
}

}  // namespace adkit
