// Arbitrary bytes as the header values and query a request brings, and as a page's frames. The
// readers must answer or refuse, never crash; a value they find lies inside what they were given;
// a message put together from frames never passes the size limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "webshell/host/http_access.h"
#include "webshell/host/http_page_socket.h"

namespace {

constexpr size_t kLimit = 4096;

void readHeaders(std::string_view text) {
  (void)webshell::host::isOwnHost(text, 8080);
  (void)webshell::host::isOwnOrigin(text, 8080);
  if (auto value = webshell::host::cookieValue(text, "quilvorenta_session_8080")) {
    if (value->size() > text.size()) std::abort();
  }
  if (auto value = webshell::host::queryValue(text, "token")) {
    if (value->size() > text.size()) std::abort();
  }
}

// Frames as [bits][length][payload...], the length cut to what is left.
void assembleFrames(std::string_view bytes) {
  webshell::host::MessageAssembler assembler(kLimit);
  while (bytes.size() >= 2) {
    const int bits = static_cast<unsigned char>(bytes[0]);
    size_t length = static_cast<unsigned char>(bytes[1]) * 32u;
    bytes.remove_prefix(2);
    if (length > bytes.size()) length = bytes.size();
    if (assembler.add(bits, bytes.substr(0, length)) == webshell::host::MessageAssembler::Step::Complete) {
      if (assembler.take().size() > kLimit) std::abort();
    }
    bytes.remove_prefix(length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  readHeaders(bytes);
  assembleFrames(bytes);
  return 0;
}
