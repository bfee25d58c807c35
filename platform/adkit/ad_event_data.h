#pragma once
// The data texts of ad events: small object literals with single-quoted texts and bare numbers,
// e.g. {'adNetwork':'AdMob','adType':'banner,50','adEvent':'onAdLoaded'}. The builders escape
// every text so that it stays data; the parser turns such a literal into the JSON object the page
// receives, and refuses anything else.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace adkit {

// A text as it goes between single quotes: backslash, single quote, CR, LF, U+2028 and U+2029
// escaped (\\ \' \r \n \u2028 \u2029); everything else unchanged.
std::string quotedEventText(std::string_view text);

// {'adNetwork':'%@','adType':'%@','adEvent':'%@'}
std::string plainEventData(std::string_view network, std::string_view adType,
                           std::string_view event);
// {'adNetwork':'%@','adType':'%@','adEvent':'%@','error':%d,'reason':'%@'}
std::string errorEventData(std::string_view network, std::string_view adType,
                           std::string_view event, int32_t code, std::string_view reason);
// {'adNetwork':'%@','adType':'%@','adEvent':'%@','rewardType':'%@','rewardAmount':%lf}
// A non-finite amount is written as 0: "nan" or "inf" would be no number, and the event is due.
std::string rewardEventData(std::string_view network, std::string_view adType,
                            std::string_view event, std::string_view rewardType, double amount);

// Parses one data literal: '{' [key ':' value {',' key ':' value}] '}' with single-quoted keys,
// values that are single-quoted texts (escapes as above, plus \uXXXX for other characters of the
// basic plane) or bare numbers (-12, 10.000000), and optional blanks between tokens. Texts must
// be valid UTF-8 without raw line breaks; keys appear once. On refusal: nullopt, and `error`
// (when given) says why and where.
std::optional<nlohmann::json> parseEventData(std::string_view text, std::string* error = nullptr);

}  // namespace adkit
