#pragma once
// The http transport: an embedded server (libwebsockets, on the main run loop) on 127.0.0.1
// serves the web content and the page-side bridge script, and carries the bridge over one
// WebSocket per page.
#include <memory>

#include "webshell/bridge.h"

namespace webshell::host {

std::shared_ptr<Bridge> makeHttpBridge();
// Registers it under the name "http".
void registerHttpTransport();

}  // namespace webshell::host
