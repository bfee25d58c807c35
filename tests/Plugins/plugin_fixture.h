#pragma once
// Running plug-in actions in-process: a plug-in attached to a view controller, the manual clock on
// the main run loop, a recording bridge, and a view controller that offers the message extension.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Plugins/MessageExtension.h"
#include "support/test_support.h"
#include "ui/image.h"
#include "webshell/invoked_command.h"
#include "webshell/web_view_controller.h"

namespace plugin_testing {

// The message extension's view controller as the plug-ins see it. Records every call, and the
// arrival of every answer, in one list so that their order shows.
class ExtensionViewController : public webshell::WebViewController, public MessageExtension {
 public:
  struct HandOver {
    std::shared_ptr<ui::Image> image;
    nlohmann::json designData, uniqueName, bkgImgData;
  };

  std::optional<std::string> getMessageData() override {
    calls.push_back("getMessageData");
    return messageData;
  }
  void setMsgDesignData(std::optional<nlohmann::json> designData) override {
    calls.push_back("setMsgDesignData(" + (designData ? designData->dump() : "absent") + ")");
  }
  void sendDesignImageAndData(std::shared_ptr<ui::Image> image, nlohmann::json designData,
                              nlohmann::json uniqueName, nlohmann::json bkgImgData) override {
    calls.push_back("sendDesignImageAndData");
    handOvers.push_back(
        {std::move(image), std::move(designData), std::move(uniqueName), std::move(bkgImgData)});
  }
  void sendPluginResult(const webshell::PluginResult& result,
                        const std::string& callbackId) override {
    calls.push_back("answer " + callbackId);
    webshell::WebViewController::sendPluginResult(result, callbackId);
  }

  std::optional<std::string> messageData;
  std::vector<std::string> calls;
  std::vector<HandOver> handOvers;
};

// A plug-in of class P attached to `controller`, which is also its command delegate.
template <class P>
std::shared_ptr<P> attachedPlugin(const std::shared_ptr<webshell::WebViewController>& controller) {
  auto plugin = std::make_shared<P>();
  plugin->attach(controller, controller.get());
  plugin->pluginInitialize();
  return plugin;
}

// Base fixture: manual clock and recording bridge for each test.
class PluginTest : public ::testing::Test {
 protected:
  // Runs `action` on `plugin` as the page's call with this callback id and argument list.
  void call(webshell::Plugin& plugin, const std::string& callbackId, const std::string& action,
            nlohmann::json arguments) {
    webshell::InvokedCommand command(callbackId, "Service", action, std::move(arguments));
    ASSERT_TRUE(plugin.execute(command)) << action;
  }
  // Every result the page has received for a callback id, in order.
  std::vector<nlohmann::json> resultsFor(const std::string& callbackId) const {
    std::vector<nlohmann::json> found;
    for (const auto& result : bridge_.bridge().ofType("result")) {
      if (result.value("callbackId", "") == callbackId) found.push_back(result);
    }
    return found;
  }
  size_t resultCount() const { return bridge_.bridge().ofType("result").size(); }

  testing_support::ManualClockScope clock_;
  mutable testing_support::RecordingBridgeScope bridge_;
};

}  // namespace plugin_testing
