#pragma once
// The embedded web server of the http transport, on libwebsockets in the app's own libuv loop: one
// loop owns the listening socket and every connection, so a page's message is read, handled and
// answered on the loop's thread with no hand-off. Serves the web content read-only, the page-side
// bridge script and the touch-marker picture, and carries the bridge over one WebSocket per page.
// Binds 127.0.0.1 only and answers only requests that name it (see http_routes.h).
//
// Loop thread only, every member.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct uv_loop_s uv_loop_t;

namespace webshell::host {

struct HttpServerOptions {
  std::filesystem::path webRoot;     // the web content
  std::filesystem::path scriptFile;  // the page-side bridge script
  int port = 8080;                   // 0 picks a free one
  // The name to answer to (see http_host_name.h); empty: a fresh one for this launch.
  std::string hostName;
  size_t maxMessageBytes = 32u << 20;     // page to native, one message
  size_t pauseReadingBytes = 256u << 10;  // native to page waiting: the page's socket is not read
  size_t maxQueuedBytes = 64u << 20;      // native to page waiting: the page is cut off
  size_t maxPageSockets = 16;             // open bridge sockets; one more is refused
  int requestTimeoutSeconds = 3;  // for a request that does not arrive, or an idle connection
  // Where the browser sessions are kept across launches (empty: for one launch only), so that a
  // page that outlived the app reconnects to its next launch. Only digests of their keys go there.
  std::filesystem::path sessionKeyFile;
};

class HttpServer {
 public:
  using PageId = uint64_t;  // one bridge socket, for answers to it alone
  // A whole page-to-native message, handled before the call returns.
  using MessageSink = std::function<void(PageId page, std::string message)>;
  using LogSink = std::function<void(std::string line)>;

  HttpServer(uv_loop_t* loop, HttpServerOptions options, MessageSink onMessage, LogSink onLog);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts serving; false with `error` set when it cannot.
  bool start(std::string* error);
  // Ends every connection at once (a page's answer to the close is not waited for) and stops
  // serving. The library lets go of its last handles on later loop turns (finished()). Safe to
  // call more than once.
  void stop();
  bool finished() const;
  int port() const { return port_; }
  const std::string& hostName() const { return hostName_; }
  // The address to open in a browser, with the launch's one-time token (after start()).
  const std::string& startAddress() const { return startAddress_; }

  // Native-to-page messages, already serialised; never block on a page. A load also sets where
  // "/" redirects; the last load and the last scene are what a page that connects later hears
  // first.
  void broadcast(std::string message);
  void sendTo(PageId page, std::string message);
  void broadcastLoad(const std::string& page, std::string message);
  void broadcastScene(std::string message);
  // The touch-marker picture as PNG bytes (nullptr: none yet).
  void setMarkerImage(std::shared_ptr<const std::string> png);

  size_t pageCount() const;
  // How each open page's socket stands, oldest first: bytes waiting to be written to it, and
  // whether it is left unread until they have gone out.
  struct PageStats {
    size_t queuedBytes = 0;
    bool paused = false;
  };
  std::vector<PageStats> pageStats() const;

  struct State;

 private:
  State* state_;
  bool handedOver_ = false;  // the library frees the state once it lets go of it
  bool stopped_ = false;
  std::shared_ptr<bool> released_;
  int port_ = 0;
  std::string hostName_, startAddress_;
};

}  // namespace webshell::host
