#include "webshell/plugin_result.h"

namespace webshell {

nlohmann::json PluginResult::toMessage(const std::string& callbackId) const {
  return {{"type", "result"},
          {"callbackId", callbackId},
          {"status", static_cast<int>(status)},
          {"message", message ? nlohmann::json(*message) : nlohmann::json(nullptr)},
          {"keepCallback", keepCallback}};
}

}  // namespace webshell
