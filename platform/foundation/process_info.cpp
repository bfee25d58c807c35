/*
 * Keeps one process-wide ProcessInfo for the main thread. Environment lookups check test overrides
 * before the real environment. Up-time comes from the main run loop's clock. A failure exit
 * records its code and asks that loop to stop, and termination handlers wait in a list until
 * runTerminationHandlers drains it.
 */
#include "foundation/process_info.h"

#include <cstdlib>
#include <utility>

#include "foundation/run_loop.h"

namespace foundation {

ProcessInfo& ProcessInfo::processInfo() {
  static ProcessInfo info;
  return info;
}

std::optional<std::string> ProcessInfo::environment(const std::string& name) const {
  // An override holding nullopt answers nullopt even when the variable is set, so a test can hide
  // a real variable.
  if (auto it = overrides_.find(name); it != overrides_.end()) return it->second;
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  return std::nullopt;
}

void ProcessInfo::overrideEnvironment(const std::string& name, std::optional<std::string> value) {
  overrides_[name] = std::move(value);
}

void ProcessInfo::clearEnvironmentOverrides() {
  overrides_.clear();
}

double ProcessInfo::systemUptime() const {
  // Follows whatever clock the main loop holds, so a ManualClock installed by tests also sets the
  // up-time.
  return RunLoop::main().now();
}

void ProcessInfo::addTerminationHandler(std::function<void()> handler) {
  terminationHandlers_.push_back(std::move(handler));
}

void ProcessInfo::runTerminationHandlers() {
  // Taken one at a time so a handler may add another (it runs next) and nothing runs twice.
  while (!terminationHandlers_.empty()) {
    auto handler = std::move(terminationHandlers_.back());
    terminationHandlers_.pop_back();
    // An empty std::function is skipped rather than called.
    if (handler) handler();
  }
}

void ProcessInfo::terminateWithFailure(int code) {
  // stop() only requests a stop, so the task in hand finishes; the code stays stored for
  // exitCode().
  exitCode_ = code;
  RunLoop::main().stop();
}

}  // namespace foundation
