#pragma once
// The native end of the page bridge. A transport (stdio, http) implements Bridge; every message is
// one JSON object. Page-to-native messages reach BridgeRouter::dispatch on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace webshell {

class Bridge {
 public:
  virtual ~Bridge() = default;
  // Starts the transport (its server or descriptor sources on the main loop); called once, on the
  // main thread, before the first send.
  virtual void start() = 0;
  // Sends one native-to-page message. Main thread; never blocks on the page.
  virtual void send(const nlohmann::json& message) = 0;
  // Sends one message already in its wire text (wire_format.h), as answers are built. The default
  // reads the text back and sends the value; a transport that writes text overrides it.
  virtual void sendText(std::string text);
  // Closes connections and lets the main loop go; called at process end, on the main thread.
  virtual void stop() = 0;
};

// Transports by name ("stdio", "http"), registered by the composition root.
using BridgeFactory = std::function<std::shared_ptr<Bridge>()>;
void registerBridgeTransport(const std::string& name, BridgeFactory factory);

// The process's bridge: made and started on first use from LaunchSettings::bridge, stopped at
// process end. Tests install their own (a recording bridge) with setBridge.
std::shared_ptr<Bridge> bridge();
void setBridge(std::shared_ptr<Bridge> bridge);

// Logs the text and sends {"type":"error","message":text} through bridge(); with the callback id
// of the call it answers, when the message had one ({"type":"error","callbackId":C,...}), so
// that no call is left unanswered. Main thread.
void reportBridgeError(const std::string& text,
                       const std::optional<std::string>& callbackId = std::nullopt);

class BridgeRouter {
 public:
  // A handler may move parts out of the message (a call's arguments): it is the router's own.
  using Handler = std::function<void(nlohmann::json& message)>;
  static BridgeRouter& shared();

  // Main thread only, like dispatch. A route replaced or removed while its handler runs stays alive
  // until that handler returns.
  void setHandler(const std::string& type, Handler handler);
  void removeHandler(const std::string& type);
  // Main thread. A message that is no object, has no known "type", or that its handler rejects
  // (throws std::invalid_argument) is answered with {"type":"error","message":...} and changes
  // nothing; the answer names the message's "callbackId" when it has one.
  void dispatch(nlohmann::json&& message);
  // The same for a message the caller keeps: it is copied first.
  void dispatch(const nlohmann::json& message);
  // Parses one text message first; malformed JSON gets the same error message.
  void dispatchText(std::string_view text);

  // Parsing apart from dispatching: the stdio bridge parses a very long line on its worker and
  // the main thread only routes it; the http bridge parses on the loop. parse() is safe on any
  // thread.
  struct Parsed {
    // Mutable: dispatching moves the message into its handler even from a const Parsed (a
    // transport's lambda capture), so that a picture's text is never copied on the main thread.
    // A Parsed is dispatched once.
    mutable nlohmann::json message;
    std::string error;                      // not empty: the text was malformed, and this says why
    std::optional<std::string> callbackId;  // with an error: the call it answers, when found
  };
  static Parsed parse(std::string_view text);
  // The same, reading a long text where it lies instead of copying it first (the buffer's
  // capacity may grow by a few bytes for that).
  static Parsed parseInPlace(std::string& buffer);
  // Main thread: dispatches the message (moved out of `parsed`), or answers the parse error as
  // dispatchText would.
  void dispatchParsed(const Parsed& parsed);

 private:
  // Shared, so that a message holds its handler alive without copying it while the handler
  // replaces or removes routes.
  std::map<std::string, std::shared_ptr<const Handler>> handlers_;
};

}  // namespace webshell
