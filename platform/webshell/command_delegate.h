#pragma once
// How plug-ins answer pages and fire events in them.
// Main thread only: a plug-in whose work ran on a worker posts back to the main loop first.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "webshell/plugin_result.h"

namespace webshell {

class CommandDelegate {
 public:
  virtual ~CommandDelegate() = default;
  virtual void sendPluginResult(const PluginResult& result, const std::string& callbackId) = 0;
  // Fires a document event named `name` in the page; `data` is the object the page receives.
  virtual void fireDocumentEvent(const std::string& name, const nlohmann::json& data) = 0;
};

}  // namespace webshell
