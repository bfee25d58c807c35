#include "webshell/host/http_server.h"

#include <arpa/inet.h>
#include <civetweb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/printable.h"
#include "webshell/host/http_access.h"
#include "webshell/host/http_connection_socket.h"
#include "webshell/host/http_page_socket.h"
#include "webshell/host/http_sessions.h"
#include "webshell/host/http_static_files.h"

namespace webshell::host {

namespace fs = std::filesystem;

struct HttpServer::State {
  HttpServerOptions options;
  MessageSink onMessage;
  LogSink onLog;
  fs::path root;  // canonical
  std::string secret;      // the pages' key to the bridge, per launch
  std::string cookieName;
  std::optional<SessionStore> sessions;  // of browsers that have shown a token
  std::string sessionCookieName;
  std::string token;       // one-time, in the printed address
  mg_context* context = nullptr;
  std::atomic<int> port = 0;  // read by every request
  std::atomic<bool> stopping = false;

  mutable std::mutex mutex;  // guards everything below
  bool tokenUsed = false;
  std::map<const mg_connection*, std::shared_ptr<PageSocket>> sockets;
  std::map<const mg_connection*, int> downloads;  // their sockets, cut short when the server stops
  std::optional<std::string> startPage;
  PageSocket::Text lastLoad, lastScene;
  std::shared_ptr<const std::string> markerPng;

  void broadcastLocked(const PageSocket::Text& text) {
    for (auto& [connection, socket] : sockets) socket->send(text);
  }
};

namespace {

using State = HttpServer::State;

// Server threads beyond those the open page sockets hold.
constexpr size_t kRequestThreads = 48;

struct Header {
  const char* name;
  std::string value;
};

// One complete response. Written by hand: CivetWeb's header helpers refuse a socket handshake's
// connection, which gets refusals too.
bool isHead(const mg_connection* conn) { return std::strcmp(mg_get_request_info(conn)->request_method, "HEAD") == 0; }

std::string responseHead(mg_connection* conn, int status, const std::string& contentType, size_t length,
                         const std::vector<Header>& extra) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + mg_get_response_code_text(conn, status) + "\r\n";
  text += "Content-Type: " + contentType + "\r\n";
  text += "Content-Length: " + std::to_string(length) + "\r\n";
  text += "Cache-Control: no-cache\r\n";
  text += "X-Content-Type-Options: nosniff\r\n";
  for (const auto& header : extra) text += std::string(header.name) + ": " + header.value + "\r\n";
  text += "\r\n";
  return text;
}

void respond(mg_connection* conn, int status, const std::string& contentType, std::string_view body,
             const std::vector<Header>& extra = {}) {
  std::string text = responseHead(conn, status, contentType, body.size(), extra);
  if (!isHead(conn)) text.append(body);
  mg_write(conn, text.data(), text.size());
}

int respondError(mg_connection* conn, int status, std::string_view text, const std::vector<Header>& extra = {}) {
  respond(conn, status, "text/plain; charset=utf-8", std::string(text) + "\n", extra);
  return status;
}

// A start page as a same-server location: no scheme or host can sneak in, no header can break.
std::string locationFor(std::string_view page) {
  while (!page.empty() && (page.front() == '/' || page.front() == '\\')) page.remove_prefix(1);
  static constexpr std::string_view kKept = "-._~/?=&#%+,;:@!$'()*";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string location = "/";
  for (unsigned char c : page) {
    if (std::isalnum(c) || kKept.find(static_cast<char>(c)) != std::string_view::npos) {
      location += static_cast<char>(c);
    } else {
      location += '%';
      location += kHex[c >> 4];
      location += kHex[c & 0xf];
    }
  }
  return location;
}

bool isWebSocketUpgrade(const mg_connection* conn) {
  const char* upgrade = mg_get_header(conn, "Upgrade");
  return upgrade != nullptr && mg_strcasecmp(upgrade, "websocket") == 0;
}

// The request's path, percent-decoded once here (CivetWeb is told not to, so that a decoded NUL
// cannot cut the path short unseen); nullopt when it does not decode to a usable path.
std::optional<std::string> requestPath(const mg_connection* conn) {
  const char* raw = mg_get_request_info(conn)->local_uri;
  if (raw == nullptr) return std::nullopt;
  const size_t length = std::strlen(raw);
  std::string decoded(length + 1, '\0');
  int size = mg_url_decode(raw, static_cast<int>(length), decoded.data(), static_cast<int>(decoded.size()), 0);
  if (size < 0) return std::nullopt;
  decoded.resize(static_cast<size_t>(size));
  if (decoded.empty() || decoded.front() != '/' || decoded.find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

State& stateOf(const mg_connection* conn) {
  return *static_cast<State*>(mg_get_user_data(mg_get_context(conn)));
}

// CivetWeb is C: nothing thrown may leave one of its callbacks, or the process ends.
template <class Body>
auto guarded(const mg_connection* conn, auto fallback, Body body) noexcept -> decltype(fallback) {
  try {
    return body();
  } catch (const std::exception& failure) {
    try {
      stateOf(conn).onLog("http: " + foundation::printableText(failure.what()));
    } catch (...) {
    }
  } catch (...) {
  }
  return fallback;
}

bool hasSession(const mg_connection* conn, const State& state) {
  const char* cookies = mg_get_header(conn, "Cookie");
  auto given = cookies ? cookieValue(cookies, state.sessionCookieName) : std::nullopt;
  return given && state.sessions->accepts(*given);
}

// The printed address: the first browser to show its token gets a session of its own and is sent
// on to the same address without the token. The token works once; a browser with a session is let
// through again, anyone else is refused. The browser keeps the session for a month, so that closing
// it does not lock its user out until the next launch.
int acceptToken(mg_connection* conn, State& state, const std::string& path, const std::string& token) {
  const std::vector<Header> onward = {{"Location", locationFor(path)}};
  std::unique_lock lock(state.mutex);
  if (!state.tokenUsed && sameSecret(token, state.token)) {
    state.tokenUsed = true;
    lock.unlock();
    SessionStore::Minted session = state.sessions->mint();
    if (session.notStored) {
      state.onLog("http: the browser session cannot be kept in " +
                  foundation::printableText(state.options.sessionKeyFile.string()) + ": it " + *session.notStored +
                  "; after a restart a page left open needs the printed address again");
    }
    return respondError(conn, 302, "Found",
                        {onward[0], {"Set-Cookie", state.sessionCookieName + "=" + session.key +
                                                       "; Path=/; Max-Age=2592000; HttpOnly; SameSite=Strict"}});
  }
  lock.unlock();
  if (hasSession(conn, state)) return respondError(conn, 302, "Found", onward);
  return respondError(conn, 403, "This address has been used already; restart the app for a new one.");
}

// Every request passes here first: it must name this server, and a bridge socket must come from one
// of this server's pages.
int checkRequestUnguarded(mg_connection* conn) {
  State& state = stateOf(conn);
  const mg_request_info* request = mg_get_request_info(conn);
  const char* host = mg_get_header(conn, "Host");
  if (host == nullptr || !isOwnHost(host, state.port)) {
    return respondError(conn, 421, "This server answers only to http://127.0.0.1:" + std::to_string(state.port) + "/");
  }
  const std::string_view method = request->request_method;
  if (method != "GET" && method != "HEAD") {
    return respondError(conn, 405, "Only GET and HEAD", {{"Allow", "GET, HEAD"}});
  }
  auto path = requestPath(conn);
  if (!path) return respondError(conn, 400, "Bad path");
  if (const char* query = request->query_string) {
    if (auto token = queryValue(query, "token")) return acceptToken(conn, state, *path, *token);
  }
  if (!hasSession(conn, state)) {
    return respondError(conn, 403, "Open the address the app printed (http://127.0.0.1:" + std::to_string(state.port) +
                                       "/?token=...) in this browser.");
  }
  if (!isWebSocketUpgrade(conn)) return 0;
  if (*path != kBridgeSocketPath) return respondError(conn, 404, "Not found");
  // What CivetWeb would refuse without a status line.
  if (mg_get_header(conn, "Sec-WebSocket-Key") == nullptr) return respondError(conn, 400, "Not a WebSocket handshake");
  const char* version = mg_get_header(conn, "Sec-WebSocket-Version");
  if (version == nullptr || std::string_view(version) != "13") {
    return respondError(conn, 426, "WebSocket version 13 only", {{"Sec-WebSocket-Version", "13"}});
  }
  const char* origin = mg_get_header(conn, "Origin");
  if (origin == nullptr || !isOwnOrigin(origin, state.port)) {
    return respondError(conn, 403, "The bridge is open only to this server's pages");
  }
  const char* cookies = mg_get_header(conn, "Cookie");
  auto given = cookies ? cookieValue(cookies, state.cookieName) : std::nullopt;
  if (!given || !sameSecret(*given, state.secret)) {
    return respondError(conn, 403, "The bridge is open only to this server's pages");
  }
  return 0;
}

int checkRequest(mg_connection* conn) {
  return guarded(conn, 500, [&] { return checkRequestUnguarded(conn); });
}

// Past this size a download is registered so that a stop can cut it short.
constexpr size_t kLongDownload = 1u << 20;

// The file goes out in pieces as the browser takes them; it is never held whole.
int serveFile(mg_connection* conn, const fs::path& file, const std::vector<Header>& extra = {}) {
  OpenFile opened = openForReading(file);
  if (!opened) return respondError(conn, 404, "Not found");
  const std::string head = responseHead(conn, 200, contentTypeFor(file), opened.size(), extra);
  if (mg_write(conn, head.data(), head.size()) <= 0 || isHead(conn)) return 200;
  State& state = stateOf(conn);
  const bool registered = opened.size() >= kLongDownload;
  if (registered) {
    const int fd = connectionSocket(conn);  // a scan of the descriptors: not under the server's lock
    std::lock_guard lock(state.mutex);
    state.downloads[conn] = fd;
  }
  std::vector<char> piece(64u << 10);
  while (!state.stopping) {
    const ssize_t got = opened.read(piece.data(), piece.size());
    if (got <= 0 || mg_write(conn, piece.data(), static_cast<size_t>(got)) <= 0) break;
  }
  if (registered) {
    std::lock_guard lock(state.mutex);
    state.downloads.erase(conn);
  }
  return 200;
}

int serveRequestUnguarded(mg_connection* conn, void* data) {
  State& state = *static_cast<State*>(data);
  const auto decoded = requestPath(conn);
  if (!decoded) return respondError(conn, 400, "Bad path");
  const std::string_view path = *decoded;

  if (path == "/") {
    std::unique_lock lock(state.mutex);
    auto page = state.startPage;
    lock.unlock();
    if (!page) return respondError(conn, 503, "The app has not loaded a page yet; reload in a moment.");
    return respondError(conn, 302, "Found", {{"Location", locationFor(*page)}});
  }
  if (path == kBridgeScriptPath) return serveFile(conn, state.options.scriptFile);
  if (path == kMarkerImagePath) {
    std::unique_lock lock(state.mutex);
    auto png = state.markerPng;
    lock.unlock();
    if (!png) return respondError(conn, 404, "No touch marker yet");
    respond(conn, 200, "image/png", *png);
    return 200;
  }
  if (path.starts_with("/quilvorenta/")) return respondError(conn, 404, "Not found");

  ResolvedFile found = resolveInside(state.root, path);
  switch (found.outcome) {
    case ResolvedFile::Outcome::Forbidden:
      return respondError(conn, 403, "Forbidden");
    case ResolvedFile::Outcome::NotFound:
      return respondError(conn, 404, "Not found");
    case ResolvedFile::Outcome::Found:
      break;
  }
  if (contentTypeFor(found.path).starts_with("text/html")) {
    // The pages' key to the bridge: the browser sends it back on the socket handshake, and no
    // script (the page's own or a foreign one) can read it.
    return serveFile(conn, found.path,
                     {{"Set-Cookie", state.cookieName + "=" + state.secret + "; Path=/; HttpOnly; SameSite=Strict"},
                      {"Content-Security-Policy", "frame-ancestors 'none'"},
                      {"X-Frame-Options", "DENY"}});
  }
  return serveFile(conn, found.path);
}

int serveRequest(mg_connection* conn, void* data) {
  return guarded(conn, 500, [&] { return serveRequestUnguarded(conn, data); });
}

// The socket joins the broadcast before the handshake is answered, so that the page misses nothing
// sent after it opened; it hears the last load and scene first. Past the limit a page is refused,
// so that page loads always find a free server thread.
int acceptSocket(const mg_connection* conn, void* data) {
  return guarded(conn, 1, [&] {
    State& state = *static_cast<State*>(data);
    const auto& options = state.options;
    auto socket = std::make_shared<PageSocket>(
        PageSocket::Limits{options.maxMessageBytes, options.maxQueuedBytes, options.maxInboundBytes});
    std::unique_lock lock(state.mutex);
    if (state.sockets.size() >= options.maxPageSockets) {
      lock.unlock();
      respondError(const_cast<mg_connection*>(conn), 503,
                   "Too many pages are open on this app (" + std::to_string(options.maxPageSockets) +
                       "); close one and reload.");
      return 1;
    }
    if (state.lastLoad) socket->send(state.lastLoad);
    if (state.lastScene) socket->send(state.lastScene);
    state.sockets[conn] = std::move(socket);
    return 0;  // checkRequest has let it through
  });
}

std::shared_ptr<PageSocket> socketOf(State& state, const mg_connection* conn) {
  std::lock_guard lock(state.mutex);
  auto found = state.sockets.find(conn);
  return found == state.sockets.end() ? nullptr : found->second;
}

void socketReady(mg_connection* conn, void* data) {
  guarded(conn, 0, [&] {
    State& state = *static_cast<State*>(data);
    auto socket = socketOf(state, conn);
    if (!socket) return 0;
    const int fd = connectionSocket(conn);
    if (fd < 0) state.onLog("http: a page's socket could not be found; that page hears nothing");
    socket->start(fd);
    return 0;
  });
}

int socketData(mg_connection* conn, int bits, char* bytes, size_t length, void* data) {
  return guarded(conn, 1, [&] {  // the page's socket stays

    State& state = *static_cast<State*>(data);
    auto socket = socketOf(state, conn);
    if (!socket) return 0;
    const std::string_view payload(bytes, length);
    switch (bits & 0x0f) {
      case MG_WEBSOCKET_OPCODE_PING:
        socket->pong(payload);
        return 1;
      case MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE:
        socket->sendClose(payload.size() >= 2 ? (static_cast<unsigned char>(payload[0]) << 8) |
                                                    static_cast<unsigned char>(payload[1])
                                              : 1000,
                          {});
        return 0;
    }
    switch (socket->incoming().add(bits, payload)) {
      case MessageAssembler::Step::Complete: {
        std::string message = socket->incoming().take();
        auto handled = socket->inbound().admit(message.size());  // waits while the page is ahead
        if (!handled) return 0;
        state.onMessage(std::move(message), std::move(handled));
        return 1;
      }
      case MessageAssembler::Step::TooLarge:
        state.onLog("http: a page sent a message over " + std::to_string(state.options.maxMessageBytes >> 20) +
                    " MiB; its connection is closed");
        socket->sendClose(1009, "message too big");
        return 0;
      case MessageAssembler::Step::More:
      case MessageAssembler::Step::Ignored:
        return 1;
    }
    return 1;
  });
}

void socketClosed(const mg_connection* conn, void* data) {
  guarded(conn, 0, [&] {
    State& state = *static_cast<State*>(data);
    std::shared_ptr<PageSocket> socket;
    {
      std::lock_guard lock(state.mutex);
      auto found = state.sockets.find(conn);
      if (found == state.sockets.end()) return 0;
      socket = std::move(found->second);
      state.sockets.erase(found);
    }
    socket->shutdown();  // before CivetWeb closes the connection's socket
    return 0;
  });
}

int logMessage(const mg_connection* conn, const char* message) {
  if (conn == nullptr) return 0;  // no context to reach our log; CivetWeb prints it
  return guarded(conn, 1, [&] {
    stateOf(conn).onLog("http: " + foundation::printableText(message));
    return 1;
  });
}

// Connects to the listening socket and leaves at once.
void wakeListener(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::close(fd);
}

// mg_stop, without its wait: CivetWeb's accept loop looks for the stop request only between waits
// of up to two seconds, and a connection wakes it.
void stopPromptly(mg_context* context, int port) {
  std::mutex mutex;
  std::condition_variable stopped;
  bool done = false;
  std::thread stopper([&] {
    mg_stop(context);
    std::lock_guard lock(mutex);
    done = true;
    stopped.notify_all();
  });
  std::unique_lock lock(mutex);
  while (!stopped.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) {
    lock.unlock();
    wakeListener(port);
    lock.lock();
  }
  lock.unlock();
  stopper.join();
}

void initLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { mg_init_library(0); });
}

}  // namespace

HttpServer::HttpServer(HttpServerOptions options, MessageSink onMessage, LogSink onLog)
    : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  state_->onMessage = std::move(onMessage);
  state_->onLog = std::move(onLog);
}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(std::string* error) {
  State& state = *state_;
  std::error_code problem;
  state.root = fs::canonical(state.options.webRoot, problem);
  if (problem || !fs::is_directory(state.root)) {
    *error = "no web content folder at " + state.options.webRoot.string();
    return false;
  }
  try {
    state.secret = makeLaunchSecret();
    state.token = makeLaunchSecret();
  } catch (const std::exception& failure) {
    *error = failure.what();
    return false;
  }
  state.sessions.emplace(state.options.sessionKeyFile);
  if (auto refused = state.sessions->load()) {
    state.onLog("http: the stored browser sessions in " +
                foundation::printableText(state.options.sessionKeyFile.string()) + " are not trusted: the file " +
                *refused + "; they are forgotten, and a page left open needs the printed address again");
  }
  initLibraryOnce();

  const std::string ports = "127.0.0.1:" + std::to_string(state.options.port);
  // Each open page socket holds a thread for its life; the rest serve requests, and a connection
  // that sends no request gives its thread back soon.
  const std::string threads = std::to_string(state.options.maxPageSockets + kRequestThreads);
  const std::string requestTimeout = std::to_string(state.options.requestTimeoutMs);
  const char* configuration[] = {
      "listening_ports", ports.c_str(),
      "num_threads", threads.c_str(),
      "tcp_nodelay", "1",  // small frames go out at once, not after a delayed ACK
      "decode_url", "no",  // see requestPath
      "enable_keep_alive", "yes",
      "request_timeout_ms", requestTimeout.c_str(),
      // Page sockets idle as long as their pages stay open; every write to them is ours (pings are
      // answered by PageSocket), so that the main loop can write without CivetWeb's lock.
      "enable_websocket_ping_pong", "no",
      "websocket_timeout_ms", "3600000",
      nullptr,
  };
  mg_callbacks callbacks{};
  callbacks.begin_request = checkRequest;
  callbacks.log_message = logMessage;
  mg_init_data init{&callbacks, &state, configuration};
  char text[256] = "";
  mg_error_data failure{nullptr, text, sizeof text};
  state.context = mg_start2(&init, &failure);
  if (state.context == nullptr) {
    *error = "cannot listen on " + ports + (text[0] ? std::string(": ") + text : std::string());
    return false;
  }
  mg_server_port bound[1]{};
  if (mg_get_server_ports(state.context, 1, bound) < 1) {
    stop();
    *error = "cannot learn the listening port";
    return false;
  }
  state.port = bound[0].port;
  state.cookieName = "quilvorenta_bridge_" + std::to_string(state.port);
  state.sessionCookieName = "quilvorenta_session_" + std::to_string(state.port);
  mg_set_request_handler(state.context, "**", serveRequest, &state);
  mg_set_websocket_handler(state.context, kBridgeSocketPath, acceptSocket, socketReady, socketData, socketClosed,
                           &state);
  return true;
}

void HttpServer::stop() {
  if (!state_ || state_->context == nullptr) return;
  state_->stopping = true;
  {
    // Pages answer a close frame at once, which ends their connections without waiting; a page
    // waiting for the main loop to take its messages waits no longer; downloads end here.
    std::lock_guard lock(state_->mutex);
    for (auto& [connection, socket] : state_->sockets) {
      socket->inbound().close();
      socket->sendClose(1001, "the app is stopping");
    }
    for (auto& [connection, fd] : state_->downloads) {
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
  }
  stopPromptly(state_->context, state_->port);  // ends every connection; close handlers stop the writers
  state_->context = nullptr;
  std::lock_guard lock(state_->mutex);
  for (auto& [connection, socket] : state_->sockets) socket->shutdown();
  state_->sockets.clear();
}

int HttpServer::port() const { return state_->port; }

std::string HttpServer::startAddress() const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/?token=" + state_->token;
}

void HttpServer::broadcast(std::string message) {
  auto text = std::make_shared<const std::string>(std::move(message));
  std::lock_guard lock(state_->mutex);
  state_->broadcastLocked(text);
}

void HttpServer::broadcastLoad(const std::string& page, std::string message) {
  auto text = std::make_shared<const std::string>(std::move(message));
  std::lock_guard lock(state_->mutex);
  state_->startPage = page;
  state_->lastLoad = text;
  state_->broadcastLocked(text);
}

void HttpServer::broadcastScene(std::string message) {
  auto text = std::make_shared<const std::string>(std::move(message));
  std::lock_guard lock(state_->mutex);
  state_->lastScene = text;
  state_->broadcastLocked(text);
}

void HttpServer::setMarkerImage(std::shared_ptr<const std::string> png) {
  std::lock_guard lock(state_->mutex);
  state_->markerPng = std::move(png);
}

}  // namespace webshell::host
