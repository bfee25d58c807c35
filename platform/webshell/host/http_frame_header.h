#pragma once
// The header of one unmasked, final WebSocket frame as a server sends it: opcode and payload
// length in the shortest of the three length forms.
#include <array>
#include <cstddef>
#include <string_view>

namespace webshell::host {

struct FrameHeader {
  FrameHeader(int opcode, size_t payloadLength);
  std::string_view view() const { return {bytes.data(), size}; }

  std::array<char, 10> bytes{};
  size_t size = 0;
};

}  // namespace webshell::host
