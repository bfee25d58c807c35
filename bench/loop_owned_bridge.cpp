// The app with its page sockets owned by the main run loop: a benchmark prototype for
// bench/page_bridge.mjs (--loop-owned). The same app classes, plug-ins and BridgeRouter as the app;
// only the "http" transport is replaced by LoopWebSocketServer, so a page call goes from the socket
// to the router and back to the socket on the main thread, with no hop between threads.
//
//   bench_loop_owned_bridge [the app's flags]   prints "quilvorenta: open http://127.0.0.1:PORT/ in a browser"
//
// Not a server to ship: it checks no Host, Origin, session or secret, and parses every message on
// the main thread (see LoopWebSocketServer).
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "foundation/command_line.h"
#include "foundation/log.h"
#include "foundation/run_loop.h"
#include "loop_ws_server.h"
#include "shell/app_classes.h"
#include "ui/application.h"
#include "webshell/bridge.h"
#include "webshell/host/http_server.h"
#include "webshell/host/http_static_files.h"
#include "webshell/host/stdio_bridge.h"
#include "webshell/shell_config.h"
#include "webshell/wire_format.h"

namespace {

namespace fs = std::filesystem;
using webshell::host::ResolvedFile;

std::optional<std::string> readWhole(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return std::nullopt;
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

class LoopOwnedBridge final : public webshell::Bridge {
 public:
  void start() override {
    std::error_code problem;
    root_ = fs::canonical(webshell::webContentDirectory(), problem);
    server_.emplace(foundation::RunLoop::main(), webshell::host::kBridgeSocketPath,
                    loop_owned::LoopWebSocketServer::Handlers{
                        [this](std::string_view path) { return serve(path); },
                        [this](int socket) { greet(socket); },
                        [](std::string message) {
                          webshell::BridgeRouter::shared().dispatchParsed(
                              webshell::BridgeRouter::parseInPlace(message));
                        }});
    const int port = server_->listen(foundation::LaunchSettings::current().port);
    if (port == 0) {
      foundation::log("quilvorenta: cannot listen");
      return;
    }
    foundation::log("quilvorenta: open http://127.0.0.1:" + std::to_string(port) + "/ in a browser");
  }

  void send(const nlohmann::json& message) override {
    if (!server_) return;
    std::string text = webshell::encodeBridgeMessage(message);
    const auto type = message.is_object() ? message.value("type", std::string()) : std::string();
    if (type == "load" && message.contains("page") && message["page"].is_string()) {
      startPage_ = message["page"].get<std::string>();
      lastLoad_ = text;
    } else if (type == "scene") {
      lastScene_ = text;
    }
    server_->broadcast(text);
  }

  void sendText(std::string text) override {
    if (server_) server_->broadcast(text);
  }

  void stop() override {
    if (server_) server_->closeAll();
  }

 private:
  void greet(int socket) {
    if (!lastLoad_.empty()) server_->send(socket, lastLoad_);
    if (!lastScene_.empty()) server_->send(socket, lastScene_);
  }

  loop_owned::Response serve(std::string_view path) {
    loop_owned::Response response;
    if (path == "/") {
      response.status = 302;
      response.extraHeaders = "Location: /" + startPage_ + "\r\n";
      return response;
    }
    fs::path file;
    if (path == webshell::host::kBridgeScriptPath) {
      file = QV_BRIDGE_SCRIPT;
    } else {
      ResolvedFile found = webshell::host::resolveInside(root_, path);
      if (found.outcome != ResolvedFile::Outcome::Found) return response;
      file = found.path;
    }
    auto body = readWhole(file);
    if (!body) return response;
    response.status = 200;
    response.contentType = webshell::host::contentTypeFor(file);
    response.body = std::move(*body);
    return response;
  }

  fs::path root_;
  std::optional<loop_owned::LoopWebSocketServer> server_;
  std::string startPage_, lastLoad_, lastScene_;
};

}  // namespace

int main(int argc, char** argv) {
  registerAppClasses();
  startPageServices();
  webshell::host::registerStdioTransport();
  webshell::registerBridgeTransport("http", [] { return std::make_shared<LoopOwnedBridge>(); });
  return ui::applicationMain(argc, argv, std::nullopt, "AppDelegate");
}
