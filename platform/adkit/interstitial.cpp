/*
 * Presents an interstitial through FullScreenAd and passes the network's outcomes on to the
 * delegate, looked up at each callback.
 */
#include "adkit/interstitial.h"

namespace adkit {

bool Interstitial::presentFromRootViewController(ui::ViewController& controller) {
  std::weak_ptr<Interstitial> weak = weak_from_this();
  // The close handler holds the ad weakly, so the showing does not keep it alive, and an ad
  // already destroyed sends no did-dismiss.
  bool shown = presentLoaded(controller, "interstitial", [weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate()) delegate->interstitialDidDismissScreen(self);
  });
  if (!shown) return false;
  // Will-present goes out only once the controller is already up.
  if (auto delegate = this->delegate()) delegate->interstitialWillPresentScreen(shared_from_this());
  return true;
}

void Interstitial::notifyDidReceive() {
  if (auto delegate = this->delegate()) delegate->interstitialDidReceiveAd(shared_from_this());
}

void Interstitial::notifyDidFail(const foundation::Error& error) {
  if (auto delegate = this->delegate())
    delegate->interstitialDidFailToReceiveAd(shared_from_this(), error);
}

void Interstitial::notifyWillLeaveApplication() {
  if (auto delegate = this->delegate())
    delegate->interstitialWillLeaveApplication(shared_from_this());
}

}  // namespace adkit
