/*
 * Registers getMessageData, which reads message data only when the view controller is a message
 * extension, clears that extension's design data, and then always answers OK.
 */
#include "Plugins/GetData/GetData.h"

#include <memory>

#include "Plugins/MessageExtension.h"
#include "webshell/plugin_result.h"
#include "webshell/web_view_controller.h"

GetData::GetData() {
  registerAction("getMessageData", &GetData::getMessageData);
}

void GetData::getMessageData(const webshell::InvokedCommand& command) {
  auto controller = viewController();
  // Outside an extension this stays empty, and the page gets OK null.
  std::optional<std::string> data;
  if (auto* extension = dynamic_cast<MessageExtension*>(controller.get())) {
    data = extension->getMessageData();
    extension->setMsgDesignData(std::nullopt);
  }
  commandDelegate().sendPluginResult(webshell::PluginResult::ok(std::move(data)),
                                     command.callbackId());
}
