#pragma once
// The answer to one page call: a status and a message (absent: the page sees null).
#include <optional>
#include <string>

namespace webshell {

enum class CommandStatus { NoResult = 0, Ok = 1, Error = 9 };

struct PluginResult {
  CommandStatus status = CommandStatus::Ok;
  std::optional<std::string> message;
  bool keepCallback = false;

  static PluginResult ok(std::optional<std::string> message = std::nullopt) {
    return {CommandStatus::Ok, std::move(message), false};
  }
  static PluginResult error(std::optional<std::string> message = std::nullopt) {
    return {CommandStatus::Error, std::move(message), false};
  }
  // The answer's wire text, written directly (see wire_format.h):
  // {"type":"result","callbackId":C,"status":S,"message":M|null,"keepCallback":K}
  std::string toText(const std::string& callbackId) const;
};

}  // namespace webshell
