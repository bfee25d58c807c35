// Arbitrary bytes as the parts of a request and as a page's frame pieces. The rules must answer
// every request with a status and refuse what lacks the session; a message put together from
// pieces never passes the size limit; an answer's page mark is taken only from the mark.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/host/http_access.h"
#include "webshell/host/http_answer_routing.h"
#include "webshell/host/http_page_socket.h"
#include "webshell/host/http_routes.h"

namespace {

using namespace webshell::host;

constexpr size_t kLimit = 4096;

std::vector<std::string_view> fields(std::string_view bytes, size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const size_t end = bytes.find('\n');
    if (end == std::string_view::npos) break;
    parts.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  parts.push_back(bytes);
  parts.resize(count);
  return parts;
}

void decideRequest(std::string_view bytes) {
  static SessionStore sessions{std::filesystem::path()};
  Routes::Launch launch{"q-0123456789abcdef.localhost",         8080,
                        "0123456789abcdef0123456789abcdef",     "fedcba9876543210fedcba9876543210",
                        std::filesystem::temp_directory_path(), "bridge.js"};
  Routes routes(launch, sessions);
  const auto part = fields(bytes, 8);
  Request request;
  request.method = part[0];
  request.path = part[1];
  if (!part[2].empty()) request.token = part[2];
  request.host = part[3];
  request.origin = part[4];
  request.cookies = part[5];
  request.upgrade = !part[6].empty();
  request.socketKey = part[6];
  request.socketVersion = part[7];
  DoorEvent event;
  const Reply reply = routes.answer(request, &event);
  if (reply.status < 100 || reply.status > 599) std::abort();
  // No key to a session is ever known here: nothing of the content, and no socket, may be had.
  if (reply.kind != Reply::Kind::Text) std::abort();
  (void)cookieValue(bytes, "quilvorenta_session");
}

// Pieces as [flags][length][payload...], the length cut to what is left.
void assemblePieces(std::string_view bytes) {
  MessageAssembler assembler(kLimit);
  while (bytes.size() >= 3) {
    const unsigned flags = static_cast<unsigned char>(bytes[0]);
    size_t length = static_cast<unsigned char>(bytes[1]) * 32u;
    const size_t rest = static_cast<unsigned char>(bytes[2]) * 64u;
    bytes.remove_prefix(3);
    if (length > bytes.size()) length = bytes.size();
    const MessageAssembler::Piece piece{bytes.substr(0, length), (flags & 1) != 0, (flags & 2) != 0,
                                        rest};
    if (assembler.add(piece) == MessageAssembler::Step::Complete &&
        assembler.take().size() > kLimit)
      std::abort();
    if (assembler.heldBytes() > kLimit) std::abort();
    bytes.remove_prefix(length);
  }
}

void takeMark(std::string_view bytes) {
  std::string text(bytes);
  const std::string before = text;
  if (takeAnswerPage(text)) {
    if (text.size() >= before.size()) std::abort();
  } else if (text != before) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  decideRequest(bytes);
  assemblePieces(bytes);
  takeMark(bytes);
  return 0;
}
