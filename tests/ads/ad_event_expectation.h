#pragma once
// An ad event as the page receives it, {"name":..., "data":...}: the plain data of event `name`
// for `adType`, with `extra` keys added (error and reason, or reward type and amount).
#include <nlohmann/json.hpp>
#include <string>

namespace ads_test {

inline nlohmann::json event(const std::string& name, const std::string& adType,
                            nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json data = {{"adNetwork", "AdMob"}, {"adType", adType}, {"adEvent", name}};
  data.update(extra);
  return {{"name", name}, {"data", data}};
}

}  // namespace ads_test
