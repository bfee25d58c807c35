#include "webshell/host/http_server.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <libwebsockets.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <uv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "foundation/printable.h"
#include "webshell/host/http_access.h"
#include "webshell/host/http_page_socket.h"
#include "webshell/host/http_routes.h"
#include "webshell/host/http_sessions.h"
#include "webshell/host/http_static_files.h"

namespace webshell::host {

namespace fs = std::filesystem;

namespace {

// Bytes of a page message or a file handed to the library per write: large enough for few
// turns, small enough that a socket that takes nothing holds little in the library's buffer.
constexpr size_t kChunk = 64u << 10;
constexpr const char* kProtocolName = "quilvorenta-bridge";

// What the server keeps for one connection: a download under way, or a page's socket.
struct Connection {
  // A file going out in pieces as the browser takes them; never held whole.
  OpenFile file;
  size_t fileLeft = 0;
  // A page socket.
  std::optional<HttpServer::PageId> page;
};

struct PageSocket {
  PageSocket(size_t maxMessage, size_t pauseBytes, size_t limitBytes)
      : incoming(maxMessage), outgoing(pauseBytes, limitBytes) {}
  lws* wsi = nullptr;
  MessageAssembler incoming;
  OutgoingQueue outgoing;
  bool paused = false;  // the socket is not read until its answers have gone out
  bool cutOff = false;  // being closed: nothing more is queued for it
};

}  // namespace

struct HttpServer::State {
  uv_loop_t* loop = nullptr;
  HttpServerOptions options;
  MessageSink onMessage;
  LogSink onLog;

  lws_context* context = nullptr;
  lws_vhost* vhost = nullptr;
  bool stopping = false;
  int listenFd = -1;
  uv_poll_t* listenPoll = nullptr;  // freed by its close callback
  int port = 0;
  std::string hostName;
  std::string token;
  lws_protocols protocols[2] = {};  // the library keeps a pointer to the table
  // Set once the library has let go of the state (finalize); shared with the server object.
  std::shared_ptr<bool> released = std::make_shared<bool>(false);

  std::optional<SessionStore> sessions;
  std::optional<Routes> routes;
  std::shared_ptr<const std::string> markerPng;
  OutgoingQueue::Text lastLoad, lastScene;

  std::unordered_map<lws*, Connection> connections;
  std::map<PageId, PageSocket> pages;
  PageId nextPage = 1;
  std::vector<unsigned char> writeBuffer = std::vector<unsigned char>(LWS_PRE + kChunk);
  uint64_t lastNoSessionLog = 0;

  void log(std::string line) {
    try {
      onLog("http: " + line);
    } catch (...) {
    }
  }
  void queue(PageSocket& page, OutgoingQueue::Text text);
};

namespace {

using State = HttpServer::State;

// The library logs only what a person should see, through the server's log.
State* gLogTarget = nullptr;

void emitLibraryLog(int, const char* line) {
  if (gLogTarget == nullptr) return;
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  gLogTarget->log("libwebsockets: " + foundation::printableText(text));
}

std::optional<std::string> header(lws* wsi, lws_token_indexes token) {
  const int length = lws_hdr_total_length(wsi, token);
  if (length <= 0) return std::nullopt;
  std::string value(static_cast<size_t>(length) + 1, '\0');
  const int copied = lws_hdr_copy(wsi, value.data(), static_cast<int>(value.size()), token);
  if (copied < 0) return std::nullopt;
  value.resize(static_cast<size_t>(copied));
  return value;
}

struct RequestParts {
  std::string method, path;
  std::optional<std::string> token, host, origin, cookies, upgrade, key, version;
  bool tokenGiven = false;

  Request view() const {
    Request request;
    request.method = method;
    request.path = path;
    if (token) request.token = *token;
    if (host) request.host = *host;
    if (origin) request.origin = *origin;
    if (cookies) request.cookies = *cookies;
    request.upgrade = upgrade.has_value();
    if (key) request.socketKey = *key;
    if (version) request.socketVersion = *version;
    return request;
  }
};

RequestParts readRequest(lws* wsi) {
  RequestParts parts;
  static const std::pair<lws_token_indexes, const char*> kMethods[] = {
      {WSI_TOKEN_GET_URI, "GET"},         {WSI_TOKEN_HEAD_URI, "HEAD"},
      {WSI_TOKEN_POST_URI, "POST"},       {WSI_TOKEN_PUT_URI, "PUT"},
      {WSI_TOKEN_PATCH_URI, "PATCH"},     {WSI_TOKEN_DELETE_URI, "DELETE"},
      {WSI_TOKEN_OPTIONS_URI, "OPTIONS"},
  };
  for (const auto& [token, name] : kMethods) {
    if (auto uri = header(wsi, token)) {
      parts.method = name;
      parts.path = *uri;
      break;
    }
  }
  // The query's parameters, each decoded by the library, as "name=value".
  for (int index = 0;; ++index) {
    char argument[256];
    const int length =
        lws_hdr_copy_fragment(wsi, argument, sizeof argument, WSI_TOKEN_HTTP_URI_ARGS, index);
    if (length < 0) break;
    const std::string_view pair(argument, static_cast<size_t>(length));
    if (pair.starts_with("token=")) {
      parts.token = std::string(pair.substr(6));
      break;
    }
  }
  parts.host = header(wsi, WSI_TOKEN_HOST);
  parts.origin = header(wsi, WSI_TOKEN_ORIGIN);
  parts.cookies = header(wsi, WSI_TOKEN_HTTP_COOKIE);
  parts.upgrade = header(wsi, WSI_TOKEN_UPGRADE);
  parts.key = header(wsi, WSI_TOKEN_KEY);
  parts.version = header(wsi, WSI_TOKEN_VERSION);
  return parts;
}

// The status line and headers of a response; the body follows apart.
bool writeHead(lws* wsi, const Reply& reply, size_t length) {
  std::vector<unsigned char> buffer(LWS_PRE + 2048);
  unsigned char* start = buffer.data() + LWS_PRE;
  unsigned char* at = start;
  unsigned char* end = buffer.data() + buffer.size() - 1;
  auto add = [&](const std::string& name, const std::string& value) {
    const std::string withColon = name + ":";
    return lws_add_http_header_by_name(wsi,
                                       reinterpret_cast<const unsigned char*>(withColon.c_str()),
                                       reinterpret_cast<const unsigned char*>(value.data()),
                                       static_cast<int>(value.size()), &at, end) == 0;
  };
  if (lws_add_http_header_status(
          wsi, static_cast<unsigned>(reply.status) | LWSAHH_FLAG_NO_SERVER_NAME, &at, end)) {
    return false;
  }
  bool ok = add("content-type", reply.contentType) &&
            lws_add_http_header_content_length(wsi, length, &at, end) == 0 &&
            add("cache-control", "no-cache") && add("x-content-type-options", "nosniff");
  for (const auto& extra : reply.headers) ok = ok && add(extra.name, extra.value);
  return ok && lws_finalize_write_http_header(wsi, start, &at, end) == 0;
}

// A short response written whole at once; the library keeps what the socket does not take yet.
bool writeWhole(State& state, lws* wsi, const Reply& reply, std::string_view body) {
  if (!writeHead(wsi, reply, body.size())) return false;
  if (reply.head || body.empty()) return true;
  auto& buffer = state.writeBuffer;
  if (buffer.size() < LWS_PRE + body.size()) buffer.resize(LWS_PRE + body.size());
  std::memcpy(buffer.data() + LWS_PRE, body.data(), body.size());
  return lws_write(wsi, buffer.data() + LWS_PRE, body.size(), LWS_WRITE_HTTP_FINAL) ==
         static_cast<int>(body.size());
}

void logDoorEvent(State& state, DoorEvent event) {
  switch (event) {
    case DoorEvent::None:
      return;
    case DoorEvent::SessionOpened:
      return state.log("a browser opened the printed address and has a session now");
    case DoorEvent::SpentToken:
      return state.log("refused a browser: the printed address had been used already");
    case DoorEvent::UnknownToken:
      return state.log("refused a browser: its address is not from this launch");
    case DoorEvent::NoSession: {
      // A browser without a session asks for several things at once: one line a minute is enough.
      const uint64_t now = uv_now(state.loop);
      if (state.lastNoSessionLog != 0 && now - state.lastNoSessionLog < 60'000) return;
      state.lastNoSessionLog = now;
      return state.log("refused a request without a session (the printed address opens one)");
    }
  }
}

Reply decide(State& state, lws* wsi) {
  const RequestParts parts = readRequest(wsi);
  DoorEvent event = DoorEvent::None;
  std::string notStored;
  Reply reply = state.routes->answer(parts.view(), &event, &notStored);
  logDoorEvent(state, event);
  if (!notStored.empty()) {
    state.log("the browser session cannot be kept in " +
              foundation::printableText(state.options.sessionKeyFile.string()) + ": it " +
              notStored + "; after a restart a page left open needs the printed address again");
  }
  if (reply.kind == Reply::Kind::Marker) {
    reply.kind = Reply::Kind::Text;
    reply.body = state.markerPng ? *state.markerPng : std::string();
  }
  return reply;
}

// 0 to go on with the connection, -1 to close it.
int serveHttp(State& state, lws* wsi) {
  Reply reply = decide(state, wsi);
  if (reply.kind == Reply::Kind::Upgrade) {
    // A WebSocket handshake on a path that is no upgrade to the library; refused as not found.
    reply = Reply{};
    reply.status = 404;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = "Not found\n";
  }
  if (reply.kind == Reply::Kind::File) {
    OpenFile opened = openForReading(reply.file);
    if (!opened) {
      reply.kind = Reply::Kind::Text;
      reply.status = 404;
      reply.contentType = "text/plain; charset=utf-8";
      reply.body = "Not found\n";
    } else {
      const size_t size = opened.size();
      if (!writeHead(wsi, reply, size)) return -1;
      if (reply.head || size == 0) return lws_http_transaction_completed(wsi) ? -1 : 0;
      Connection& connection = state.connections[wsi];
      connection.file = std::move(opened);
      connection.fileLeft = size;
      lws_callback_on_writable(wsi);
      return 0;
    }
  }
  if (!writeWhole(state, wsi, reply, reply.body)) return -1;
  // A request with a body the server does not read cannot be followed by another on its connection.
  if (reply.status == 405) return -1;
  return lws_http_transaction_completed(wsi) ? -1 : 0;
}

int sendFilePiece(State& state, lws* wsi) {
  auto found = state.connections.find(wsi);
  if (found == state.connections.end() || !found->second.file) return 0;
  Connection& connection = found->second;
  auto& buffer = state.writeBuffer;
  const size_t wanted = std::min(kChunk, connection.fileLeft);
  const long got = connection.file.read(reinterpret_cast<char*>(buffer.data() + LWS_PRE), wanted);
  if (got <= 0) return -1;  // the file shrank under us: the length promised cannot be kept
  const size_t size = static_cast<size_t>(got);
  connection.fileLeft -= size;
  const bool last = connection.fileLeft == 0;
  if (lws_write(wsi, buffer.data() + LWS_PRE, size, last ? LWS_WRITE_HTTP_FINAL : LWS_WRITE_HTTP) !=
      static_cast<int>(size)) {
    return -1;
  }
  if (!last) {
    lws_callback_on_writable(wsi);
    return 0;
  }
  connection.file = OpenFile();
  return lws_http_transaction_completed(wsi) ? -1 : 0;
}

// A refused handshake gets a full response, so that the browser (and a person) sees why.
int confirmUpgrade(State& state, lws* wsi) {
  Reply reply = decide(state, wsi);
  if (reply.kind == Reply::Kind::Upgrade && state.pages.size() >= state.options.maxPageSockets) {
    reply = Reply{};
    reply.status = 503;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = "Too many pages are open on this app (" +
                 std::to_string(state.options.maxPageSockets) + "); close one and reload.\n";
  }
  if (reply.kind == Reply::Kind::Upgrade) return 0;
  if (reply.kind == Reply::Kind::File) {
    reply = Reply{};
    reply.status = 400;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = "Not a WebSocket handshake\n";
  }
  return writeWhole(state, wsi, reply, reply.body) ? 1 : -1;
}

// The socket joins the broadcast as it opens: the page hears the last load and scene first.
void openPage(State& state, lws* wsi) {
  const HttpServer::PageId id = state.nextPage++;
  const auto& options = state.options;
  auto [at, added] = state.pages.try_emplace(id, options.maxMessageBytes, options.pauseReadingBytes,
                                             options.maxQueuedBytes);
  at->second.wsi = wsi;
  state.connections[wsi].page = id;
  if (state.lastLoad) state.queue(at->second, state.lastLoad);
  if (state.lastScene) state.queue(at->second, state.lastScene);
}

PageSocket* pageOf(State& state, lws* wsi) {
  auto found = state.connections.find(wsi);
  if (found == state.connections.end() || !found->second.page) return nullptr;
  auto page = state.pages.find(*found->second.page);
  return page == state.pages.end() ? nullptr : &page->second;
}

int receive(State& state, lws* wsi, const void* bytes, size_t length) {
  PageSocket* page = pageOf(state, wsi);
  if (page == nullptr) return -1;
  const MessageAssembler::Piece piece{
      std::string_view(static_cast<const char*>(bytes), length), lws_is_first_fragment(wsi) != 0,
      lws_is_final_fragment(wsi) != 0, lws_remaining_packet_payload(wsi)};
  switch (page->incoming.add(piece)) {
    case MessageAssembler::Step::More:
      return 0;
    case MessageAssembler::Step::TooLarge: {
      state.log("a page sent a message over " +
                std::to_string(state.options.maxMessageBytes >> 20) +
                " MiB; its connection is closed");
      static const char kReason[] = "message too big";
      lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE,
                       reinterpret_cast<unsigned char*>(const_cast<char*>(kReason)),
                       sizeof kReason - 1);
      return -1;
    }
    case MessageAssembler::Step::Complete:
      break;
  }
  const HttpServer::PageId id = *state.connections[wsi].page;
  try {
    state.onMessage(id, page->incoming.take());
  } catch (const std::exception& failure) {
    state.log("a page message could not be handled: " + foundation::printableText(failure.what()));
  }
  return 0;
}

int writePage(State& state, lws* wsi) {
  PageSocket* page = pageOf(state, wsi);
  if (page == nullptr || page->cutOff) return 0;
  auto& buffer = state.writeBuffer;
  // Several frames per turn while the socket takes them, one chunk at a time.
  for (int writes = 0; !page->outgoing.empty() && writes < 16; ++writes) {
    const OutgoingQueue::Chunk chunk = page->outgoing.next(kChunk);
    std::memcpy(buffer.data() + LWS_PRE, chunk.data.data(), chunk.data.size());
    const int flags = lws_write_ws_flags(LWS_WRITE_TEXT, chunk.firstOfMessage, chunk.lastOfMessage);
    if (lws_write(wsi, buffer.data() + LWS_PRE, chunk.data.size(),
                  static_cast<lws_write_protocol>(flags)) < static_cast<int>(chunk.data.size())) {
      return -1;
    }
    page->outgoing.consume(chunk.data.size());
    if (lws_send_pipe_choked(wsi)) break;
  }
  if (!page->outgoing.empty()) lws_callback_on_writable(wsi);
  if (page->paused && !page->outgoing.overPauseBound()) {
    page->paused = false;
    lws_rx_flow_control(wsi, 1);
  }
  return 0;
}

void closePage(State& state, lws* wsi) {
  auto found = state.connections.find(wsi);
  if (found == state.connections.end() || !found->second.page) return;
  auto page = state.pages.find(*found->second.page);
  found->second.page.reset();
  if (page == state.pages.end()) return;
  const bool heldMuch =
      page->second.outgoing.queuedBytes() + page->second.incoming.heldBytes() >= (256u << 10);
  state.pages.erase(page);
  // What a flooding page made the app hold goes back to the system, not only to the heap.
  if (heldMuch) malloc_trim(0);
}

int callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t length) {
  lws_vhost* vhost = lws_get_vhost(wsi);
  const lws_protocols* protocol = vhost ? lws_get_protocol(wsi) : nullptr;
  State* state = protocol ? static_cast<State*>(protocol->user) : nullptr;
  if (state == nullptr) return lws_callback_http_dummy(wsi, reason, nullptr, in, length);
  // Nothing thrown may leave a callback of the C library.
  try {
    switch (reason) {
      case LWS_CALLBACK_HTTP:
        if (state->stopping) return -1;
        return serveHttp(*state, wsi);
      case LWS_CALLBACK_HTTP_WRITEABLE:
        return sendFilePiece(*state, wsi);
      case LWS_CALLBACK_HTTP_CONFIRM_UPGRADE:
        if (state->stopping) return -1;
        return confirmUpgrade(*state, wsi);
      case LWS_CALLBACK_ESTABLISHED:
        openPage(*state, wsi);
        return 0;
      case LWS_CALLBACK_RECEIVE:
        return receive(*state, wsi, in, length);
      case LWS_CALLBACK_SERVER_WRITEABLE:
        return writePage(*state, wsi);
      case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
        // A close frame's payload is empty or starts with a two-byte code; one byte is a fault.
        if (length == 1) {
          lws_close_reason(wsi, LWS_CLOSE_STATUS_PROTOCOL_ERR, nullptr, 0);
          return -1;
        }
        return 0;
      case LWS_CALLBACK_CLOSED:
        closePage(*state, wsi);
        return 0;
      case LWS_CALLBACK_WSI_DESTROY:
        closePage(*state, wsi);
        state->connections.erase(wsi);
        return 0;
      default:
        break;
    }
  } catch (const std::exception& failure) {
    state->log(foundation::printableText(failure.what()));
    return -1;
  }
  return lws_callback_http_dummy(wsi, reason, nullptr, in, length);
}

// The library loads its libuv support as a plug-in and unloads it with the last context, while
// the loop may still hold callbacks of the plug-in's (closing handles): kept loaded for good.
void keepEventLibraryLoaded() {
  static void* const kept = dlopen("libwebsockets-evlib_uv.so", RTLD_NOW | RTLD_NODELETE);
  (void)kept;
}

// The listening socket is the server's own, so that a port in use is told as such and a free
// port is known at once; each connection it accepts is handed to the library.
int listenOn(int port, std::string* error) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("cannot make a socket: ") + std::strerror(errno);
    return -1;
  }
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 511) != 0) {
    const int problem = errno;
    ::close(fd);
    if (problem == EADDRINUSE) {
      *error = "port " + std::to_string(port) +
               " on 127.0.0.1 is taken by another program; start with --port 0 to "
               "pick a free one, or --port N for another";
    } else {
      *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(problem);
    }
    return -1;
  }
  return fd;
}

int boundPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

void acceptConnections(uv_poll_t* handle, int status, int) {
  auto* state = static_cast<State*>(handle->data);
  if (status < 0 || state == nullptr || state->stopping) return;
  for (;;) {
    const int fd = ::accept4(state->listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        state->log("cannot accept a connection: " + std::string(std::strerror(errno)));
      }
      return;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // small frames go out at once
    if (lws_adopt_socket_vhost(state->vhost, fd) == nullptr) ::close(fd);
  }
}

void closeListener(State& state) {
  if (state.listenPoll != nullptr) {
    uv_poll_stop(state.listenPoll);
    uv_close(reinterpret_cast<uv_handle_t*>(state.listenPoll),
             [](uv_handle_t* handle) { delete reinterpret_cast<uv_poll_t*>(handle); });
    state.listenPoll = nullptr;
  }
  if (state.listenFd >= 0) {
    ::close(state.listenFd);
    state.listenFd = -1;
  }
}

// With a loop that is not its own, the library ends a context in two calls: the first closes its
// handles, which the loop finishes closing on its next turns; the second, after that, frees the
// context. The second waits here for a few turns of the loop.
struct SecondDestroy {
  uv_idle_t idle;  // called once per turn of the loop, and keeps the loop from sleeping meanwhile
  lws_context* context;
  int turnsLeft = 3;
};

void destroyLater(uv_loop_t* loop, lws_context* context) {
  auto* later = new SecondDestroy{{}, context};
  uv_idle_init(loop, &later->idle);
  later->idle.data = later;
  uv_idle_start(&later->idle, [](uv_idle_t* idle) {
    auto* later = static_cast<SecondDestroy*>(idle->data);
    if (--later->turnsLeft > 0) return;
    uv_idle_stop(idle);
    lws_context_destroy(later->context);
    uv_close(reinterpret_cast<uv_handle_t*>(idle),
             [](uv_handle_t* handle) { delete static_cast<SecondDestroy*>(handle->data); });
  });
}

// Called by the library as it lets go of the server's state, after the last connection.
void finalize(lws_vhost*, void* arg) {
  auto* state = static_cast<State*>(arg);
  if (gLogTarget == state) gLogTarget = nullptr;
  *state->released = true;
  delete state;
}

}  // namespace

void HttpServer::State::queue(PageSocket& page, OutgoingQueue::Text text) {
  if (page.cutOff || stopping) return;
  if (!page.outgoing.push(std::move(text))) {
    // The page has stopped reading: nothing more is queued for it, and its connection is ended,
    // which frees its slot. It reconnects and starts afresh.
    page.cutOff = true;
    page.outgoing.clear();
    log("a page stopped reading its messages; its connection is closed");
    lws_set_timeout(page.wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
    return;
  }
  if (!page.paused && page.outgoing.overPauseBound()) {
    page.paused = true;
    lws_rx_flow_control(page.wsi, 0);
  }
  lws_callback_on_writable(page.wsi);
}

HttpServer::HttpServer(uv_loop_t* loop, HttpServerOptions options, MessageSink onMessage,
                       LogSink onLog)
    : state_(new State) {
  released_ = state_->released;
  state_->loop = loop;
  state_->options = std::move(options);
  state_->onMessage = std::move(onMessage);
  state_->onLog = std::move(onLog);
}

HttpServer::~HttpServer() {
  stop();
  if (!handedOver_) delete state_;
}

bool HttpServer::start(std::string* error) {
  State& state = *state_;
  std::error_code problem;
  const fs::path root = fs::canonical(state.options.webRoot, problem);
  if (problem || !fs::is_directory(root)) {
    *error = "no web content folder at " + state.options.webRoot.string();
    return false;
  }
  Routes::Launch launch;
  try {
    launch.secret = makeLaunchSecret();
    launch.token = makeLaunchSecret();
    launch.hostName = state.options.hostName.empty()
                          ? "q-" + makeLaunchSecret().substr(0, 16) + ".localhost"
                          : state.options.hostName;
  } catch (const std::exception& failure) {
    *error = failure.what();
    return false;
  }
  state.listenFd = listenOn(state.options.port, error);
  if (state.listenFd < 0) return false;
  state.port = boundPort(state.listenFd);

  state.sessions.emplace(state.options.sessionKeyFile);
  if (auto refused = state.sessions->load()) {
    state.log("the stored browser sessions in " +
              foundation::printableText(state.options.sessionKeyFile.string()) +
              " are not trusted: the file " + *refused +
              "; they are forgotten, and a page left open needs the printed address again");
  }
  launch.port = state.port;
  launch.webRoot = root;
  launch.scriptFile = state.options.scriptFile;
  state.hostName = launch.hostName;
  state.token = launch.token;
  state.routes.emplace(std::move(launch), *state.sessions);

  gLogTarget = &state;
  lws_set_log_level(LLL_ERR, emitLibraryLog);
  keepEventLibraryLoaded();

  lws_protocols* table = state.protocols;
  table[0].name = kProtocolName;
  table[0].callback = callback;
  table[0].rx_buffer_size = kChunk;
  table[0].user = &state;

  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN_SERVER;
  info.protocols = table;
  info.options =
      LWS_SERVER_OPTION_LIBUV | LWS_SERVER_OPTION_VALIDATE_UTF8 | LWS_SERVER_OPTION_DISABLE_IPV6;
  void* loops[] = {state.loop};
  info.foreign_loops = loops;
  info.finalize = finalize;
  info.finalize_arg = &state;
  // A request that does not arrive, or a connection left idle, is closed soon.
  info.timeout_secs = static_cast<unsigned>(state.options.requestTimeoutSeconds);
  info.timeout_secs_ah_idle = static_cast<unsigned>(state.options.requestTimeoutSeconds);
  info.keepalive_timeout = state.options.requestTimeoutSeconds;
  // Header tables are made as connections need them; the pool only caps how many exist.
  info.max_http_header_pool = 4096;
  info.max_http_header_data = 8192;
  state.context = lws_create_context(&info);
  if (state.context == nullptr) {
    closeListener(state);
    *error = "cannot start the web server";
    return false;
  }
  handedOver_ = true;  // from here on the library frees the state (finalize)
  port_ = state.port;
  hostName_ = state.hostName;
  startAddress_ =
      "http://" + state.hostName + ":" + std::to_string(state.port) + "/?token=" + state.token;
  state.vhost = lws_get_vhost_by_name(state.context, "default");
  if (state.vhost == nullptr) {
    stop();
    *error = "cannot start the web server";
    return false;
  }

  state.listenPoll = new uv_poll_t;
  uv_poll_init(state.loop, state.listenPoll, state.listenFd);
  state.listenPoll->data = &state;
  uv_poll_start(state.listenPoll, UV_READABLE, acceptConnections);
  return true;
}

void HttpServer::stop() {
  if (stopped_) return;
  stopped_ = true;
  State& state = *state_;
  state.stopping = true;
  closeListener(state);
  for (auto& [id, page] : state.pages) page.outgoing.clear();
  if (state.context != nullptr) {
    // Every connection ends here and now; the library closes its handles on later turns and then
    // frees the state (finalize).
    lws_context_destroy(state.context);
    destroyLater(state.loop, state.context);
  }
}

bool HttpServer::finished() const {
  return !handedOver_ || *released_;
}

void HttpServer::broadcast(std::string message) {
  if (stopped_) return;
  auto text = std::make_shared<const std::string>(std::move(message));
  for (auto& [id, page] : state_->pages) state_->queue(page, text);
}

void HttpServer::sendTo(PageId id, std::string message) {
  if (stopped_) return;
  auto found = state_->pages.find(id);
  if (found == state_->pages.end()) return;  // the page has gone; so has the call's callback
  state_->queue(found->second, std::make_shared<const std::string>(std::move(message)));
}

void HttpServer::broadcastLoad(const std::string& page, std::string message) {
  if (stopped_) return;
  auto text = std::make_shared<const std::string>(std::move(message));
  if (state_->routes) state_->routes->setStartPage(page);
  state_->lastLoad = text;
  for (auto& [id, socket] : state_->pages) state_->queue(socket, text);
}

void HttpServer::broadcastScene(std::string message) {
  if (stopped_) return;
  auto text = std::make_shared<const std::string>(std::move(message));
  state_->lastScene = text;
  for (auto& [id, page] : state_->pages) state_->queue(page, text);
}

void HttpServer::setMarkerImage(std::shared_ptr<const std::string> png) {
  if (stopped_) return;
  state_->markerPng = std::move(png);
  if (state_->routes) state_->routes->setHasMarker(state_->markerPng != nullptr);
}

size_t HttpServer::pageCount() const {
  return stopped_ ? 0 : state_->pages.size();
}

std::vector<HttpServer::PageStats> HttpServer::pageStats() const {
  std::vector<PageStats> stats;
  if (stopped_) return stats;
  for (const auto& [id, page] : state_->pages)
    stats.push_back({page.outgoing.queuedBytes(), page.paused});
  return stats;
}

}  // namespace webshell::host
