// The process entry and the one composition root: every class the app looks up by name, and the
// bridge transports, are registered here before the application main starts.
#include <memory>
#include <optional>
#include <string>

#include "Plugins/GetBundleId/GetBundleId.h"
#include "Plugins/GetData/GetData.h"
#include "Plugins/PhotoAlbumSaver/PhotoAlbumSaver.h"
#include "Plugins/SendCommand/SendCommand.h"
#include "ads/AdMobPlugin.h"
#include "shell/AppDelegate.h"
#include "ui/application.h"
#include "webshell/host/http_bridge.h"
#include "webshell/host/stdio_bridge.h"
#include "webshell/plugin.h"

namespace {

template <class PluginClass>
void registerPlugin(const std::string& className) {
  webshell::registerPluginClass(className, [] { return std::make_shared<PluginClass>(); });
}

}  // namespace

int main(int argc, char** argv) {
  ui::registerDelegateClass("AppDelegate", [] { return std::make_shared<AppDelegate>(); });
  registerPlugin<SendCommand>("SendCommand");
  registerPlugin<GetBundleId>("GetBundleId");
  registerPlugin<GetData>("GetData");
  registerPlugin<PhotoAlbumSaver>("PhotoAlbumSaver");
  registerPlugin<AdMobPlugin>("AdMobPlugin");
  webshell::host::registerStdioTransport();
  webshell::host::registerHttpTransport();
  return ui::applicationMain(argc, argv, std::nullopt, "AppDelegate");
}
