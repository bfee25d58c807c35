#include "adkit/ad_network_ad.h"

#include "adkit/ad_network.h"

namespace adkit {

void NetworkAd::startLoad(std::shared_ptr<const Request> request) {
  lastRequest_ = std::move(request);
  ready_ = false;
  loading_ = true;
  ++loadSerial_;  // a pending outcome of an earlier load is dropped
  AdNetwork::shared().loadStarted(*this);
}

}  // namespace adkit
