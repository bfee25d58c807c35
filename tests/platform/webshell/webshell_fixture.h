#pragma once
// A clean shell for each test: manual clock, recording bridge, captured log, a fresh screen and
// application, and a web content folder of the test's own (LaunchSettings::wwwDir).
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/command_line.h"
#include "foundation/log.h"
#include "support/test_support.h"
#include "ui/application.h"
#include "ui/screen.h"
#include "webshell/scene.h"

namespace webshell_testing {

class WebShellTest : public ::testing::Test {
 protected:
  WebShellTest() : savedSettings_(foundation::LaunchSettings::current()) {
    resetShared();
    foundation::LaunchSettings::current().wwwDir = www_.path();
  }
  ~WebShellTest() override {
    resetShared();
    foundation::LaunchSettings::current() = savedSettings_;
  }

  void writeConfig(const std::string& text) { std::ofstream(www_.path() / "config.json") << text; }
  testing_support::RecordingBridge& sent() { return bridge_.bridge(); }
  std::vector<nlohmann::json> errors() { return sent().ofType("error"); }

  testing_support::ManualClockScope clock_;
  testing_support::TempDir www_;
  foundation::LogCapture log_;

 private:
  static void resetShared() {
    ui::Application::shared().reset();
    ui::Screen::resetMain(ui::makeRect(0, 0, 390, 844), 3, 1);
    webshell::Scene::shared().reset();
    webshell::resetDeviceMessageState();
  }

  foundation::LaunchSettings savedSettings_;
  testing_support::RecordingBridgeScope bridge_;
};

}  // namespace webshell_testing
