/*
 * Serves plain HTTP and WebSocket connections from run-loop descriptor sources. listen registers
 * the listening socket, accept adds each connection as its own source, and onReady reads into the
 * connection's buffer, handing it to readRequests until a handshake switches that connection to
 * readFrames. Outgoing bytes go through write, which tries one send and parks the rest in the
 * connection's out buffer while POLLOUT is watched; flush drains that buffer and returns to POLLIN
 * only. A failed write only marks a connection dead, and drop, reached from onReady or closeAll,
 * removes its source, closes it and erases it.
 */
#include "loop_ws_server.h"

#include "webshell/host/http_frame_header.h"
#include "webshell/host/http_page_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace loop_owned {

namespace {

// A request head that reaches 16384 bytes without its blank line ends the connection.
constexpr size_t kMaxRequestBytes = 16 << 10;
constexpr size_t kMaxMessageBytes = 32 << 20;
constexpr size_t kMaxPendingBytes = 64 << 20;  // written but not yet taken by the page
// Connections beyond this count are accepted and closed at once.
constexpr size_t kMaxConnections = 64;
// Each readiness report reads at most 64 KB; the rest is read on later reports.
constexpr size_t kReadPiece = 64 << 10;

// WebSocket opcodes; text, binary and continuation frames are passed to the assembler by their
// first byte.
constexpr int kText = 0x1, kClose = 0x8, kPing = 0x9, kPong = 0xA;

using webshell::host::FrameHeader;

// The handshake answer is the client's key joined with the WebSocket GUID, hashed with SHA-1 and
// base64-encoded: 20 digest bytes give 4*((20+2)/3)+1 = 29 bytes of room for 28 characters and the
// NUL.
std::string acceptKey(std::string_view key) {
  const std::string joined = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
  unsigned char encoded[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(length));
}

// Spaces and tabs go from both ends, and a carriage return from the end.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Case-insensitive and length-exact, so an absent (empty) Upgrade never matches "websocket".
bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Every status not listed here gets "Not Found" as its reason phrase.
const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 405: return "Method Not Allowed";
    default: return "Not Found";
  }
}

}  // namespace

struct LoopWebSocketServer::Connection {
  int fd;
  foundation::RunLoop::SourceId source = 0;
  bool webSocket = false;
  bool dead = false;  // a write failed: dropped when its source next reports
  std::string in;     // bytes read and not yet used
  std::string out;    // bytes waiting for room in the socket
  webshell::host::MessageAssembler incoming{kMaxMessageBytes};
};

LoopWebSocketServer::LoopWebSocketServer(foundation::RunLoop& loop, std::string socketPath, Handlers handlers)
    : loop_(loop), socketPath_(std::move(socketPath)), handlers_(std::move(handlers)) {}

// Connections are dropped first, so every connection source is gone before the listening one is
// removed.
LoopWebSocketServer::~LoopWebSocketServer() {
  closeAll();
  if (listenFd_ >= 0) {
    loop_.removeDescriptor(listenSource_);
    ::close(listenFd_);
  }
}

int LoopWebSocketServer::listen(int port) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return 0;
  const int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // getsockname reads back the real port, which is the one the system chose when port is 0.
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || ::listen(listenFd_, 64) < 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    return 0;
  }
  listenSource_ = loop_.addDescriptor(listenFd_, POLLIN, [this](short) { accept(); });
  return ntohs(address.sin_port);
}

void LoopWebSocketServer::accept() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN: all taken; anything else: the next turn tries again
    // Over the limit the new socket is closed, and the loop keeps draining the queue.
    if (connections_.size() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    // Turning off Nagle's delay lets small frames go out without waiting.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    // The callback captures the descriptor, not the Connection, so a report arriving after drop
    // finds no entry and does nothing.
    connection->source = loop_.addDescriptor(fd, POLLIN, [this, fd](short revents) { onReady(fd, revents); });
    connections_[fd] = std::move(connection);
  }
}

void LoopWebSocketServer::onReady(int fd, short revents) {
  auto found = connections_.find(fd);
  if (found == connections_.end()) return;
  Connection& connection = *found->second;
  // Queued output is flushed before reading, and a connection already dead or in error skips both
  // steps.
  bool keep = !connection.dead && !(revents & (POLLERR | POLLNVAL));
  if (keep && (revents & POLLOUT)) keep = flush(connection);
  if (keep && (revents & (POLLIN | POLLHUP))) {
    readBuffer_.resize(kReadPiece);
    const ssize_t got = ::recv(fd, readBuffer_.data(), readBuffer_.size(), MSG_DONTWAIT);
    // recv returning 0 means the peer closed; POLLHUP is read for this reason, so remaining data
    // is taken first.
    if (got == 0) {
      keep = false;
    } else if (got > 0) {
      connection.in.append(readBuffer_.data(), static_cast<size_t>(got));
      keep = connection.webSocket ? readFrames(connection) : readRequests(connection);
    } else {
      // Only a transient error keeps the connection.
      keep = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
  }
  // dead is checked again because handlers run while reading may have failed a write.
  if (!keep || connection.dead) drop(fd);
}

bool LoopWebSocketServer::readRequests(Connection& connection) {
  for (;;) {
    const size_t end = connection.in.find("\r\n\r\n");
    // Without a blank line yet, the connection waits for more bytes while the head is within the
    // limit.
    if (end == std::string::npos) return connection.in.size() <= kMaxRequestBytes;
    // The request keeps the last header's CRLF so every header line ends in one, which the header
    // loop needs; e.g. "GET / HTTP/1.1\r\n\r\n" gives end 14, a 16-byte request and no headers.
    const std::string request = connection.in.substr(0, end + 2);
    connection.in.erase(0, end + 4);

    const size_t lineEnd = request.find("\r\n");
    const std::string_view line(request.data(), lineEnd);
    const size_t firstSpace = line.find(' ');
    const size_t secondSpace = line.find(' ', firstSpace + 1);
    // A request line without two spaces ends the connection.
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) return false;
    const std::string_view method = line.substr(0, firstSpace);
    std::string_view path = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    path = path.substr(0, path.find('?'));

    std::string_view upgrade, key;
    for (size_t at = lineEnd + 2; at < request.size();) {
      const size_t next = request.find("\r\n", at);
      const std::string_view header(request.data() + at, next - at);
      at = next + 2;
      const size_t colon = header.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view name = header.substr(0, colon);
      if (sameWord(name, "Upgrade")) upgrade = trim(header.substr(colon + 1));
      if (sameWord(name, "Sec-WebSocket-Key")) key = trim(header.substr(colon + 1));
    }

    // After the 101 answer, bytes already read belong to frames, so readFrames runs on them
    // directly instead of waiting for the next read.
    if (method == "GET" && sameWord(upgrade, "websocket") && path == socketPath_ && !key.empty()) {
      write(connection,
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                acceptKey(key) + "\r\n\r\n",
            {});
      connection.webSocket = true;
      // opened runs after the 101 answer is queued, so frames it sends follow the handshake.
      if (handlers_.opened) handlers_.opened(connection.fd);
      return readFrames(connection);
    }
    Response response;
    // HEAD gets the head GET would, with the same Content-Length, but no body is written.
    if (method == "GET" || method == "HEAD") {
      response = handlers_.serve(path);
    } else {
      response.status = 405;
      response.body = "Only GET and HEAD\n";
    }
    const std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) +
                             "\r\nContent-Type: " + response.contentType +
                             "\r\nContent-Length: " + std::to_string(response.body.size()) +
                             "\r\nCache-Control: no-cache\r\n" + response.extraHeaders + "\r\n";
    write(connection, head, method == "HEAD" ? std::string_view() : std::string_view(response.body));
    // The loop goes on for further requests on the same connection.
    if (connection.dead) return false;
  }
}

bool LoopWebSocketServer::readFrames(Connection& connection) {
  std::string& in = connection.in;
  size_t at = 0;
  bool keep = true;
  // at moves over whole frames only; the buffer is trimmed once at the end, so a partial frame
  // stays for the next read.
  while (keep && in.size() - at >= 2) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(in[at + i]); };
    const int bits = byte(0);  // FIN flag and opcode
    const int opcode = bits & 0x0f;
    if (!(byte(1) & 0x80)) return false;  // a client's frames are masked
    uint64_t length = byte(1) & 0x7f;
    size_t header = 2;
    // Lengths of 126 and 127 mean a 16-bit or 64-bit length follows; e.g. a second byte of 0xFE is
    // masked, with the length in bytes 2 and 3.
    if (length == 126) {
      if (in.size() - at < 4) break;
      length = (uint64_t(byte(2)) << 8) | byte(3);
      header = 4;
    } else if (length == 127) {
      if (in.size() - at < 10) break;
      length = 0;
      for (int i = 0; i < 8; ++i) length = (length << 8) | byte(2 + i);
      header = 10;
    }
    // The declared length is refused before its payload is awaited, so an oversized frame is never
    // buffered.
    if (length > kMaxMessageBytes) return false;
    // A whole frame is the header, four mask bytes and the payload.
    if (in.size() - at < header + 4 + length) break;
    char* payload = in.data() + at + header + 4;
    const char* mask = in.data() + at + header;
    for (size_t i = 0; i < length; ++i) payload[i] ^= mask[i & 3];
    const std::string_view data(payload, length);
    at += header + 4 + length;

    switch (opcode) {
      case kClose: {
        // The close reply echoes only the two-byte status code, or nothing when none was sent, and
        // the connection then ends.
        const std::string_view code = data.substr(0, 2);
        FrameHeader reply(kClose, code.size());
        write(connection, reply.view(), code);
        return false;
      }
      case kPing: {
        FrameHeader reply(kPong, data.size());
        write(connection, reply.view(), data);
        continue;
      }
      default:
        break;
    }
    using Step = webshell::host::MessageAssembler::Step;
    const Step step = connection.incoming.add(bits, data);  // ignores pongs and stray continuations
    if (step == Step::TooLarge) return false;
    if (step != Step::Complete) continue;
    // The handler may write and mark this connection dead, so keep is re-read after it.
    handlers_.message(connection.incoming.take());
    keep = !connection.dead;
  }
  in.erase(0, at);
  return keep;
}

void LoopWebSocketServer::send(int socket, std::string_view text) {
  auto found = connections_.find(socket);
  // Only live connections that finished the handshake get frames.
  if (found == connections_.end() || !found->second->webSocket || found->second->dead) return;
  FrameHeader header(kText, text.size());
  write(*found->second, header.view(), text);
}

void LoopWebSocketServer::broadcast(std::string_view text) {
  FrameHeader header(kText, text.size());
  for (auto& [fd, connection] : connections_) {
    if (connection->webSocket && !connection->dead) write(*connection, header.view(), text);
  }
}

// With nothing waiting, one non-blocking send of head and body together; the rest waits.
void LoopWebSocketServer::write(Connection& connection, std::string_view head, std::string_view body) {
  size_t sent = 0;
  // With output already waiting, nothing is sent now; head and body are queued whole behind it to
  // keep the order.
  if (connection.out.empty()) {
    iovec parts[2] = {{const_cast<char*>(head.data()), head.size()}, {const_cast<char*>(body.data()), body.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = body.empty() ? 1 : 2;
    ssize_t written;
    do {
      written = ::sendmsg(connection.fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (written < 0 && errno == EINTR);
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      connection.dead = true;
      loop_.updateDescriptor(connection.source, POLLIN | POLLOUT);  // reports at once: dropped then
      return;
    }
    // A send that would block counts as zero bytes sent.
    sent = written > 0 ? static_cast<size_t>(written) : 0;
    if (sent == head.size() + body.size()) return;
    loop_.updateDescriptor(connection.source, POLLIN | POLLOUT);
  }
  // e.g. with nothing queued, a 10-byte head, a 100-byte body and 30 bytes sent, 80 bytes would
  // wait.
  if (connection.out.size() + head.size() + body.size() - sent > kMaxPendingBytes) {
    connection.dead = true;  // the page stopped reading
    return;
  }
  // If the send stopped inside the head, its rest and the whole body are queued; otherwise only
  // the body's tail, body.substr(20) in the example above.
  if (sent < head.size()) {
    connection.out.append(head.substr(sent));
    connection.out.append(body);
  } else {
    connection.out.append(body.substr(sent - head.size()));
  }
}

bool LoopWebSocketServer::flush(Connection& connection) {
  while (!connection.out.empty()) {
    const ssize_t written = ::send(connection.fd, connection.out.data(), connection.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    // A transient error keeps the connection with the rest still queued; any other error drops it.
    if (written < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    connection.out.erase(0, static_cast<size_t>(written));
  }
  // Once all is written, POLLOUT stops being watched.
  loop_.updateDescriptor(connection.source, POLLIN);
  return true;
}

void LoopWebSocketServer::drop(int fd) {
  auto found = connections_.find(fd);
  if (found == connections_.end()) return;
  // The source is removed before the descriptor is closed, so the loop does not watch a number the
  // system may hand out again.
  loop_.removeDescriptor(found->second->source);
  ::close(fd);
  connections_.erase(found);
}

// Each drop erases its entry, so begin() reaches the next connection until none are left.
void LoopWebSocketServer::closeAll() {
  while (!connections_.empty()) drop(connections_.begin()->first);
}

}  // namespace loop_owned
