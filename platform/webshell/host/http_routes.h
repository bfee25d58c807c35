#pragma once
// What the server answers to one request, decided from the request's parts alone (no socket, no
// library), so that every rule of who may ask and what they get is tested and fuzzed directly:
// the request must name this server (Host), a browser must have shown the launch's one-time token
// (session cookie), and a bridge socket must come from one of this server's pages (Origin) with
// the per-launch key its pages were given.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/host/http_sessions.h"

namespace webshell::host {

// Fixed paths of the server's own resources; everything else comes from the web content.
inline constexpr std::string_view kBridgeScriptPath = "/quilvorenta/bridge.js";
inline constexpr std::string_view kMarkerImagePath = "/quilvorenta/marker.png";
inline constexpr std::string_view kBridgeSocketPath = "/quilvorenta/bridge";

struct Request {
  std::string_view method;                // "GET", "HEAD", ...
  std::string_view path;                  // decoded, as the library read it
  std::optional<std::string_view> token;  // the "token" query parameter
  std::optional<std::string_view> host, origin, cookies;
  bool upgrade = false;  // asks for a WebSocket
  std::optional<std::string_view> socketKey, socketVersion;
};

struct Header {
  std::string name, value;
};

struct Reply {
  enum class Kind {
    Text,     // `status` with `body`
    File,     // 200 with the file at `file`
    Marker,   // 200 with the touch-marker picture
    Upgrade,  // the bridge socket may open
  };
  Kind kind = Kind::Text;
  int status = 200;
  std::string body;            // Text: one line
  std::filesystem::path file;  // File
  std::string contentType;     // File, Text
  std::vector<Header> headers;
  bool head = false;  // a HEAD request: no body
};

// What happened at the door that is worth one log line (never carrying a secret).
enum class DoorEvent { None, SessionOpened, SpentToken, UnknownToken, NoSession };

// The rules of one launch. Loop thread only.
class Routes {
 public:
  struct Launch {
    std::string hostName;  // the name this server answers to, e.g. "q-1a2b3c4d.localhost"
    int port = 0;
    std::string token;              // one-time, in the printed address
    std::string secret;             // the pages' key to the bridge
    std::filesystem::path webRoot;  // canonical
    std::filesystem::path scriptFile;
  };
  Routes(Launch launch, SessionStore& sessions);

  // `onSessionNotStored` hears why a new session lasts for this launch only.
  Reply answer(const Request& request, DoorEvent* event, std::string* sessionNotStored = nullptr);

  void setStartPage(std::string page) { startPage_ = std::move(page); }
  void setHasMarker(bool has) { hasMarker_ = has; }

  std::string sessionCookieName() const { return "quilvorenta_session"; }
  std::string bridgeCookieName() const {
    return "quilvorenta_bridge_" + std::to_string(launch_.port);
  }
  std::string ownHost() const;  // "name:port"
  const Launch& launch() const { return launch_; }

 private:
  std::optional<Reply> refusal(const Request& request, DoorEvent* event,
                               std::string* sessionNotStored);
  Reply acceptToken(const Request& request, std::string_view token, DoorEvent* event,
                    std::string* sessionNotStored);
  std::optional<Reply> socketRefusal(const Request& request);
  Reply content(const Request& request);
  bool hasSession(const Request& request) const;

  Launch launch_;
  SessionStore& sessions_;
  bool tokenUsed_ = false;
  std::optional<std::string> startPage_;
  bool hasMarker_ = false;
};

// A start page as a same-server location: no scheme or host can sneak in, no header can break.
std::string locationFor(std::string_view page);
// The reason phrase of a status code the server uses.
std::string_view statusText(int status);

}  // namespace webshell::host
