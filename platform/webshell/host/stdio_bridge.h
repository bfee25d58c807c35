#pragma once
// The stdio transport: page-to-native messages are lines on standard input, native-to-page
// messages lines on standard output (nothing else is written there). End of input stops the app
// once the work already accepted is done and every answer due is written.
//
// The main loop reads and writes both descriptors itself (they are made non-blocking while the
// bridge runs). Everything sent in one run-loop turn goes out in one write when the turn ends.
// Input is read only while the lines already read are handled and the output not yet written is
// under its bound, so a page side that stops reading holds its own input back, not our memory.
#include <cstddef>
#include <memory>

#include "webshell/bridge.h"

namespace webshell::host {

// Longest input line taken; a longer one is skipped and answered with an error message.
inline constexpr size_t kMaxStdioLineBytes = 32u * 1024 * 1024;
// Output not yet taken by the page side beyond which no more input is read.
inline constexpr size_t kStdioOutputBacklogBytes = 1u * 1024 * 1024;
// Lines up to this size are parsed on the main loop (well under a millisecond); a longer one (a
// picture) is parsed on a worker while the loop goes on with other work, and the
// lines after it wait for it, so that messages are still handled in order.
inline constexpr size_t kStdioInlineParseBytes = 1u * 1024 * 1024;

// Reads lines from `inFd` and writes lines to `outFd`; the descriptors stay open afterwards
// (the bridge does not own them).
std::shared_ptr<Bridge> makeStdioBridge(int inFd = 0, int outFd = 1);
// Registers it under the name "stdio".
void registerStdioTransport();

}  // namespace webshell::host
