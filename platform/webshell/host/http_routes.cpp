/*
 * Turns the parts of one request into a Reply through a fixed order of checks. answer() runs
 * refusal() first, which checks host, method, path, token and session. It then runs either
 * socketRefusal() for a WebSocket upgrade or content() for pages, files and the server's own
 * resources. Every plain reply goes through text(), and redirect() builds on text(). Routes holds
 * the launch's changing state: whether the one-time token is spent, the start page, and whether a
 * marker picture exists.
 */
#include "webshell/host/http_routes.h"

#include <cctype>

#include "webshell/host/http_access.h"
#include "webshell/host/http_static_files.h"

namespace webshell::host {

namespace {

Reply text(int status, std::string line, std::vector<Header> headers = {}) {
  Reply reply;
  reply.status = status;
  // The body is always a single line ending in a newline, for example "Found\n".
  reply.body = std::move(line) + "\n";
  reply.contentType = "text/plain; charset=utf-8";
  reply.headers = std::move(headers);
  return reply;
}

Reply redirect(std::string location, std::vector<Header> headers = {}) {
  // Location is put ahead of any headers the caller passes, such as a Set-Cookie.
  headers.insert(headers.begin(), {"Location", std::move(location)});
  return text(302, "Found", std::move(headers));
}

constexpr std::string_view kRefusedSocket = "The bridge is open only to this server's pages";

}  // namespace

std::string locationFor(std::string_view page) {
  while (!page.empty() && (page.front() == '/' || page.front() == '\\')) page.remove_prefix(1);
  static constexpr std::string_view kKept = "-._~/?=&#%+,;:@!$'()*";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string location = "/";
  for (unsigned char c : page) {
    // Letters, digits and the listed characters pass unchanged. Everything else becomes %XX in
    // uppercase hex. For example, "a b" gives "/a%20b", and a newline becomes "%0A", so the value
    // cannot split a header.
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

// Any code not listed gives "Unknown".
std::string_view statusText(int status) {
  switch (status) {
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 421:
      return "Misdirected Request";
    case 426:
      return "Upgrade Required";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
  }
  return "Unknown";
}

Routes::Routes(Launch launch, SessionStore& sessions)
    : launch_(std::move(launch)), sessions_(sessions) {}

std::string Routes::ownHost() const {
  return launch_.hostName + ":" + std::to_string(launch_.port);
}

bool Routes::hasSession(const Request& request) const {
  // A request with no Cookie header, or without the session cookie in it, has no session. A cookie
  // that is present is judged by the session store.
  auto given = request.cookies ? cookieValue(*request.cookies, sessionCookieName()) : std::nullopt;
  return given && sessions_.accepts(*given);
}

Reply Routes::answer(const Request& request, DoorEvent* event, std::string* sessionNotStored) {
  *event = DoorEvent::None;
  // Built in a lambda so that every outcome, refused or not, passes the HEAD marking below.
  Reply reply = [&] {
    if (auto refused = refusal(request, event, sessionNotStored)) return *std::move(refused);
    if (request.upgrade) {
      if (auto refused = socketRefusal(request)) return *std::move(refused);
      Reply upgrade;
      upgrade.kind = Reply::Kind::Upgrade;
      upgrade.status = 101;
      return upgrade;
    }
    return content(request);
  }();
  // A HEAD reply keeps its status and headers; the writer leaves out the body.
  reply.head = request.method == "HEAD";
  return reply;
}

// Every request passes here first: it must name this server, use a method the server serves and
// come from a browser with a session (or be the printed address itself).
std::optional<Reply> Routes::refusal(const Request& request, DoorEvent* event,
                                     std::string* sessionNotStored) {
  // The Host is checked before anything else. A request for another name or port gets 421 before
  // its method, path or token are looked at.
  if (!request.host || !isOwnHost(*request.host, launch_.hostName, launch_.port)) {
    return text(421, "This server answers only to http://" + ownHost() + "/");
  }
  if (request.method != "GET" && request.method != "HEAD") {
    return text(405, "Only GET and HEAD", {{"Allow", "GET, HEAD"}});
  }
  if (request.path.empty() || request.path.front() != '/' ||
      request.path.find('\0') != std::string_view::npos) {
    return text(400, "Bad path");
  }
  // A token in the query is judged before any session. Even a browser that already has a session
  // goes through acceptToken and is redirected to the address without the token.
  if (request.token) return acceptToken(request, *request.token, event, sessionNotStored);
  if (!hasSession(request)) {
    *event = DoorEvent::NoSession;
    return text(403, "Open the address the app printed (http://" + ownHost() +
                         "/?token=...) in this browser.");
  }
  return std::nullopt;
}

// The printed address: the first browser to show its token gets a session of its own and is sent
// on to the same address without the token. The token works once; a browser with a session is let
// through again, anyone else is refused, told whether the address was spent or never this
// launch's. The browser keeps the session for a month, so that closing it does not lock its user
// out until the next launch.
Reply Routes::acceptToken(const Request& request, std::string_view token, DoorEvent* event,
                          std::string* sessionNotStored) {
  const std::string onward = locationFor(request.path);
  const bool thisLaunch = sameSecret(token, launch_.token);
  // Only the first showing of this launch's token mints a session. tokenUsed_ then stays set for
  // the rest of the launch.
  if (thisLaunch && !tokenUsed_) {
    tokenUsed_ = true;
    SessionStore::Minted session = sessions_.mint();
    // The minted session works for this launch even when the store could not write it. The reason
    // reaches the caller only if it passed a string.
    if (session.notStored && sessionNotStored) *sessionNotStored = *session.notStored;
    *event = DoorEvent::SessionOpened;
    return redirect(onward,
                    {{"Set-Cookie", sessionCookieName() + "=" + session.key +
                                        "; Path=/; Max-Age=2592000; HttpOnly; SameSite=Strict"}});
  }
  // A browser with a session is sent on without an event, whether its token is spent or foreign.
  if (hasSession(request)) return redirect(onward);
  // A token matching this launch can only be spent at this point; any other token is unknown.
  if (thisLaunch) {
    *event = DoorEvent::SpentToken;
    return text(403, "This address has been used already; restart the app for a new one.");
  }
  *event = DoorEvent::UnknownToken;
  return text(403,
              "This address is not from this launch of the app; open the address it printed last, "
              "or restart "
              "it for a new one.");
}

std::optional<Reply> Routes::socketRefusal(const Request& request) {
  // Only the bridge socket path may upgrade. An upgrade asked for on any other path gets 404.
  if (request.path != kBridgeSocketPath) return text(404, "Not found");
  if (!request.socketKey || request.socketKey->empty())
    return text(400, "Not a WebSocket handshake");
  if (!request.socketVersion || *request.socketVersion != "13") {
    return text(426, "WebSocket version 13 only", {{"Sec-WebSocket-Version", "13"}});
  }
  if (!request.origin || !isOwnOrigin(*request.origin, launch_.hostName, launch_.port)) {
    return text(403, std::string(kRefusedSocket));
  }
  auto given = request.cookies ? cookieValue(*request.cookies, bridgeCookieName()) : std::nullopt;
  // The bridge cookie's name carries the port, so a page served from another port's launch does
  // not send this one.
  if (!given || !sameSecret(*given, launch_.secret)) return text(403, std::string(kRefusedSocket));
  return std::nullopt;
}

Reply Routes::content(const Request& request) {
  const std::string_view path = request.path;
  // The root redirects to the start page once a load has set it, and answers 503 until then.
  if (path == "/") {
    if (!startPage_) return text(503, "The app has not loaded a page yet; reload in a moment.");
    return redirect(locationFor(*startPage_));
  }
  Reply file;
  file.kind = Reply::Kind::File;
  if (path == kBridgeScriptPath) {
    file.file = launch_.scriptFile;
    file.contentType = contentTypeFor(file.file);
    return file;
  }
  if (path == kMarkerImagePath) {
    // This stays 404 until setHasMarker(true) has been called.
    if (!hasMarker_) return text(404, "No touch marker yet");
    Reply marker;
    marker.kind = Reply::Kind::Marker;
    marker.contentType = "image/png";
    return marker;
  }
  if (path.starts_with("/quilvorenta/")) return text(404, "Not found");

  // resolveInside decides whether the path stays inside the canonical web root. Its outcome
  // chooses between 403, 404 and the file.
  ResolvedFile found = resolveInside(launch_.webRoot, path);
  switch (found.outcome) {
    case ResolvedFile::Outcome::Forbidden:
      return text(403, "Forbidden");
    case ResolvedFile::Outcome::NotFound:
      return text(404, "Not found");
    case ResolvedFile::Outcome::Found:
      break;
  }
  file.file = found.path;
  file.contentType = contentTypeFor(found.path);
  // Only HTML replies carry the bridge cookie and the framing headers. These headers forbid any
  // site from showing the page in a frame.
  if (file.contentType.starts_with("text/html")) {
    // The pages' key to the bridge: the browser sends it back on the socket handshake, and no
    // script (the page's own or a foreign one) can read it.
    file.headers = {{"Set-Cookie", bridgeCookieName() + "=" + launch_.secret +
                                       "; Path=/; HttpOnly; SameSite=Strict"},
                    {"Content-Security-Policy", "frame-ancestors 'none'"},
                    {"X-Frame-Options", "DENY"}};
  }
  return file;
}

}  // namespace webshell::host
