/*
 * Registers one action that tells the page whether the launch bundle identifier contains the
 * marker text; it answers at once and keeps no state between calls.
 */
#include "Plugins/GetBundleId/GetBundleId.h"

#include "foundation/command_line.h"
#include "webshell/plugin_result.h"

namespace {
constexpr const char* kExtensionMarker = "QuilvorentaMessage";
}

GetBundleId::GetBundleId() {
  registerAction("getBundleId", &GetBundleId::getBundleId);
}

void GetBundleId::getBundleId(const webshell::InvokedCommand& command) {
  const std::string& bundleId = foundation::LaunchSettings::current().bundleId;
  // This is a case-sensitive substring search, so the marker counts at any position.
  const bool inExtension = bundleId.find(kExtensionMarker) != std::string::npos;
  commandDelegate().sendPluginResult(webshell::PluginResult::ok(inExtension ? "extension" : "app"),
                                     command.callbackId());
}
