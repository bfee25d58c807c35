// The process entry and the one composition root: every class the app looks up by name, the
// bridge transports and the page-side services are registered here before the application main
// starts.
#include <optional>

#include "shell/app_classes.h"
#include "ui/application.h"
#include "webshell/host/http_bridge.h"
#include "webshell/host/stdio_bridge.h"

int main(int argc, char** argv) {
  registerAppClasses();
  startPageServices();
  webshell::host::registerStdioTransport();
  webshell::host::registerHttpTransport();
  return ui::applicationMain(argc, argv, std::nullopt, "AppDelegate");
}
