/*
 * A single page-to-native call, holding its callback id, service, action and list of arguments.
 */
#include "webshell/invoked_command.h"

#include <stdexcept>

namespace webshell {

InvokedCommand::InvokedCommand(std::string callbackId, std::string service, std::string action,
                               nlohmann::json arguments)
    : callbackId_(std::move(callbackId)),
      service_(std::move(service)),
      action_(std::move(action)),
      arguments_(arguments.is_null() ? nlohmann::json::array() : std::move(arguments)) {
  // A null list becomes an empty one; any other non-list, such as an object, throws.
  if (!arguments_.is_array()) throw std::invalid_argument("the arguments of a call must be a list");
}

const nlohmann::json* InvokedCommand::argumentAtIndex(size_t index) const {
  // Past the end and an explicit null both answer nullptr.
  if (index >= arguments_.size() || arguments_[index].is_null()) return nullptr;
  return &arguments_[index];
}

}  // namespace webshell
