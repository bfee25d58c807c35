#pragma once
// A minimal HTTP/WebSocket server driven by the main run loop's descriptor sources: no threads. It
// accepts connections, serves files (GET/HEAD, keep-alive), answers WebSocket handshakes on one
// path, reads masked client frames into whole messages and writes frames straight to the socket
// (one non-blocking send of header and payload; what does not fit waits for POLLOUT, bounded).
//
// A benchmark prototype of the main loop owning the page sockets: it checks no Host, Origin,
// session or secret, and parses every message on the loop thread.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/run_loop.h"

namespace loop_owned {

struct Response {
  int status = 404;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string extraHeaders;  // whole lines, each ending in \r\n
};

class LoopWebSocketServer {
 public:
  struct Handlers {
    std::function<Response(std::string_view path)> serve;  // a GET (HEAD gets the same head)
    std::function<void(int socket)> opened;                // a page socket is open
    std::function<void(std::string message)> message;     // a whole text or binary message
  };
  LoopWebSocketServer(foundation::RunLoop& loop, std::string socketPath, Handlers handlers);
  ~LoopWebSocketServer();

  // Listens on 127.0.0.1:port (0 picks one); answers the port, or 0 on failure.
  int listen(int port);
  // A text frame to one page socket, or to every one.
  void send(int socket, std::string_view text);
  void broadcast(std::string_view text);
  void closeAll();

 private:
  struct Connection;
  void accept();
  void onReady(int fd, short revents);
  bool readRequests(Connection& connection);
  bool readFrames(Connection& connection);
  void write(Connection& connection, std::string_view head, std::string_view body);
  bool flush(Connection& connection);
  void drop(int fd);

  foundation::RunLoop& loop_;
  std::string socketPath_;
  Handlers handlers_;
  int listenFd_ = -1;
  foundation::RunLoop::SourceId listenSource_ = 0;
  std::map<int, std::unique_ptr<Connection>> connections_;
  std::string readBuffer_;  // reused by every read
};

}  // namespace loop_owned
