#include "webshell/wire_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace webshell {
namespace {

// Keys of the protocol, in the order they are written. Keys not listed follow, sorted.
constexpr std::array<std::string_view, 27> kKeyOrder = {
    "type",     "page",       "callbackId", "status",    "message",      "keepCallback",
    "name",     "data",       "adNetwork",  "adType",    "adEvent",      "error",
    "reason",   "rewardType", "rewardAmount", "markers", "banner",       "presented",
    "tag",      "id",         "x",          "y",         "width",        "height",
    "alpha",    "fading",     "visible"};

size_t rank(const std::string& key) {
  for (size_t i = 0; i < kKeyOrder.size(); ++i) {
    if (kKeyOrder[i] == key) return i;
  }
  return kKeyOrder.size();
}

nlohmann::ordered_json ordered(const nlohmann::json& value) {
  if (value.is_object()) {
    std::vector<const std::string*> keys;
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(&it.key());
    // nlohmann::json keeps keys sorted, so a stable sort by rank keeps unknown keys sorted too.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::string* a, const std::string* b) { return rank(*a) < rank(*b); });
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const std::string* key : keys) object[*key] = ordered(value.at(*key));
    return object;
  }
  if (value.is_array()) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& element : value) array.push_back(ordered(element));
    return array;
  }
  if (value.is_number_float()) {
    double number = value.get<double>();
    // 50.0 goes out as 50; fractions and huge values stay as they are.
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15) {
      return static_cast<int64_t>(number);
    }
  }
  return nlohmann::ordered_json(value);
}

}  // namespace

std::string encodeBridgeMessage(const nlohmann::json& message) {
  return ordered(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace webshell
