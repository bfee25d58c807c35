#pragma once
// Ad requests of the ad network: the standard request and the ad-manager request, which also
// takes custom targeting and category exclusions. A request is filled once and then handed to
// the ad that loads it.
// Not locked: filled and read on the main thread.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace adkit {

// The identifier that stands for the simulator in a request's test devices.
inline constexpr const char* kSimulatorTestDeviceID = "adkit-simulator-test-device";
// The best location accuracy (the location service's own constant).
inline constexpr double kLocationAccuracyBest = -1;

// Extra parameters for the ad network, registered with a request.
class Extras {
 public:
  const nlohmann::json& additionalParameters() const { return additionalParameters_; }
  void setAdditionalParameters(nlohmann::json parameters) {
    additionalParameters_ = std::move(parameters);
  }

 private:
  nlohmann::json additionalParameters_;
};

struct RequestLocation {
  double latitude = 0;
  double longitude = 0;
  double accuracy = 0;
};

enum class ChildDirectedTag { Unset, On, Off };

class Request {
 public:
  virtual ~Request() = default;

  const std::vector<std::string>& testDevices() const { return testDevices_; }
  void setTestDevices(std::vector<std::string> devices) { testDevices_ = std::move(devices); }

  const std::optional<RequestLocation>& location() const { return location_; }
  void setLocation(double latitude, double longitude, double accuracy) {
    location_ = RequestLocation{latitude, longitude, accuracy};
  }

  ChildDirectedTag childDirectedTag() const { return childDirected_; }
  void tagForChildDirectedTreatment(bool childDirected) {
    childDirected_ = childDirected ? ChildDirectedTag::On : ChildDirectedTag::Off;
  }

  const std::optional<std::string>& contentURL() const { return contentURL_; }
  void setContentURL(std::string url) { contentURL_ = std::move(url); }

  void registerAdNetworkExtras(std::shared_ptr<Extras> extras) {
    extras_.push_back(std::move(extras));
  }
  const std::vector<std::shared_ptr<Extras>>& networkExtras() const { return extras_; }

 private:
  std::vector<std::string> testDevices_;
  std::optional<RequestLocation> location_;
  ChildDirectedTag childDirected_ = ChildDirectedTag::Unset;
  std::optional<std::string> contentURL_;
  std::vector<std::shared_ptr<Extras>> extras_;
};

class AdManagerRequest : public Request {
 public:
  // Key/value object of targeting keys and values.
  const std::optional<nlohmann::json>& customTargeting() const { return customTargeting_; }
  void setCustomTargeting(nlohmann::json targeting) { customTargeting_ = std::move(targeting); }
  // List of category names to keep out.
  const std::optional<nlohmann::json>& categoryExclusions() const { return categoryExclusions_; }
  void setCategoryExclusions(nlohmann::json exclusions) {
    categoryExclusions_ = std::move(exclusions);
  }

 private:
  std::optional<nlohmann::json> customTargeting_;
  std::optional<nlohmann::json> categoryExclusions_;
};

}  // namespace adkit
