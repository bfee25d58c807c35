/*
 * Runs a plug-in's actions by name and keeps one process-wide map of plug-in factories by class
 * name, which registerPluginClass fills and makePlugin reads.
 */
#include "webshell/plugin.h"

namespace webshell {

bool Plugin::execute(const InvokedCommand& command) {
  auto found = actions_.find(command.action());
  if (found == actions_.end()) return false;
  // A copy, so that an action may register or replace actions while it runs.
  auto action = found->second;
  action(command);
  return true;
}

void Plugin::attach(std::weak_ptr<WebViewController> viewController, CommandDelegate* delegate) {
  viewController_ = std::move(viewController);
  commandDelegate_ = delegate;
}

namespace {

std::map<std::string, PluginFactory>& pluginClasses() {
  static std::map<std::string, PluginFactory> classes;
  return classes;
}

}  // namespace

void registerPluginClass(const std::string& className, PluginFactory factory) {
  // Registering a name again replaces its factory.
  pluginClasses()[className] = std::move(factory);
}

std::shared_ptr<Plugin> makePlugin(const std::string& className) {
  auto found = pluginClasses().find(className);
  // An unknown name or an empty factory gives null, so the caller decides what a missing plug-in
  // means.
  if (found == pluginClasses().end() || !found->second) return nullptr;
  return found->second();
}

}  // namespace webshell
