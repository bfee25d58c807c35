#pragma once
// The embedded web server of the http transport (CivetWeb): serves the web content read-only, the
// page-side bridge script and the touch-marker picture, and carries the bridge over one WebSocket
// per page. Binds 127.0.0.1 only and answers only requests that name it (see http_access.h).
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace webshell::host {

// Fixed paths of the server's own resources; everything else comes from the web content.
inline constexpr const char* kBridgeScriptPath = "/quilvorenta/bridge.js";
inline constexpr const char* kMarkerImagePath = "/quilvorenta/marker.png";
inline constexpr const char* kBridgeSocketPath = "/quilvorenta/bridge";

struct HttpServerOptions {
  std::filesystem::path webRoot;     // the web content
  std::filesystem::path scriptFile;  // the page-side bridge script
  int port = 8080;                   // 0 picks a free one
  size_t maxMessageBytes = 32u << 20;
  size_t maxQueuedBytes = 128u << 20;   // per page, native-to-page
  size_t maxInboundBytes = 32u << 20;   // per page, page-to-native messages not yet handled
  size_t maxPageSockets = 16;           // open bridge sockets; one more is refused
  int requestTimeoutMs = 1500;          // for a request that does not arrive
  // Where the browser sessions are kept across launches (empty: for one launch only), so that a
  // page that outlived the app reconnects to its next launch. Only digests of their keys go there.
  std::filesystem::path sessionKeyFile;
};

class HttpServer {
 public:
  // Both are called on server threads: a whole page-to-native message, and a line worth logging.
  // The message's page waits before it hands on more while too many of its messages are unhandled:
  // a message counts until the last copy of its `handled` credit is gone.
  using MessageSink = std::function<void(std::string message, std::shared_ptr<void> handled)>;
  using LogSink = std::function<void(std::string line)>;

  HttpServer(HttpServerOptions options, MessageSink onMessage, LogSink onLog);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts serving; false with `error` set when it cannot.
  bool start(std::string* error);
  // Closes every connection and stops the server's threads. Safe to call more than once.
  void stop();
  int port() const;
  // The address to open in a browser, with the launch's one-time token (after start()).
  std::string startAddress() const;

  // Native-to-page messages, already serialised; thread-safe, never block on a page.
  // A load also sets where "/" redirects; the last load and the last scene are what a page that
  // connects later hears first.
  void broadcast(std::string message);
  void broadcastLoad(const std::string& page, std::string message);
  void broadcastScene(std::string message);
  // The touch-marker picture as PNG bytes (nullptr: none yet).
  void setMarkerImage(std::shared_ptr<const std::string> png);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace webshell::host
