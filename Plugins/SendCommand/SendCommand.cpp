/*
 * Registers "send", which turns the page's first two arguments into text, runs them through the
 * view controller's command table when it offers one, and always answers OK.
 */
#include "Plugins/SendCommand/SendCommand.h"

#include <memory>

#include "Plugins/CommandTable.h"
#include "Plugins/SendCommand/PageValueText.h"
#include "webshell/plugin_result.h"
#include "webshell/web_view_controller.h"

SendCommand::SendCommand() {
  registerAction("send", &SendCommand::send);
}

void SendCommand::send(const webshell::InvokedCommand& command) {
  auto controller = viewController();
  auto* table = dynamic_cast<CommandTable*>(controller.get());

  // This starts as "" rather than empty, so a controller without a table answers "" instead of
  // null.
  std::optional<std::string> answer = "";
  if (table) {
    answer = table->runCommand(pageValueText(command.argumentAtIndex(0)),
                               pageValueText(command.argumentAtIndex(1)));
  }
  commandDelegate().sendPluginResult(webshell::PluginResult::ok(std::move(answer)),
                                     command.callbackId());
}
