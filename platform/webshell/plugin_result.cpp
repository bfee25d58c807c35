/*
 * Turns a result into its wire text, the status passing as its enum number.
 */
#include "webshell/plugin_result.h"

#include "webshell/wire_format.h"

namespace webshell {

std::string PluginResult::toText(const std::string& callbackId) const {
  return encodeResultMessage(callbackId, static_cast<int>(status), message, keepCallback);
}

}  // namespace webshell
