#pragma once
// Runs the built `quilvorenta` app as a child process for tests that drive the real program:
// writes lines to its standard input and reads its standard output (one JSON message a line) and
// standard error (log lines), always with a timeout (poll(), never sleep).
//
// The arguments are passed exactly as given: a test that talks over the bridge passes
// "--bridge", "stdio" itself, and every test passes its own "--data-dir" (a TempDir) so that it
// never touches the user's settings.
#include <sys/types.h>

#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class AppProcess {
 public:
  // Starts the app with `args` (argv[1..]); `extraEnv` adds to or replaces the test's environment.
  explicit AppProcess(std::vector<std::string> args,
                      std::map<std::string, std::string> extraEnv = {});
  // A child still running is killed (SIGKILL) and reaped.
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Writes one line to the app's standard input: a JSON string is written as its raw text (so
  // writeLine("not json") sends exactly that), any other value as compact JSON. False when the
  // app no longer reads its input.
  bool writeLine(const nlohmann::json& messageOrText);
  void closeStdin();

  // The next line of standard output as it is; nullopt on timeout or end of output.
  std::optional<std::string> readLine(double timeoutSeconds);
  // The next line of standard output, parsed; nullopt on timeout or end of output. A line that is
  // not JSON fails the test (nothing but messages may go to standard output).
  std::optional<nlohmann::json> readMessage(double timeoutSeconds);
  // Reads messages until one satisfies `predicate` (the others are dropped).
  std::optional<nlohmann::json> waitForMessage(
      const std::function<bool(const nlohmann::json&)>& predicate, double timeoutSeconds);
  // Sends one page call and waits for its result message (the messages before it are dropped);
  // nullopt when the app does not read it or does not answer within the timeout.
  std::optional<nlohmann::json> call(const std::string& service, const std::string& action,
                                     const nlohmann::json& args, const std::string& callbackId,
                                     double timeoutSeconds);

  // Waits for the app to end and answers its exit code (128 + the signal when a signal ended it),
  // or -1 when it is still running after the timeout.
  int wait(double timeoutSeconds);
  void kill(int signal);

  // Standard-error lines collected so far (reads what is already available first).
  std::vector<std::string> stderrLines();
  // Whether any standard-error line so far, or arriving before the timeout, contains `substring`.
  bool waitForStderr(const std::string& substring, double timeoutSeconds);

 private:
  // Reads from the child's pipes until `done` answers true, everything has ended, or time is up.
  bool pumpUntil(const std::function<bool()>& done, double timeoutSeconds);
  void readAvailable(int& fd, std::string& partial, const std::function<void(std::string)>& onLine);
  void reap(bool block);

  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1, pidfd_ = -1;
  std::optional<int> exitCode_;
  std::string stdoutPartial_, stderrPartial_;
  std::deque<std::string> stdoutLines_;
  std::vector<std::string> stderrLines_;
};

}  // namespace testing_support
