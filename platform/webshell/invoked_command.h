#pragma once
// One page call as a plug-in action receives it. It owns the arguments, moved in from the page's
// message: a picture's text is never copied on its way to the action.
#include <nlohmann/json.hpp>
#include <string>

namespace webshell {

class InvokedCommand {
 public:
  InvokedCommand(std::string callbackId, std::string service, std::string action,
                 nlohmann::json arguments);

  const std::string& callbackId() const { return callbackId_; }
  const std::string& service() const { return service_; }
  const std::string& action() const { return action_; }
  // The argument list as the page passed it (always an array).
  const nlohmann::json& arguments() const { return arguments_; }
  size_t argumentCount() const { return arguments_.size(); }

  // Access by index, without a copy: null past the end of the list or for a null argument. The
  // value lives as long as the command.
  const nlohmann::json* argumentAtIndex(size_t index) const;
  // Direct indexing: the value as passed, null included. Callers check argumentCount() first.
  const nlohmann::json& at(size_t index) const { return arguments_.at(index); }
  // Moves argument `index` out, leaving null in its place: an action that hands a large argument
  // (a picture's text) to another thread takes it without a copy. Actions receive the command as
  // const, and the command is theirs alone while they run. Callers check argumentCount() first.
  nlohmann::json takeArgument(size_t index) const { return std::move(arguments_.at(index)); }

 private:
  std::string callbackId_, service_, action_;
  mutable nlohmann::json arguments_;
};

}  // namespace webshell
