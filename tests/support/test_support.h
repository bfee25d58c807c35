#pragma once
// Helpers shared by the tests: a temporary folder, the manual clock on the main run loop, and a
// bridge that records what the native side sends to the page.
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "foundation/run_loop.h"
#include "webshell/bridge.h"

namespace testing_support {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// How many times slower than a plain build the tests run here: QV_TEST_SLOWDOWN, set by the
// sanitizer test presets (1 when unset). The few bounds on real time (a process that must end
// promptly, a page load that must not wait for held connections) are multiplied by it.
int slowdown();

// A file's bytes as they are; empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);
// Replaces a file with exactly `bytes`, making its folder first when it has none.
void writeFile(const std::filesystem::path& file, const std::string& bytes);

// Puts a ManualClock on RunLoop::main() for the scope and drains the loop's queues; restores a
// real clock afterwards. Step time with clock().advance() or RunLoop::main().runFor().
class ManualClockScope {
 public:
  explicit ManualClockScope(double start = 1000.0);
  ~ManualClockScope();
  foundation::ManualClock& clock() { return *clock_; }

 private:
  std::shared_ptr<foundation::ManualClock> clock_;
};

// A page call as the page sends it:
// {"type":"exec","service":..,"action":..,"args":..,"callbackId":..}.
nlohmann::json execMessage(const std::string& service, const std::string& action,
                           const nlohmann::json& args, const std::string& callbackId);
// The result message the native side answers a call with (status 1 ok, 9 error).
nlohmann::json resultMessage(const std::string& callbackId, int status,
                             const nlohmann::json& message);

// Records every message sent to the page. Install with webshell::setBridge.
class RecordingBridge : public webshell::Bridge {
 public:
  void start() override {}
  void send(const nlohmann::json& message) override { messages.push_back(message); }
  void stop() override {}

  // Messages of one type ("result", "event", "scene", "load", "error"), in order.
  std::vector<nlohmann::json> ofType(const std::string& type) const;
  // The last result for a callback id, or null.
  nlohmann::json resultFor(const std::string& callbackId) const;

  std::vector<nlohmann::json> messages;
};

// Installs a RecordingBridge for the scope (and removes it afterwards).
class RecordingBridgeScope {
 public:
  RecordingBridgeScope();
  ~RecordingBridgeScope();
  RecordingBridge& bridge() { return *bridge_; }

 private:
  std::shared_ptr<RecordingBridge> bridge_;
};

}  // namespace testing_support
