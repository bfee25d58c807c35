#pragma once
// A deliberately raw HTTP/1.1 and WebSocket client for the server tests: every header and every
// frame is exactly what the test writes, so that it can send what no browser would. Every read
// waits with poll() and a timeout.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace http_test {

struct Response {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& name) const;
};

struct Frame {
  int opcode = 0;
  bool final = true;
  std::string payload;
  // For a close frame: the status code in its first two bytes (0 when absent).
  int closeCode() const;
};

class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool sendAll(std::string_view bytes);

  // One response: headers, then a body of Content-Length bytes (none for HEAD or 101).
  std::optional<Response> readResponse(bool headRequest = false, double timeoutSeconds = 10);

  // A masked client frame.
  bool sendFrame(int opcode, std::string_view payload, bool final = true);
  bool sendText(std::string_view text) { return sendFrame(0x1, text); }
  // The next frame from the server; nullopt on timeout or when the connection ended.
  std::optional<Frame> readFrame(double timeoutSeconds = 10);
  // The next text message (its frames put together), skipping pings and pongs.
  std::optional<std::string> readText(double timeoutSeconds = 10);
  // True once `count` bytes have arrived (kept for the next read).
  bool waitForBytes(size_t count, double timeoutSeconds = 10) {
    return fill(count, timeoutSeconds);
  }
  // True when the server ends the connection or sends a close frame (which is answered) before the
  // timeout.
  bool waitForClose(double timeoutSeconds = 10);

 private:
  bool fill(size_t wanted, double timeoutSeconds);

  int fd_ = -1;
  std::string buffer_;
};

// A client frame exactly as given: its first byte whole (FIN, RSV bits and opcode), masked or not,
// and a declared payload length that may differ from the bytes that follow.
std::string frameBytes(int firstByte, std::string_view payload, bool masked = true,
                       std::optional<uint64_t> declaredLength = std::nullopt);

// A GET (or another method) with exactly the given headers.
std::string request(std::string_view method, std::string_view path,
                    const std::map<std::string, std::string>& headers);
std::optional<Response> fetch(int port, std::string_view path,
                              const std::map<std::string, std::string>& headers,
                              std::string_view method = "GET");

// A WebSocket upgrade request for `path` with the given extra headers (Host, Origin, Cookie...); a
// given header replaces the usual one of its name, and an empty value leaves that one out.
std::string upgradeRequest(std::string_view path,
                           const std::map<std::string, std::string>& headers);

}  // namespace http_test
