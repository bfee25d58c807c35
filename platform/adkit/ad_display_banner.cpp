// The banner on screen: the base's banner hooks, its placement beside or over the web view, taken
// off screen, refitted when the device turns, and described for the scene message.
#include <nlohmann/json.hpp>

#include "adkit/ad_display_placement.h"
#include "adkit/ad_display_plugin.h"
#include "ui/view.h"
#include "ui/whole_points.h"
#include "webshell/web_view.h"

namespace adkit {

// With this base version banner_ stays null, and every banner step returns early.
std::shared_ptr<ui::View> AdDisplayPlugin::createAdView(const std::optional<std::string>&) {
  return nullptr;
}

void AdDisplayPlugin::loadAdView(const std::shared_ptr<ui::View>&) {}

// kPositionNoChange keeps the stored position and coordinates and only lays out again, while an
// unknown code changes nothing. Overlapping puts the banner inside a full-size web view. Otherwise
// the banner goes into the container, and the web view is shrunk beside it. Without a web view or
// a container it returns before marking the banner visible.
void AdDisplayPlugin::showBanner(int position, int x, int y) {
  if (!banner_) return;
  if (position != kPositionNoChange) {
    if (!isPlacementCode(position)) return;
    adPosition_ = position;
    posX_ = x;
    posY_ = y;
  }
  auto web = webView();
  if (!web) return;
  const ui::Size bannerSize = banner_->frame().size;
  if (overlap_) {
    fitWebViewToSuperview();
    web->addSubview(banner_);
    banner_->setFrame(
        bannerFrameOverWebView(adPosition_, posX_, posY_, web->bounds().size, bannerSize));
  } else {
    auto container = web->superview();
    if (!container) return;
    container->addSubview(banner_);
    const auto layout = layoutBesideWebView(adPosition_, container->bounds().size, bannerSize);
    banner_->setFrame(layout.banner);
    web->setFrame(layout.webView);
  }
  bannerVisible_ = true;
  // Remembered so that a turn of the device can tell whether the width changed.
  lastWebViewWidth_ = web->frame().size.width;
}

int AdDisplayPlugin::getAdViewHeight(const std::shared_ptr<ui::View>& view) {
  // Rounded through wholePoints; 0 when there is no view.
  return view ? ui::wholePoints(view->frame().size.height) : 0;
}

void AdDisplayPlugin::destroyAdView(const std::shared_ptr<ui::View>& view) {
  if (view) view->removeFromSuperview();
}

// Compares the container's bounds, so it answers false before the web view is placed in a
// container.
bool AdDisplayPlugin::isLandscape() const {
  auto web = webView();
  auto container = web ? web->superview() : nullptr;
  if (!container) return false;
  const ui::Size size = container->bounds().size;
  return size.width > size.height;
}

void AdDisplayPlugin::createAndLoadBanner(const std::optional<std::string>& adId) {
  banner_ = createAdView(adId);
  // A banner stays hidden until showBanner places it.
  bannerVisible_ = false;
  if (auto created = banner_) loadAdView(created);
}

void AdDisplayPlugin::destroyBanner() {
  // The web view is refitted to the full container before the banner is dropped.
  takeBannerOffScreen();
  if (auto banner = banner_) {
    destroyAdView(banner);
    banner_.reset();
  }
}

void AdDisplayPlugin::takeBannerOffScreen() {
  if (banner_) banner_->removeFromSuperview();
  fitWebViewToSuperview();
  bannerVisible_ = false;
}

void AdDisplayPlugin::fitWebViewToSuperview() {
  auto web = webView();
  auto container = web ? web->superview() : nullptr;
  if (container) web->setFrame(container->bounds());
}

void AdDisplayPlugin::deviceOrientationDidChange() {
  // Queued, so that the screen and the view tree have turned before the web view is refitted.
  runOnMain([this] {
    auto web = webView();
    if (!web) return;
    fitWebViewToSuperview();
    if (!banner_ || !bannerVisible_) return;
    // The qualified call runs this class's showBanner even where a subclass overrides it. A
    // renewed banner is left hidden, since createAndLoadBanner clears bannerVisible_.
    if (web->frame().size.width == lastWebViewWidth_) {
      // Same width: only put the web view back beside the banner where it was.
      AdDisplayPlugin::showBanner(kPositionNoChange, 0, 0);
    } else if (orientationRenew_) {
      destroyBanner();
      createAndLoadBanner(bannerId_);
    } else {
      showBanner(adPosition_, posX_, posY_);
    }
  });
}

// Null when there is no banner. The origin is converted out of the banner's own coordinates, and a
// hidden banner is still described, with visible false.
nlohmann::json AdDisplayPlugin::sceneBanner() const {
  if (!banner_) return nullptr;
  const ui::Point origin = banner_->convertPointToView({0, 0}, nullptr);
  const ui::Size size = banner_->frame().size;
  return {{"x", origin.x},
          {"y", origin.y},
          {"width", size.width},
          {"height", size.height},
          {"visible", bannerVisible_}};
}

}  // namespace adkit
