/*
 * Fills the header of a final, unmasked frame as a server sends it. The first byte is FIN together
 * with the opcode, followed by the length in the shortest of its three forms.
 */
#include "webshell/host/http_frame_header.h"

#include <cstdint>

namespace webshell::host {

FrameHeader::FrameHeader(int opcode, size_t payloadLength) {
  constexpr int kFinalFrame = 0x80;
  const uint64_t length = payloadLength;
  bytes[0] = static_cast<char>(kFinalFrame | opcode);
  if (length < 126) {
    bytes[1] = static_cast<char>(length);
    size = 2;
  } else if (length <= 0xffff) {
    bytes[1] = 126;
    bytes[2] = static_cast<char>(length >> 8);
    bytes[3] = static_cast<char>(length);
    size = 4;
  } else {
    bytes[1] = 127;
    for (int i = 0; i < 8; ++i) bytes[2 + i] = static_cast<char>(length >> (56 - 8 * i));
    size = 10;
  }
}

}  // namespace webshell::host
