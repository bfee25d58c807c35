#include "webshell/bridge.h"

#include <mutex>
#include <stdexcept>

#include "foundation/command_line.h"
#include "foundation/json_depth.h"
#include "foundation/log.h"
#include "foundation/printable.h"
#include "foundation/process_info.h"
#include "webshell/message_outline.h"
#include "webshell/message_parser.h"

namespace webshell {

namespace {

// Used when the launch names a transport nobody registered: the app still runs, the page side
// simply never hears from it.
class DroppingBridge final : public Bridge {
 public:
  void start() override {}
  void send(const nlohmann::json&) override {}
  void stop() override {}
};

struct BridgeRegistry {
  std::mutex mutex;
  std::map<std::string, BridgeFactory> factories;
  std::shared_ptr<Bridge> current;
};

BridgeRegistry& registry() {
  static BridgeRegistry instance;
  return instance;
}

std::shared_ptr<Bridge> makeLaunchBridge(const std::string& name, const BridgeFactory& factory) {
  if (factory) {
    if (auto made = factory()) return made;
  }
  foundation::log("bridge: no transport named \"" + name + "\"; messages to the page are dropped");
  return std::make_shared<DroppingBridge>();
}

}  // namespace

void Bridge::sendText(std::string text) {
  send(nlohmann::json::parse(text));
}

void registerBridgeTransport(const std::string& name, BridgeFactory factory) {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  reg.factories[name] = std::move(factory);
}

std::shared_ptr<Bridge> bridge() {
  auto& reg = registry();
  std::unique_lock lock(reg.mutex);
  if (reg.current) return reg.current;

  const std::string name = foundation::LaunchSettings::current().bridge;
  auto found = reg.factories.find(name);
  BridgeFactory factory = found == reg.factories.end() ? BridgeFactory{} : found->second;
  lock.unlock();  // the factory and start() may log or register things

  auto made = makeLaunchBridge(name, factory);
  made->start();
  foundation::ProcessInfo::processInfo().addTerminationHandler([made] { made->stop(); });

  lock.lock();
  if (!reg.current) reg.current = made;
  return reg.current;
}

void reportBridgeError(const std::string& text, const std::optional<std::string>& callbackId) {
  nlohmann::json line = {{"type", "error"}, {"message", text}};
  if (callbackId) {
    foundation::log("bridge: " + text + " (call " + foundation::printableText(*callbackId) + ")");
    line["callbackId"] = *callbackId;
  } else {
    foundation::log("bridge: " + text);
  }
  bridge()->send(line);
}

void setBridge(std::shared_ptr<Bridge> bridge) {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  reg.current = std::move(bridge);
}

BridgeRouter& BridgeRouter::shared() {
  static BridgeRouter router;
  return router;
}

void BridgeRouter::setHandler(const std::string& type, Handler handler) {
  handlers_[type] = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
}

void BridgeRouter::removeHandler(const std::string& type) {
  handlers_.erase(type);
}

namespace {

std::optional<std::string> callbackIdOf(const nlohmann::json& message) {
  auto found = message.find("callbackId");
  if (found == message.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

void BridgeRouter::dispatch(const nlohmann::json& message) {
  dispatch(nlohmann::json(message));
}

void BridgeRouter::dispatch(nlohmann::json&& message) {
  if (!message.is_object()) {
    reportBridgeError("malformed message: not a JSON object");
    return;
  }
  // Taken before the handler runs: it may move parts of the message away.
  const auto callbackId = callbackIdOf(message);
  const auto reportError = [&callbackId](const std::string& text) {
    reportBridgeError(text, callbackId);
  };
  auto type = message.find("type");
  const bool named = type != message.end() && type->is_string();
  auto found = named ? handlers_.find(type->get_ref<const std::string&>()) : handlers_.end();
  if (found == handlers_.end() || !found->second) {
    // The page's own text, made safe to show: it may hold line breaks or be huge.
    std::string shown = type == message.end() ? "(none)"
                        : named ? foundation::printableText(type->get_ref<const std::string&>())
                                : foundation::printableText(type->dump(
                                      -1, ' ', false, nlohmann::json::error_handler_t::replace));
    reportError("unknown message type: " + shown);
    return;
  }
  // Both held apart from the route, which the handler may replace or remove while it runs, and
  // the type apart from the message, which the handler may take apart.
  const std::string typeText = type->get<std::string>();
  const std::shared_ptr<const Handler> handler = found->second;
  try {
    (*handler)(message);
  } catch (const std::invalid_argument& rejected) {
    reportError(rejected.what());
  } catch (const nlohmann::json::exception& wrongShape) {
    reportError(typeText + ": " + foundation::jsonErrorText(wrongShape.what()));
  } catch (const std::exception& failure) {
    // A fault behind one message must not end the app.
    reportError(typeText + " failed: " + foundation::printableText(failure.what()));
  } catch (...) {
    reportError(typeText + " failed");
  }
}

namespace {

// Every failure becomes the error answer, to the call when the text names one: nothing thrown
// here may end a transport's thread.
template <class Read>
BridgeRouter::Parsed parseWith(std::string_view text, Read read) {
  BridgeRouter::Parsed parsed;
  try {
    parsed.message = read();
    return parsed;
  } catch (const MalformedJson& error) {
    parsed.error = "malformed message: " + foundation::printableText(error.what());
    if (error.callbackId) {
      parsed.callbackId = error.callbackId;
      return parsed;
    }
  } catch (const std::bad_alloc&) {
    parsed.error = "malformed message: too large to read";
  } catch (const std::exception& error) {
    parsed.error = "malformed message: " + foundation::printableText(error.what());
  } catch (...) {
    parsed.error = "malformed message: unreadable";
  }
  try {
    parsed.callbackId = outlineOfMessage(text).callbackId;
  } catch (...) {
    // Not even the id could be read (out of memory): the error line goes out without it.
  }
  return parsed;
}

}  // namespace

BridgeRouter::Parsed BridgeRouter::parse(std::string_view text) {
  return parseWith(text, [text] { return parseMessageJson(text); });
}

BridgeRouter::Parsed BridgeRouter::parseInPlace(std::string& buffer) {
  return parseWith(buffer, [&buffer] { return parseMessageJson(buffer); });
}

void BridgeRouter::dispatchParsed(const Parsed& parsed) {
  if (!parsed.error.empty()) {
    reportBridgeError(parsed.error, parsed.callbackId);
    return;
  }
  dispatch(std::move(parsed.message));
}

void BridgeRouter::dispatchText(std::string_view text) {
  dispatchParsed(parse(text));
}

}  // namespace webshell
