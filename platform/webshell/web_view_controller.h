#pragma once
// The web-view controller: hosts the web view, loads the start page, and carries page calls to
// plug-ins (created on first call, or at start when the configuration says onload; one instance
// per service, kept for the controller's life).
// Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/view_controller.h"
#include "webshell/command_delegate.h"
#include "webshell/invoked_command.h"
#include "webshell/plugin.h"
#include "webshell/shell_config.h"
#include "webshell/web_view.h"

namespace webshell {

class WebViewController : public ui::ViewController, public CommandDelegate {
 public:
  WebViewController();
  ~WebViewController() override;

  // A start page set before the view first loads takes precedence over the configured one.
  const std::optional<std::string>& startPage() const { return startPage_; }
  void setStartPage(std::string page) { startPage_ = std::move(page); }

  std::shared_ptr<WebView> webView() const { return webView_; }
  const ShellConfig& config() const { return config_; }

  // The plug-in for a service: made on first request, nullptr for an unknown service.
  std::shared_ptr<Plugin> pluginForService(const std::string& service);
  // Runs a page call; a call for an unknown service or action answers the error status.
  void execute(const InvokedCommand& command);

  // CommandDelegate: results and events go to the page through the bridge.
  void sendPluginResult(const PluginResult& result, const std::string& callbackId) override;
  void fireDocumentEvent(const std::string& name, const nlohmann::json& data) override;

 protected:
  // Loads the configuration, makes the web view (filling the view), installs the "exec" route,
  // makes the onload plug-ins, then loads the start page.
  void viewDidLoad() override;

 private:
  std::optional<std::string> startPage_;
  ShellConfig config_;
  std::shared_ptr<WebView> webView_;
  std::map<std::string, std::shared_ptr<Plugin>> plugins_;
};

}  // namespace webshell
