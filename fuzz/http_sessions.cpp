// Arbitrary bytes as a sessions file. The reader accepts a file or refuses it, never crashes; what
// it accepts holds no more sessions than allowed and is written back exactly as it was read.
#include "webshell/host/http_sessions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kLimit = webshell::host::SessionStore::kMaxSessions;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto digests = webshell::host::parseSessionFile(text, kLimit);
  if (!digests) return 0;
  if (digests->size() > kLimit) std::abort();
  if (webshell::host::formatSessionFile(*digests) != text) std::abort();
  return 0;
}
