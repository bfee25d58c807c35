#pragma once
// The stdio transport: page-to-native messages are lines on standard input, native-to-page
// messages lines on standard output (nothing else is written there). End of input stops the app.
#include <memory>

#include "webshell/bridge.h"

namespace webshell::host {

std::shared_ptr<Bridge> makeStdioBridge();
// Registers it under the name "stdio".
void registerStdioTransport();

}  // namespace webshell::host
