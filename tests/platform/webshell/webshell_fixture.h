#pragma once
// A shell for each test: manual clock, recording bridge, captured log and a web content folder of
// the test's own (LaunchSettings::wwwDir). The application, screen, scene and device messages
// start fresh for every test (support/process_state.h).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "foundation/command_line.h"
#include "foundation/log.h"
#include "support/test_support.h"
#include "support/ui_printers.h"
#include "ui/application.h"
#include "ui/screen.h"
#include "webshell/scene.h"

namespace webshell_testing {

class WebShellTest : public ::testing::Test {
 protected:
  WebShellTest() { foundation::LaunchSettings::current().wwwDir = www_.path(); }

  void writeConfig(const std::string& text) { std::ofstream(www_.path() / "config.json") << text; }
  testing_support::RecordingBridge& sent() { return bridge_.bridge(); }
  std::vector<nlohmann::json> errors() { return sent().ofType("error"); }

  testing_support::ManualClockScope clock_;
  testing_support::TempDir www_;
  foundation::LogCapture log_;

 private:
  testing_support::RecordingBridgeScope bridge_;
};

}  // namespace webshell_testing
