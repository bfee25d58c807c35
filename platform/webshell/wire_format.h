#pragma once
// The text form of one bridge message as it goes to the page: compact JSON whose keys follow the
// protocol's order ("type" first, then the fields in the order the protocol lists them; the data
// of ad events in the order of their forms), and whole numbers written without a fraction.
// Texts are escaped as nlohmann's dump escapes them, with invalid UTF-8 replaced by U+FFFD.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace webshell {

std::string encodeBridgeMessage(const nlohmann::json& message);

// The answer to a page call, written straight into its wire text:
// {"type":"result","callbackId":C,"status":S,"message":M|null,"keepCallback":K}
std::string encodeResultMessage(std::string_view callbackId, int status,
                                const std::optional<std::string>& message, bool keepCallback);

}  // namespace webshell
