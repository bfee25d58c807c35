/*
 * Puts an ad's full-screen controller over a presenter and follows that one showing through weak
 * references only. FullScreenAd lets a present go ahead only while ready and then clears ready, so
 * each load gives one showing. Closing goes through the presenter's dismissal, which reaches the
 * controller's viewDidDismiss and so its close handler.
 */
#include "adkit/ad_network_full_screen.h"

namespace adkit {

void FullScreenAdController::viewDidDismiss() {
  // Runs once: a controller is dismissed at most once.
  auto onClose = std::move(onClose_);
  onClose_ = nullptr;
  if (onClose) onClose();
}

bool FullScreenPresentation::present(ui::ViewController& presenter, std::string name,
                                     std::function<void()> onClose) {
  if (presenter.presentedViewController()) return false;
  auto controller = std::make_shared<FullScreenAdController>(std::move(name), std::move(onClose));
  if (!presenter.presentViewController(controller)) return false;
  presenter_ = presenter.weak_from_this();
  controller_ = controller;
  return true;
}

bool FullScreenPresentation::isShowing() const {
  auto presenter = presenter_.lock();
  auto controller = controller_.lock();
  // Comparing with the presenter's current controller means a showing replaced by another
  // controller already counts as closed.
  return presenter && controller && presenter->presentedViewController() == controller;
}

bool FullScreenPresentation::close() {
  if (!isShowing()) return false;
  auto presenter = presenter_.lock();  // kept alive through the close handler
  presenter->dismissPresentedViewController();
  return true;
}

bool FullScreenAd::presentLoaded(ui::ViewController& controller, std::string name,
                                 std::function<void()> onClose) {
  if (!isReady() || !presentation_.present(controller, std::move(name), std::move(onClose)))
    return false;
  // Ready is cleared only after a present succeeded, so a refused present leaves the ad ready for
  // another try.
  setReady(false);
  return true;
}

}  // namespace adkit
