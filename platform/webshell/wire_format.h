#pragma once
// The text form of one bridge message as it goes to the page: compact JSON whose keys follow the
// protocol's order ("type" first, then the fields in the order the protocol lists them; the data
// of ad events in the order of their forms), and whole numbers written without a fraction.
#include <string>

#include <nlohmann/json.hpp>

namespace webshell {

std::string encodeBridgeMessage(const nlohmann::json& message);

}  // namespace webshell
