// Page messages into the whole app, as standard input brings them: the bytes are cut into lines,
// each line parsed and routed to the real handlers and plug-ins of www/config.json, and the run
// loop then stepped a second on its manual clock (ad timers, sweeps). Nothing may crash, and
// every message the app sends back must be one valid JSON object.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/command_line.h"
#include "foundation/log.h"
#include "foundation/run_loop.h"
#include "foundation/user_defaults.h"
#include "shell/app_classes.h"
#include "ui/application.h"
#include "webshell/bridge.h"
#include "webshell/host/stdio_lines.h"
#include "webshell/wire_format.h"

namespace {

// What the app sends must read back as one JSON object.
class CheckingBridge final : public webshell::Bridge {
 public:
  void start() override {}
  void send(const nlohmann::json& message) override {
    sendText(webshell::encodeBridgeMessage(message));
  }
  void sendText(std::string text) override {
    auto back = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!back.is_object() || !back.contains("type")) std::abort();
  }
  void stop() override {}
};

// The log lines of a million messages are not wanted; kept per input only.
foundation::LogCapture& quietLog() {
  static auto* capture = new foundation::LogCapture;
  return *capture;
}

void launchOnce() {
  static bool launched = false;
  if (launched) return;
  launched = true;
  quietLog();

  registerAppClasses();
  startPageServices();
  webshell::setBridge(std::make_shared<CheckingBridge>());
  foundation::RunLoop::main().setClock(std::make_shared<foundation::ManualClock>());

  auto& settings = foundation::LaunchSettings::current();
  settings.wwwDir = QV_WWW_DIR;
  char dataDir[] = "/tmp/fuzz_page_message.XXXXXX";
  if (!mkdtemp(dataDir)) std::abort();
  settings.dataDir = dataDir;
  ui::configureDevice(settings);
  foundation::UserDefaults::setDataDirectory(settings.dataDir);

  auto delegate = ui::makeDelegate("AppDelegate");
  ui::Application::shared().setDelegate(delegate);
  delegate->didFinishLaunching(ui::Application::shared(), nlohmann::json::object());
  foundation::RunLoop::main().runPending();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  launchOnce();
  webshell::host::StdioLineBuffer lines(64 * 1024);
  lines.feed(std::string_view(reinterpret_cast<const char*>(data), size));
  lines.finish();
  while (auto line = lines.next()) {
    if (line->overlong) continue;
    webshell::BridgeRouter::shared().dispatchParsed(webshell::BridgeRouter::parse(line->text));
  }
  foundation::RunLoop::main().runFor(1);
  quietLog().clear();
  return 0;
}
