#pragma once
// The settings command table that the page-command plug-in runs; the application's view
// controller offers it, and the plug-in finds it with dynamic_cast on its view controller.
#include <optional>
#include <string>

class CommandTable {
 public:
  virtual ~CommandTable() = default;
  // Runs one page command (name and parameter, each text or absent) and answers its text, or
  // nothing when a text getter finds no stored value.
  virtual std::optional<std::string> runCommand(const std::optional<std::string>& command,
                                                const std::optional<std::string>& param) = 0;
};
