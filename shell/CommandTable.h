#pragma once
// The settings command table, as the view controller offers it to the page-command plug-in.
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
