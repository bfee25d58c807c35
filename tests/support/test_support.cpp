/*
 * Implements the shared test helpers. TempDir names a folder from the process id and a random
 * number and retries until a new folder is made; its destructor removes the whole tree and ignores
 * errors. ManualClockScope and RecordingBridgeScope each swap a singleton (the main run loop's
 * clock, the webshell bridge) in their constructor and put a default back in their destructor. The
 * message builders and RecordingBridge's queries work on nlohmann JSON objects.
 */
#include "test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace testing_support {

TempDir::TempDir() {
  std::random_device random;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("qv-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    // create_directory returns false when the path already exists, so a name collision simply
    // draws another random number.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

int slowdown() {
  const char* given = std::getenv("QV_TEST_SLOWDOWN");
  // atoi gives 0 for text that is not a number, and zero or negative falls back to 1: "abc" and
  // "-2" both give 1, "3" gives 3.
  const int factor = given ? std::atoi(given) : 1;
  return factor > 0 ? factor : 1;
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened leaves the stream failed, so the iterator range is empty and an
  // empty string comes back.
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

ManualClockScope::ManualClockScope(double start)
    : clock_(std::make_shared<foundation::ManualClock>(start)) {
  // The loop is reset before the clock is swapped, so nothing queued under the previous clock runs
  // against the manual one.
  foundation::RunLoop::main().reset();
  foundation::RunLoop::main().setClock(clock_);
}

ManualClockScope::~ManualClockScope() {
  foundation::RunLoop::main().reset();
  foundation::RunLoop::main().setClock(std::make_shared<foundation::RealClock>());
}

nlohmann::json execMessage(const std::string& service, const std::string& action,
                           const nlohmann::json& args, const std::string& callbackId) {
  return {{"type", "exec"},
          {"service", service},
          {"action", action},
          {"args", args},
          {"callbackId", callbackId}};
}

nlohmann::json resultMessage(const std::string& callbackId, int status,
                             const nlohmann::json& message) {
  return {{"type", "result"},
          {"callbackId", callbackId},
          {"status", status},
          {"message", message},
          {"keepCallback", false}};
}

std::vector<nlohmann::json> RecordingBridge::ofType(const std::string& type) const {
  std::vector<nlohmann::json> found;
  for (const auto& message : messages) {
    // value() needs an object, hence the is_object check; a message without a "type" key reads as
    // "" and never matches a real type.
    if (message.is_object() && message.value("type", "") == type) found.push_back(message);
  }
  return found;
}

nlohmann::json RecordingBridge::resultFor(const std::string& callbackId) const {
  // A default json is null, which is what comes back when no result matches; each later match
  // overwrites, so the last one wins.
  nlohmann::json last;
  for (const auto& message : ofType("result")) {
    if (message.value("callbackId", "") == callbackId) last = message;
  }
  return last;
}

RecordingBridgeScope::RecordingBridgeScope() : bridge_(std::make_shared<RecordingBridge>()) {
  webshell::setBridge(bridge_);
}

RecordingBridgeScope::~RecordingBridgeScope() {
  webshell::setBridge(nullptr);
}

}  // namespace testing_support
