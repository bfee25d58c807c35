/*
 * Keeps a banner view's frame size in step with its ad size and turns the network's outcomes and
 * screen events into delegate callbacks. The delegate is looked up at each callback, and each
 * callback passes the view as a shared pointer taken from its own weak reference.
 */
#include "adkit/banner_view.h"

namespace adkit {

BannerView::BannerView(const AdSize& adSize)
    : ui::View(ui::Rect{{0, 0}, bannerFrameSize(adSize)}), adSize_(adSize) {}

void BannerView::setAdSize(const AdSize& adSize) {
  adSize_ = adSize;
  auto frame = this->frame();
  frame.size = bannerFrameSize(adSize);
  setFrame(frame);
}

std::shared_ptr<BannerView> BannerView::self() {
  // Empty when the view is not owned by a shared_ptr, so a delegate then receives a null view.
  return std::static_pointer_cast<BannerView>(weak_from_this().lock());
}

std::shared_ptr<NetworkAd> BannerView::strongSelf() {
  return self();
}

void BannerView::notifyDidReceive() {
  if (auto delegate = this->delegate()) delegate->adViewDidReceiveAd(self());
}

void BannerView::notifyDidFail(const foundation::Error& error) {
  if (auto delegate = this->delegate()) delegate->adViewDidFailToReceiveAd(self(), error);
}

void BannerView::notifyWillLeaveApplication() {
  if (auto delegate = this->delegate()) delegate->adViewWillLeaveApplication(self());
}

void BannerView::notifyWillPresentScreen() {
  if (auto delegate = this->delegate()) delegate->adViewWillPresentScreen(self());
}

void BannerView::notifyDidDismissScreen() {
  if (auto delegate = this->delegate()) delegate->adViewDidDismissScreen(self());
}

}  // namespace adkit
