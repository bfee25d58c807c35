/*
 * Carries page calls from the bridge's "exec" route to plug-ins, and sends their answers back to
 * the page. viewDidLoad loads the configuration, builds the web view, installs the route (holding
 * the controller only weakly), makes the onload plug-ins, then loads the start page. Each "exec"
 * message becomes an InvokedCommand, which execute resolves through pluginForService; that method
 * keeps one plug-in per service in plugins_. An unknown service, an unknown action or a plug-in
 * that throws each becomes an error result sent through sendPluginResult. execRouteOwner records
 * which controller installed the route, so that only that controller removes it.
 */
#include "webshell/web_view_controller.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "foundation/log.h"
#include "foundation/printable.h"
#include "webshell/bridge.h"

namespace webshell {

namespace {

// The controller whose "exec" route is installed; the route goes when that controller does.
const WebViewController* execRouteOwner = nullptr;

// Returns a reference into the message itself, valid only while the message lives. A missing key,
// or a value that is not text such as a number or null, throws invalid_argument naming the key.
const std::string& requireText(const nlohmann::json& message, const char* key) {
  auto found = message.find(key);
  if (found == message.end() || !found->is_string()) {
    throw std::invalid_argument(std::string("exec: \"") + key + "\" must be a text");
  }
  return found->get_ref<const std::string&>();
}

// {"type":"exec","service":S,"action":A,"args":[...],"callbackId":C}; a missing or null "args"
// is an empty list. The arguments are moved out of the message, not copied.
InvokedCommand commandFromMessage(nlohmann::json& message) {
  const auto& service = requireText(message, "service");
  const auto& action = requireText(message, "action");
  const auto& callbackId = requireText(message, "callbackId");
  nlohmann::json args = nlohmann::json::array();
  if (auto found = message.find("args"); found != message.end() && !found->is_null()) {
    if (!found->is_array()) throw std::invalid_argument("exec: \"args\" must be a list");
    args = std::move(*found);
  }
  return InvokedCommand(callbackId, service, action, std::move(args));
}

}  // namespace

WebViewController::WebViewController() = default;

// Only the controller that last installed the route removes it, so an older controller being
// destroyed leaves a newer one's route in place.
WebViewController::~WebViewController() {
  if (execRouteOwner == this) {
    BridgeRouter::shared().removeHandler("exec");
    execRouteOwner = nullptr;
  }
}

void WebViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();

  const auto file = webContentDirectory() / "config.json";
  std::string error;
  if (auto loaded = ShellConfig::load(file, &error)) {
    config_ = std::move(*loaded);
  } else {
    foundation::log("webshell: " + error + "; using the default configuration");
    config_ = ShellConfig{};
  }

  auto container = view();
  webView_ = std::make_shared<WebView>(container->bounds());
  container->addSubview(webView_);
  std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
  // Runs on every page load, before the page side hears of it, so each plug-in resets first. The
  // expiry check guards the raw this captured beside weakSelf.
  webView_->setPageLoadObserver([weakSelf, this](const std::string&) {
    if (weakSelf.expired()) return;
    auto current = plugins_;  // onReset may make further plug-ins
    for (auto& [service, plugin] : current) plugin->onReset();
  });

  // The route holds only a weak reference and does not keep the controller alive. The message is
  // parsed before the lock, so a malformed message reports its own error even when no controller
  // is left.
  BridgeRouter::shared().setHandler("exec", [weakSelf](nlohmann::json& message) {
    auto command = commandFromMessage(message);
    auto self = std::dynamic_pointer_cast<WebViewController>(weakSelf.lock());
    if (!self) throw std::invalid_argument("exec: no web view is loaded");
    self->execute(command);
  });
  // Set after setHandler so that the destructor knows this controller's route is the current one.
  execRouteOwner = this;

  for (const auto& entry : config_.plugins) {
    if (entry.onload) pluginForService(entry.service);
  }
  // A page given through setStartPage before loading wins over the configured start page.
  webView_->loadPage(startPage_ ? *startPage_ : config_.startPage);
}

std::shared_ptr<Plugin> WebViewController::pluginForService(const std::string& service) {
  // A repeat request returns the kept instance. An unknown service or a failed makePlugin is not
  // kept, so every later request looks it up, or logs, again.
  if (auto found = plugins_.find(service); found != plugins_.end()) return found->second;
  const PluginEntry* entry = config_.entryForService(service);
  if (!entry) return nullptr;
  auto plugin = makePlugin(entry->className);
  if (!plugin) {
    foundation::log("webshell: no plug-in class named \"" + entry->className + "\" for service \"" +
                    service + "\"");
    return nullptr;
  }
  // Kept before its initialisation runs, so that a plug-in asking for its own service during
  // pluginInitialize gets this instance rather than a second one.
  plugins_[service] = plugin;
  plugin->attach(std::dynamic_pointer_cast<WebViewController>(weak_from_this().lock()), this);
  plugin->pluginInitialize();
  return plugin;
}

void WebViewController::execute(const InvokedCommand& command) {
  auto plugin = pluginForService(command.service());
  if (!plugin) {
    sendPluginResult(
        PluginResult::error("unknown service: " + foundation::printableText(command.service())),
        command.callbackId());
    return;
  }
  // For example, service "camera" with action "take" gives "camera.take" in the error texts below.
  const std::string name = command.service() + "." + command.action();
  try {
    // A false return is answered with an "unknown action" error under the same callbackId.
    if (!plugin->execute(command)) {
      sendPluginResult(PluginResult::error("unknown action: " + foundation::printableText(name)),
                       command.callbackId());
    }
  } catch (const std::exception& failure) {
    // The page still gets its answer, and the app goes on.
    const std::string text =
        foundation::printableText(name) + " failed: " + foundation::printableText(failure.what());
    foundation::log("webshell: " + text);
    sendPluginResult(PluginResult::error(text), command.callbackId());
  }
}

void WebViewController::sendPluginResult(const PluginResult& result,
                                         const std::string& callbackId) {
  // The result writes its own wire text for this callbackId, which goes to the page as is.
  bridge()->sendText(result.toText(callbackId));
}

void WebViewController::fireDocumentEvent(const std::string& name, const nlohmann::json& data) {
  // Before the view loads there is no page to fire in.
  if (!webView_) {
    foundation::log("webshell: event \"" + name + "\" fired before the web view exists; dropped");
    return;
  }
  webView_->fireDocumentEvent(name, data);
}

}  // namespace webshell
