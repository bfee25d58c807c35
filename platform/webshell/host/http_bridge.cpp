#include "webshell/host/http_bridge.h"

#include <optional>
#include <string>

#include "foundation/command_line.h"
#include "foundation/log.h"
#include "foundation/printable.h"
#include "foundation/process_info.h"
#include "foundation/run_loop.h"
#include "foundation/user_defaults.h"
#include "ui/image.h"
#include "webshell/host/http_answer_routing.h"
#include "webshell/host/http_host_name.h"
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

class HttpBridge final : public Bridge {
 public:
  void start() override {
    HttpServerOptions options;
    options.webRoot = webContentDirectory();
    options.scriptFile = QV_BRIDGE_SCRIPT;
    options.port = foundation::LaunchSettings::current().port;
    options.sessionKeyFile = dataDirectory() / "browser-session-key";
    try {
      const std::filesystem::path nameFile = dataDirectory() / "browser-host-name";
      InstallationHostName name = installationHostName(nameFile);
      if (name.notStored) {
        foundation::log("http: the browser address cannot be kept in " +
                        foundation::printableText(nameFile.string()) + ": it " + *name.notStored +
                        "; the next launch has another one");
      }
      options.hostName = name.name;
    } catch (const std::exception& failure) {
      foundation::log("http: " + foundation::printableText(failure.what()));
    }
    server_.emplace(
        foundation::RunLoop::main().uvLoop(), std::move(options),
        [this](HttpServer::PageId page, std::string message) { handle(page, std::move(message)); },
        [](std::string line) { foundation::log(line); });
    std::string error;
    if (!server_->start(&error)) {
      foundation::log("quilvorenta: " + error);
      server_.reset();
      // A browser app that no browser can reach is of no use.
      foundation::ProcessInfo::processInfo().terminateWithFailure(1);
      return;
    }
    foundation::log("quilvorenta: open " + server_->startAddress() +
                    " in a browser (Ctrl-C stops the app)");
  }

  void send(const nlohmann::json& message) override {
    if (!server_) return;
    const auto type = message.is_object() ? message.value("type", std::string()) : std::string();
    if (type == "result") return sendText(encodeBridgeMessage(message));
    std::string text = encodeBridgeMessage(message);
    if (type == "load" && message.contains("page") && message["page"].is_string()) {
      server_->broadcastLoad(message["page"].get<std::string>(), std::move(text));
    } else if (type == "scene") {
      refreshMarkerImage(message);
      server_->broadcastScene(std::move(text));
    } else if (type == "error" && handling_) {
      server_->sendTo(*handling_, std::move(text));  // the page whose message was refused
    } else {
      server_->broadcast(std::move(text));
    }
  }

  // An answer goes to the page that made the call, and to no other.
  void sendText(std::string text) override {
    if (!server_) return;
    if (auto page = takeAnswerPage(text)) return server_->sendTo(*page, std::move(text));
    if (handling_ && text.starts_with(R"({"type":"error")")) {
      // A refused call names its callback as the page knows it.
      takeCallbackMark(text, *handling_);
      return server_->sendTo(*handling_, std::move(text));
    }
    server_->broadcast(std::move(text));
  }

  void stop() override {
    if (server_) server_->stop();
  }

 private:
  // Read, parsed, handled and answered here on the loop's thread, whose stack is the main
  // thread's: a message nested to the parser's limit is parsed where there is room for it.
  void handle(HttpServer::PageId page, std::string message) {
    BridgeRouter::Parsed parsed = BridgeRouter::parseInPlace(message);
    markCallbackWithPage(parsed.message, page);
    handling_ = page;
    try {
      BridgeRouter::shared().dispatchParsed(parsed);
    } catch (...) {
      handling_.reset();
      throw;
    }
    handling_.reset();
  }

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
  std::optional<HttpServer::PageId> handling_;  // whose message is being handled
  std::shared_ptr<ui::Image> markerImage_;
};

}  // namespace

std::shared_ptr<Bridge> makeHttpBridge() {
  return std::make_shared<HttpBridge>();
}

void registerHttpTransport() {
  registerBridgeTransport("http", makeHttpBridge);
}

}  // namespace webshell::host
