#include "webshell/host/http_bridge.h"

#include <optional>
#include <string>

#include "foundation/command_line.h"
#include "foundation/log.h"
#include "foundation/process_info.h"
#include "foundation/run_loop.h"
#include "foundation/user_defaults.h"
#include "ui/image.h"
#include "webshell/host/http_marker_image.h"
#include "webshell/host/http_server.h"
#include "webshell/shell_config.h"
#include "webshell/wire_format.h"

#ifndef QV_BRIDGE_SCRIPT
#define QV_BRIDGE_SCRIPT "bridge.js"
#endif

namespace webshell::host {

namespace {

std::filesystem::path dataDirectory() {
  const auto& chosen = foundation::LaunchSettings::current().dataDir;
  return chosen.empty() ? foundation::UserDefaults::dataDirectory() : chosen;
}

// Log lines from server threads reach the log on the main thread.
void logFromAnyThread(std::string line) {
  foundation::RunLoop::main().post([line = std::move(line)] { foundation::log(line); });
}

class HttpBridge final : public Bridge {
 public:
  void start() override {
    HttpServerOptions options;
    options.webRoot = webContentDirectory();
    options.scriptFile = QV_BRIDGE_SCRIPT;
    options.port = foundation::LaunchSettings::current().port;
    options.sessionKeyFile = dataDirectory() / "browser-session-key";
    server_.emplace(
        std::move(options),
        [](std::string message, std::shared_ptr<void> handled) {
          // Parsed here, on the server thread: a large picture must not hold the main thread. The
          // page may send more once this one has been handled.
          foundation::RunLoop::main().post(
              [parsed = BridgeRouter::parse(message), handled = std::move(handled)] {
                BridgeRouter::shared().dispatchParsed(parsed);
              });
        },
        logFromAnyThread);
    std::string error;
    if (!server_->start(&error)) {
      foundation::log("quilvorenta: " + error);
      server_.reset();
      // A browser app that no browser can reach is of no use.
      foundation::ProcessInfo::processInfo().terminateWithFailure(1);
      return;
    }
    foundation::log("quilvorenta: open " + server_->startAddress() + " in a browser");
  }

  void send(const nlohmann::json& message) override {
    if (!server_) return;
    std::string text = encodeBridgeMessage(message);
    const auto type = message.is_object() ? message.value("type", std::string()) : std::string();
    if (type == "load" && message.contains("page") && message["page"].is_string()) {
      server_->broadcastLoad(message["page"].get<std::string>(), std::move(text));
    } else if (type == "scene") {
      refreshMarkerImage(message);
      server_->broadcastScene(std::move(text));
    } else {
      server_->broadcast(std::move(text));
    }
  }

  // Answers arrive already in their wire text; like every message but a load or a scene, they go
  // to every page as they are.
  void sendText(std::string text) override {
    if (server_) server_->broadcast(std::move(text));
  }

  void stop() override {
    if (server_) server_->stop();
  }

 private:
  // Encoded once per marker picture, when a scene first shows it, so that the page can fetch it.
  void refreshMarkerImage(const nlohmann::json& scene) {
    auto markers = scene.find("markers");
    if (markers == scene.end() || !markers->is_array() || markers->empty()) return;
    auto image = markerImageOnScreen();
    if (!image || image == markerImage_) return;
    auto png = image->pngData();
    if (!png) return;
    markerImage_ = image;
    server_->setMarkerImage(std::make_shared<const std::string>(png->begin(), png->end()));
  }

  std::optional<HttpServer> server_;
  std::shared_ptr<ui::Image> markerImage_;
};

}  // namespace

std::shared_ptr<Bridge> makeHttpBridge() { return std::make_shared<HttpBridge>(); }

void registerHttpTransport() { registerBridgeTransport("http", makeHttpBridge); }

}  // namespace webshell::host
