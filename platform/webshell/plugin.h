#pragma once
// Page-callable plug-ins. Each plug-in registers its actions by name in its constructor:
//   registerAction("send", &SendCommand::send);
// Main thread only: actions run on the main loop, and work handed to a worker comes back through
// RunLoop::post before the plug-in answers or touches its state.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "webshell/command_delegate.h"
#include "webshell/invoked_command.h"

namespace webshell {

class WebViewController;

class Plugin : public std::enable_shared_from_this<Plugin> {
 public:
  virtual ~Plugin() = default;

  // Called once, right after the plug-in has its view controller and command delegate.
  virtual void pluginInitialize() {}
  // Called each time the web view starts loading a page.
  virtual void onReset() {}

  std::shared_ptr<WebViewController> viewController() const { return viewController_.lock(); }
  CommandDelegate& commandDelegate() const { return *commandDelegate_; }

  // Runs the action named by the command; false when the plug-in has no such action.
  bool execute(const InvokedCommand& command);

  // Set by the registry before pluginInitialize.
  void attach(std::weak_ptr<WebViewController> viewController, CommandDelegate* delegate);

 protected:
  template <class T>
  void registerAction(const std::string& name, void (T::*method)(const InvokedCommand&)) {
    registerAction(name, [this, method](const InvokedCommand& command) {
      (static_cast<T*>(this)->*method)(command);
    });
  }
  // For a plug-in that decides itself how its actions run (at once or queued).
  void registerAction(const std::string& name, std::function<void(const InvokedCommand&)> action) {
    actions_[name] = std::move(action);
  }

 private:
  std::map<std::string, std::function<void(const InvokedCommand&)>> actions_;
  std::weak_ptr<WebViewController> viewController_;
  CommandDelegate* commandDelegate_ = nullptr;
};

// Plug-in classes by name (the platform's class lookup), registered by the composition root.
using PluginFactory = std::function<std::shared_ptr<Plugin>()>;
void registerPluginClass(const std::string& className, PluginFactory factory);
std::shared_ptr<Plugin> makePlugin(const std::string& className);

}  // namespace webshell
