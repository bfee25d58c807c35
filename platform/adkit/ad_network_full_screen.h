#pragma once
// One full-screen showing of an ad: the controller the ad puts up over the presenting controller.
// Closing it, by whoever dismisses the presented controller, runs the ad's close handler.
// Main thread only, like the view controllers it presents.
#include <functional>
#include <memory>
#include <string>

#include "adkit/ad_display_plugin.h"
#include "adkit/ad_network_ad.h"
#include "ui/view_controller.h"

namespace adkit {

class FullScreenAdController : public ui::ViewController {
 public:
  FullScreenAdController(std::string name, std::function<void()> onClose)
      : name_(std::move(name)), onClose_(std::move(onClose)) {}
  std::string presentationName() const override { return name_; }
  void viewDidDismiss() override;

 private:
  std::string name_;
  std::function<void()> onClose_;
};

class FullScreenPresentation {
 public:
  // Puts up a controller named `name` (the scene's "interstitial" or "rewardvideo"). False when
  // the presenter already shows another controller.
  bool present(ui::ViewController& presenter, std::string name, std::function<void()> onClose);
  // This showing is still on screen.
  bool isShowing() const;
  // Closes this showing when it is still on screen (its close handler runs).
  bool close();

 private:
  std::weak_ptr<ui::ViewController> presenter_;
  std::weak_ptr<ui::ViewController> controller_;
};

// A network ad shown full screen from a view controller: one showing per load.
class FullScreenAd : public AdObject, public NetworkAd {
 public:
  // Its full-screen view is on screen.
  bool isPresented() const { return presentation_.isShowing(); }

 protected:
  // Puts the loaded ad on screen as the controller `name`; `onClose` runs when it is closed.
  // False, and nothing happens, when it is not ready or the controller already presents something.
  bool presentLoaded(ui::ViewController& controller, std::string name,
                     std::function<void()> onClose);

 private:
  friend class AdNetwork;
  FullScreenPresentation presentation_;
};

}  // namespace adkit
