/*
 * A test client that speaks HTTP/1.1 and WebSocket over a TCP socket to the loopback address.
 * RawConnection holds one socket and one byte buffer: fill() polls and appends received bytes
 * until enough are present, and readResponse, readFrame and waitForBytes all take from the front
 * of that buffer, so bytes that arrive past one response or frame stay for the next read. readText
 * and waitForClose are built on readFrame. frameBytes builds frames, masked with a random key when
 * asked, while request, fetch and upgradeRequest build or send requests whose header lines come
 * out in the map's key order.
 */
#include "raw_http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>

namespace http_test {

namespace {

using Clock = std::chrono::steady_clock;

// Lowers each byte on its own, so header names match without regard to case.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

// A missing header and an empty one both give an empty string.
std::string Response::header(const std::string& name) const {
  auto found = headers.find(lower(name));
  return found == headers.end() ? std::string() : found->second;
}

// The status code is read big-endian from the first two bytes, so 0x03 0xE8 gives 1000. A payload
// shorter than two bytes gives 0.
int Frame::closeCode() const {
  if (payload.size() < 2) return 0;
  return (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
}

// No exception is thrown on failure: fd_ ends up -1 and connected() reports false.
RawConnection::RawConnection(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::sendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a peer that has gone away return an error instead of raising SIGPIPE in
    // the test process. Partial sends loop until every byte is out.
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

bool RawConnection::fill(size_t wanted, double timeoutSeconds) {
  // One deadline covers the whole call, so the timeout bounds the total wait rather than each
  // recv.
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  char chunk[65536];
  while (buffer_.size() < wanted) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The time left is truncated to milliseconds, so less than 1 ms counts as timed out.
    if (left <= 0) return false;
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(left)) <= 0) return false;
    ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    // recv returning 0 means the peer closed, so that case fails like a timeout.
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

std::optional<Response> RawConnection::readResponse(bool headRequest, double timeoutSeconds) {
  size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    // Asking for one byte more than is buffered takes whatever arrives next, and the search for
    // the blank line then starts again.
    if (!fill(buffer_.size() + 1, timeoutSeconds)) return std::nullopt;
  }
  std::string head = buffer_.substr(0, end);
  // Removes the head and the four bytes of the CRLF CRLF that ends it, leaving any body or frames
  // at the front of the buffer.
  buffer_.erase(0, end + 4);

  Response response;
  size_t lineEnd = head.find("\r\n");
  std::string statusLine = head.substr(0, lineEnd);
  auto space = statusLine.find(' ');
  if (space == std::string::npos) return std::nullopt;
  // Reads the number after the first space, so "HTTP/1.1 101 Switching Protocols" gives 101.
  response.status = std::atoi(statusLine.c_str() + space + 1);
  // Each header line lies between consecutive CRLFs. Lines without a colon are skipped, and a
  // repeated name keeps its last value.
  while (lineEnd != std::string::npos) {
    size_t next = head.find("\r\n", lineEnd + 2);
    std::string line = head.substr(
        lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
    lineEnd = next;
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    response.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
  }
  // A 101 response carries no body; the WebSocket frames after it stay in the buffer.
  if (headRequest || response.status == 101) return response;
  // A missing or unparsable Content-Length gives 0, and fill(0) returns at once, so the body is
  // empty.
  size_t length = std::strtoul(response.header("Content-Length").c_str(), nullptr, 10);
  if (!fill(length, timeoutSeconds)) return std::nullopt;
  response.body = buffer_.substr(0, length);
  buffer_.erase(0, length);
  return response;
}

std::string frameBytes(int firstByte, std::string_view payload, bool masked,
                       std::optional<uint64_t> declaredLength) {
  std::string frame;
  frame += static_cast<char>(firstByte);
  // A declared length changes only the length field. The bytes that follow are always the real
  // payload.
  const uint64_t size = declaredLength.value_or(payload.size());
  const char maskBit = masked ? static_cast<char>(0x80) : 0;
  // A length under 126 fits in the 7 low bits. Up to 65535 it is sent as 126 plus two big-endian
  // bytes, so 300 gives 126, 0x01, 0x2C. Anything larger is sent as 127 plus eight bytes.
  if (size < 126) {
    frame += static_cast<char>(maskBit | static_cast<char>(size));
  } else if (size <= 0xffff) {
    frame += static_cast<char>(maskBit | 126);
    frame += static_cast<char>(size >> 8);
    frame += static_cast<char>(size & 0xff);
  } else {
    frame += static_cast<char>(maskBit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((size >> shift) & 0xff);
  }
  // start is the index of the first payload byte, just past the four mask bytes.
  const size_t start = frame.size() + (masked ? 4 : 0);
  if (masked) {
    // The generator is seeded once per process and shared by every masked frame.
    static std::mt19937 random{std::random_device{}()};
    char mask[4];
    for (char& byte : mask) byte = static_cast<char>(random());
    frame.append(mask, 4);
    frame.append(payload);
    // Each payload byte is XORed with the mask byte at its offset modulo 4.
    for (size_t i = start; i < frame.size(); ++i)
      frame[i] = static_cast<char>(frame[i] ^ mask[(i - start) % 4]);
  } else {
    frame.append(payload);
  }
  return frame;
}

bool RawConnection::sendFrame(int opcode, std::string_view payload, bool final) {
  // final sets the FIN bit 0x80, and only the low 4 bits of opcode are kept. The frame is masked
  // by the default of frameBytes.
  return sendAll(frameBytes((final ? 0x80 : 0) | (opcode & 0x0f), payload));
}

std::optional<Frame> RawConnection::readFrame(double timeoutSeconds) {
  if (!fill(2, timeoutSeconds)) return std::nullopt;
  Frame frame;
  const auto first = static_cast<unsigned char>(buffer_[0]);
  const auto second = static_cast<unsigned char>(buffer_[1]);
  frame.opcode = first & 0x0f;
  frame.final = (first & 0x80) != 0;
  size_t header = 2;
  uint64_t size = second & 0x7f;
  if (size == 126) {
    if (!fill(4, timeoutSeconds)) return std::nullopt;
    size = (static_cast<unsigned char>(buffer_[2]) << 8) | static_cast<unsigned char>(buffer_[3]);
    header = 4;
  } else if (size == 127) {
    // A length of 127 means an 8-byte big-endian length after the first two bytes.
    if (!fill(10, timeoutSeconds)) return std::nullopt;
    size = 0;
    for (int i = 2; i < 10; ++i) size = (size << 8) | static_cast<unsigned char>(buffer_[i]);
    header = 10;
  }
  if (!fill(header + size, timeoutSeconds)) return std::nullopt;
  frame.payload = buffer_.substr(header, size);
  // Removes the whole frame, so the next read starts at the following one.
  buffer_.erase(0, header + size);
  return frame;
}

std::optional<std::string> RawConnection::readText(double timeoutSeconds) {
  std::string message;
  bool inMessage = false;
  for (;;) {
    auto frame = readFrame(timeoutSeconds);
    // A close frame ends the message with nullopt. Pings, pongs, binary frames and continuation
    // frames outside a message are skipped, and each readFrame gets the full timeout again.
    if (!frame || frame->opcode == 0x8) return std::nullopt;
    if (frame->opcode == 0x1 || (inMessage && frame->opcode == 0x0)) {
      message += frame->payload;
      inMessage = !frame->final;
      if (frame->final) return message;
    }
  }
}

bool RawConnection::waitForClose(double timeoutSeconds) {
  for (;;) {
    auto frame = readFrame(timeoutSeconds);
    if (!frame) {
      // Either the end of the connection or a timeout: only the first counts.
      pollfd waiting{fd_, POLLIN, 0};
      char byte;
      // A zero-timeout poll that finds the socket readable, followed by a peek that returns 0 or
      // an error, means the peer closed. Nothing readable means the wait simply timed out.
      return ::poll(&waiting, 1, 0) > 0 && ::recv(fd_, &byte, 1, MSG_PEEK) <= 0;
    }
    if (frame->opcode == 0x8) {
      // Echoes only the status code bytes, then half-closes the writing side.
      sendFrame(0x8, frame->payload.substr(0, 2));  // answered and left, as a browser does
      ::shutdown(fd_, SHUT_WR);
      return true;
    }
  }
}

std::string request(std::string_view method, std::string_view path,
                    const std::map<std::string, std::string>& headers) {
  std::string text = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\n";
  // Header lines come out in the map's alphabetical, case-sensitive order, and no Host is added
  // unless one is given.
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  return text + "\r\n";
}

std::optional<Response> fetch(int port, std::string_view path,
                              const std::map<std::string, std::string>& headers,
                              std::string_view method) {
  RawConnection connection(port);
  // Each fetch uses a fresh connection, which closes when `connection` goes out of scope.
  if (!connection.connected() || !connection.sendAll(request(method, path, headers)))
    return std::nullopt;
  return connection.readResponse(method == "HEAD");
}

std::string upgradeRequest(std::string_view path,
                           const std::map<std::string, std::string>& headers) {
  std::map<std::string, std::string> all = {{"Upgrade", "websocket"},
                                            {"Connection", "Upgrade"},
                                            {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                                            {"Sec-WebSocket-Version", "13"}};
  for (const auto& [name, value] : headers) {
    // std::map compares names by case, so a name that differs from a default only in case adds a
    // second header instead of replacing or removing it.
    if (value.empty()) {
      all.erase(name);
    } else {
      all[name] = value;
    }
  }
  return request("GET", path, all);
}

}  // namespace http_test
