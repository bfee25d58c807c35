#pragma once
// Banner views of the ad network: the standard kind and the ad-manager kind. A banner view is a
// view whose frame follows its ad size (see bannerFrameSize); it loads with a request and tells
// its delegate the outcome on the main thread.
#include <memory>
#include <string>

#include "adkit/ad_network_ad.h"
#include "adkit/ad_size.h"
#include "foundation/error.h"
#include "ui/view.h"
#include "ui/view_controller.h"

namespace adkit {

class BannerView;

class BannerViewDelegate {
 public:
  virtual ~BannerViewDelegate() = default;
  virtual void adViewDidReceiveAd(const std::shared_ptr<BannerView>& view) = 0;
  virtual void adViewDidFailToReceiveAd(const std::shared_ptr<BannerView>& view,
                                        const foundation::Error& error) = 0;
  virtual void adViewWillPresentScreen(const std::shared_ptr<BannerView>& view) = 0;
  virtual void adViewDidDismissScreen(const std::shared_ptr<BannerView>& view) = 0;
  virtual void adViewWillLeaveApplication(const std::shared_ptr<BannerView>& view) = 0;
};

class BannerView : public ui::View, public NetworkAd {
 public:
  explicit BannerView(const AdSize& adSize);

  const AdSize& adSize() const { return adSize_; }
  // Replaces the size; the frame takes the new size and keeps its origin.
  void setAdSize(const AdSize& adSize);

  std::shared_ptr<ui::ViewController> rootViewController() const {
    return rootViewController_.lock();
  }
  void setRootViewController(const std::shared_ptr<ui::ViewController>& controller) {
    rootViewController_ = controller;
  }
  // Held weakly: a delegate that is gone or cleared gets no callbacks.
  std::shared_ptr<BannerViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<BannerViewDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::string& adUnitID() const { return adUnitID_; }
  void setAdUnitID(std::string unitID) { adUnitID_ = std::move(unitID); }

  void loadRequest(std::shared_ptr<const Request> request) { startLoad(std::move(request)); }

 protected:
  void notifyDidReceive() override;
  void notifyDidFail(const foundation::Error& error) override;
  void notifyWillLeaveApplication() override;
  std::shared_ptr<NetworkAd> strongSelf() override;

 private:
  friend class AdNetwork;
  std::shared_ptr<BannerView> self();
  void notifyWillPresentScreen();
  void notifyDidDismissScreen();

  AdSize adSize_;
  std::weak_ptr<ui::ViewController> rootViewController_;
  std::weak_ptr<BannerViewDelegate> delegate_;
  std::string adUnitID_;
};

// The ad-manager banner view: the same behaviour, a kind of its own.
class AdManagerBannerView : public BannerView {
 public:
  using BannerView::BannerView;
};

}  // namespace adkit
