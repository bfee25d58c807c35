#pragma once
// The stdio transport: page-to-native messages are lines on standard input, native-to-page
// messages lines on standard output (nothing else is written there). End of input stops the app.
#include <cstddef>
#include <memory>

#include "webshell/bridge.h"

namespace webshell::host {

// Longest input line taken; a longer one is skipped and answered with an error message.
inline constexpr size_t kMaxStdioLineBytes = 32u * 1024 * 1024;

// Reads lines from `inFd` and writes lines to `outFd`; the descriptors stay open afterwards
// (the bridge does not own them).
std::shared_ptr<Bridge> makeStdioBridge(int inFd = 0, int outFd = 1);
// Registers it under the name "stdio".
void registerStdioTransport();

}  // namespace webshell::host
