// Ad requests from the stored options and the testing flag.
#include <algorithm>
#include <optional>

#include "ads/AdMobPlugin.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "webshell/shell_config.h"
#include "webshell/web_view_controller.h"

namespace {

// A coordinate: a number as it is, a text through the platform's text-to-number rule.
std::optional<double> coordinate(const nlohmann::json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return foundation::doubleValue(value.get_ref<const std::string&>());
  return std::nullopt;
}

// The child-directed flag: "yes" in any case, else the text's integer value is non-zero. A number
// counts by its whole part (as its text would) and true/false as itself; other kinds leave the
// request untagged.
std::optional<bool> childDirected(const nlohmann::json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    return foundation::equalsIgnoringCase(text, "yes") || foundation::intValue(text) != 0;
  }
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<int64_t>() != 0;
  if (value.is_number()) {
    double number = value.get<double>();
    return number <= -1 || number >= 1;  // its integer part is non-zero
  }
  return std::nullopt;
}

}  // namespace

// Options are stored as the page sent them; a value of a kind a setting cannot take is skipped.
std::shared_ptr<adkit::Request> AdMobPlugin::buildAdRequest(bool /*flag*/, bool forDFP) {
  std::shared_ptr<adkit::Request> request;
  if (forDFP) {
    auto adManager = std::make_shared<adkit::AdManagerRequest>();
    if (mCustomTargeting_ && mCustomTargeting_->is_object())
      adManager->setCustomTargeting(*mCustomTargeting_);
    if (mExclude_ && mExclude_->is_array()) adManager->setCategoryExclusions(*mExclude_);
    request = adManager;
  } else {
    request = std::make_shared<adkit::Request>();
  }

  if (isTesting()) {
    auto deviceId = getAdMobDeviceId();
    request->setTestDevices({deviceId, adkit::kSimulatorTestDeviceID});
    foundation::log("request.testDevices: " + deviceId + ", <Google> tips handled");
  }

  // A location needs a list whose first two elements are numbers or texts; anything else is
  // skipped.
  if (mLocation_ && mLocation_->is_array() && mLocation_->size() >= 2) {
    auto latitude = coordinate((*mLocation_)[0]);
    auto longitude = coordinate((*mLocation_)[1]);
    if (latitude && longitude)
      request->setLocation(*latitude, *longitude, adkit::kLocationAccuracyBest);
  }

  if (mForChild_) {
    if (auto flag = childDirected(*mForChild_)) request->tagForChildDirectedTreatment(*flag);
  }

  if (mContentURL_ && mContentURL_->is_string())
    request->setContentURL(mContentURL_->get<std::string>());

  // Extras need a key/value object; the stored options keep the page's own values.
  if (adExtras_ && adExtras_->is_object()) {
    auto parameters = *adExtras_;
    // The shell's name is the one its configuration gives the web-view controller hosting us.
    const auto host = viewController();
    parameters[(host ? host->config() : webshell::ShellConfig{}).nameLowercase()] = "1";
    auto extras = std::make_shared<adkit::Extras>();
    extras->setAdditionalParameters(std::move(parameters));
    request->registerAdNetworkExtras(std::move(extras));
  }
  return request;
}

std::string AdMobPlugin::getAdMobDeviceId() const {
  // The identifier's text form is upper case, whatever case it was given in.
  std::string text = advertisingIdentifier();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  return md5(text);
}
