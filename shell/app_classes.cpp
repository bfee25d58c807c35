/*
 * Fills the name-keyed registries: the delegate under "AppDelegate" and five plug-ins, each under
 * its class name, with every factory making a fresh shared instance. Then it installs the device
 * message routes and starts scene publishing.
 */
#include "shell/app_classes.h"

#include <memory>
#include <string>

#include "Plugins/GetBundleId/GetBundleId.h"
#include "Plugins/GetData/GetData.h"
#include "Plugins/PhotoAlbumSaver/PhotoAlbumSaver.h"
#include "Plugins/SendCommand/SendCommand.h"
#include "ads/AdMobPlugin.h"
#include "shell/AppDelegate.h"
#include "ui/application.h"
#include "webshell/device_messages.h"
#include "webshell/plugin.h"
#include "webshell/scene.h"

namespace {

// The name string and the type are paired only here, so the two must be kept in step.
template <class PluginClass>
void registerPlugin(const std::string& className) {
  webshell::registerPluginClass(className, [] { return std::make_shared<PluginClass>(); });
}

}  // namespace

void registerAppClasses() {
  ui::registerDelegateClass("AppDelegate", [] { return std::make_shared<AppDelegate>(); });
  registerPlugin<SendCommand>("SendCommand");
  registerPlugin<GetBundleId>("GetBundleId");
  registerPlugin<GetData>("GetData");
  registerPlugin<PhotoAlbumSaver>("PhotoAlbumSaver");
  registerPlugin<AdMobPlugin>("AdMobPlugin");
}

void startPageServices() {
  webshell::installDeviceMessageRoutes();
  webshell::Scene::shared().startPublishing();
}
