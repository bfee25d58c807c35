#include "webshell/plugin_result.h"

#include "webshell/wire_format.h"

namespace webshell {

nlohmann::json PluginResult::toMessage(const std::string& callbackId) const {
  return {{"type", "result"},
          {"callbackId", callbackId},
          {"status", static_cast<int>(status)},
          {"message", message ? nlohmann::json(*message) : nlohmann::json(nullptr)},
          {"keepCallback", keepCallback}};
}

std::string PluginResult::toText(const std::string& callbackId) const {
  return encodeResultMessage(callbackId, static_cast<int>(status), message, keepCallback);
}

}  // namespace webshell
