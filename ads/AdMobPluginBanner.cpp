// Banner hooks: create, load, adjust before the base places it, measure and destroy.
#include <typeinfo>

#include "ads/AdMobPlugin.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "ui/application.h"
#include "ui/device.h"
#include "ui/screen.h"
#include "ui/whole_points.h"
#include "ui/window.h"

std::shared_ptr<ui::View> AdMobPlugin::createAdView(const std::optional<std::string>& adId) {
  using adkit::adSizeEqualToSize;
  // The custom-size marker is resolved once and for good: later banners reuse the result.
  if (adSizeEqualToSize(adSize_, adkit::kAdSizeInvalid)) {
    adSize_ = adkit::adSizeFromCGSize(bannerWidth(), bannerHeight());
  }
  if (adSizeEqualToSize(adSize_, adkit::kAdSizeInvalid)) adSize_ = smartSizeForCurrentOrientation();

  std::string unit = unitOrSample(adId, kSampleBannerUnit);
  std::shared_ptr<adkit::BannerView> view;
  if (isAdManagerUnit(unit)) {
    view = std::make_shared<adkit::AdManagerBannerView>(adSize_);
  } else {
    view = std::make_shared<adkit::BannerView>(adSize_);
  }
  view->setRootViewController(presentingViewController());
  view->setDelegate(std::weak_ptr<adkit::BannerViewDelegate>(self()));
  view->setAdUnitID(std::move(unit));
  return view;
}

void AdMobPlugin::loadAdView(const std::shared_ptr<ui::View>& view) {
  if (!view) return;
  // Exact kinds only: a view of any other class, a subclass included, is not loaded.
  const auto& kind = typeid(*view);
  std::shared_ptr<adkit::Request> request;
  if (kind == typeid(adkit::AdManagerBannerView)) {
    request = buildAdRequest(true, true);
  } else if (kind == typeid(adkit::BannerView)) {
    request = buildAdRequest(true, false);
  } else {
    return;
  }
  std::static_pointer_cast<adkit::BannerView>(view)->loadRequest(std::move(request));
}

void AdMobPlugin::showBanner(int position, int x, int y) {
  auto banner = this->banner();
  // A smart banner takes the smart size of the current orientation; the stored size stays.
  if (auto* bannerView = dynamic_cast<adkit::BannerView*>(banner.get())) {
    bool landscape = isLandscape();
    const auto& size = bannerView->adSize();
    if (landscape && adkit::adSizeEqualToSize(size, adkit::kAdSizeSmartBannerPortrait)) {
      if (isTesting()) foundation::log("change smart banner to landscape mode");
      bannerView->setAdSize(adkit::kAdSizeSmartBannerLandscape);
    } else if (!landscape && adkit::adSizeEqualToSize(size, adkit::kAdSizeSmartBannerLandscape)) {
      if (isTesting()) foundation::log("change smart banner to portrait mode");
      bannerView->setAdSize(adkit::kAdSizeSmartBannerPortrait);
    }
  }

  const auto& device = ui::Device::current();
  if (device.respondsToUserInterfaceIdiom() &&
      device.userInterfaceIdiom() == ui::InterfaceIdiom::Pad) {
    AdDisplayPlugin::showBanner(position, x, y);
    return;
  }

  // Elsewhere the banner's bottom edge meets the top of the bottom safe area (for the base's
  // explicit position with overlap; other placements ignore y).
  auto screen = ui::Screen::mainScreen();
  ui::Size screenSize = screen ? screen->bounds().size : ui::Size{};
  foundation::log("width=" + foundation::formatF(screenSize.width) +
                  ", height=" + foundation::formatF(screenSize.height));

  double bottomInset = 0;
  if (device.isOperatingSystemAtLeast(11, 0, 0)) {
    auto keyWindow = ui::Application::shared().keyWindow();
    ui::EdgeInsets insets = keyWindow ? keyWindow->safeAreaInsets() : ui::EdgeInsets{};
    double bannerHeight = banner ? banner->frame().size.height : 0;
    foundation::log("bottomPadding=" + foundation::formatF(insets.bottom) +
                    ", topPadding=" + foundation::formatF(insets.top) +
                    ", bannerHeight=" + foundation::formatF(bannerHeight));
    bottomInset = insets.bottom;
  }
  double bannerHeight = banner ? banner->frame().size.height : 0;
  int newY = ui::wholePoints(screenSize.height - (bottomInset + bannerHeight));
  AdDisplayPlugin::showBanner(position, x, newY);
}

int AdMobPlugin::getAdViewHeight(const std::shared_ptr<ui::View>& view) {
  return AdDisplayPlugin::getAdViewHeight(view);  // the frame's height in whole points
}

void AdMobPlugin::destroyAdView(const std::shared_ptr<ui::View>& view) {
  if (!view) return;
  view->removeFromSuperview();
  const auto& kind = typeid(*view);
  if (kind == typeid(adkit::BannerView) || kind == typeid(adkit::AdManagerBannerView)) {
    std::static_pointer_cast<adkit::BannerView>(view)->setDelegate({});
  }
}
