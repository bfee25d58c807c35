#pragma once
// The application's web-view controller: the settings command table and the touch-indicator
// switch. It does not offer the message extension's operations.
#include <optional>
#include <string>

#include "Plugins/CommandTable.h"
#include "webshell/web_view_controller.h"

class MainViewController : public webshell::WebViewController, public CommandTable {
 public:
  // Passes the flag to the shared application's delegate.
  void setAlwaysShowTouches(bool alwaysShowTouches);

  std::optional<std::string> runCommand(const std::optional<std::string>& command,
                                        const std::optional<std::string>& param) override;
};
