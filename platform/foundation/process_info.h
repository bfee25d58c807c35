#pragma once
// Process information: the environment and the system up-time.
// Main thread only.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace foundation {

class ProcessInfo {
 public:
  static ProcessInfo& processInfo();

  // The process environment. Tests may override single variables (nullopt: unset).
  std::optional<std::string> environment(const std::string& name) const;
  void overrideEnvironment(const std::string& name, std::optional<std::string> value);
  void clearEnvironmentOverrides();

  // Seconds since the system started, on the main run loop's clock.
  double systemUptime() const;

  // Run, newest first, when the application's main loop has ended (clean shutdown of threads).
  void addTerminationHandler(std::function<void()> handler);
  void runTerminationHandlers();

  // Ends the application with a failure: the main loop stops and the process exits with `code`.
  // For faults that leave the app of no use (its page server cannot listen, say).
  void terminateWithFailure(int code);
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_ = 0;
  std::map<std::string, std::optional<std::string>> overrides_;
  std::vector<std::function<void()>> terminationHandlers_;
};

}  // namespace foundation
