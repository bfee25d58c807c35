// Arbitrary bytes into the ad event data parser, and as a text into the forms. The parser must
// answer an object the bridge can send (valid UTF-8) or refuse, never crash; a valid UTF-8 text
// put into a form must come back out of the parser unchanged, as the one value of its key; and a
// reward of any amount (the first eight bytes as a double, NaN and infinities included; the rest
// is its type text) must give a form the parser takes, so that its event is never lost.
#include "adkit/ad_event_data.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

namespace {

// The text the parser takes back from a quoted form: valid UTF-8.
bool travelsAsData(std::string_view text) {
  return adkit::parseEventData("{'t':'" + adkit::quotedEventText(text) + "'}").has_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (auto parsed = adkit::parseEventData(bytes)) {
    if (!parsed->is_object()) std::abort();
    (void)parsed->dump();  // throws, and so aborts, on invalid UTF-8
  }

  const auto form = adkit::errorEventData("AdMob", "banner", "onAdFailLoad", 3, bytes);
  auto back = adkit::parseEventData(form);
  if (travelsAsData(bytes)) {
    if (!back || back->size() != 5 || back->at("reason") != bytes || back->at("error") != 3)
      std::abort();
  } else if (back) {
    std::abort();
  }

  // The amount's bytes are no text (a NaN's never are valid UTF-8), so only the rest is the type.
  if (size >= sizeof(double)) {
    double amount;
    std::memcpy(&amount, data, sizeof amount);
    const std::string_view type = bytes.substr(sizeof amount);
    if (travelsAsData(type)) {
      auto reward = adkit::parseEventData(
          adkit::rewardEventData("AdMob", "rewardvideo", "onAdPresent", type, amount));
      if (!reward || reward->at("rewardType") != type || !reward->at("rewardAmount").is_number())
        std::abort();
      if (!std::isfinite(amount) && reward->at("rewardAmount") != 0) std::abort();
    }
  }
  return 0;
}
