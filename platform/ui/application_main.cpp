// The process's application main: launch settings, device, settings store, delegate, main loop.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "foundation/process_info.h"
#include "foundation/run_loop.h"
#include "foundation/user_defaults.h"
#include "ui/application.h"

namespace ui {

namespace {

// SIGINT and SIGTERM stop the main loop. The handler only writes a byte into a pipe (all a
// signal handler may safely do); a small thread reads it and stops the loop through its
// thread-safe door.
class StopOnSignals {
 public:
  StopOnSignals() {
    if (pipe2(fds_, O_CLOEXEC) != 0) {
      fds_[0] = fds_[1] = -1;
      return;
    }
    writeEnd_ = fds_[1];
    reader_ = std::thread([fd = fds_[0]] {
      char byte = 0;
      for (;;) {
        const ssize_t n = read(fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == kQuit) return;
        foundation::RunLoop::main().stop();
      }
    });
    struct sigaction action {};
    action.sa_handler = &StopOnSignals::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }

  ~StopOnSignals() {
    if (fds_[1] < 0) return;
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    writeEnd_ = -1;
    const char quit = kQuit;
    while (write(fds_[1], &quit, 1) < 0 && errno == EINTR) {
    }
    reader_.join();
    close(fds_[0]);
    close(fds_[1]);
  }

  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  static constexpr char kStop = 's';
  static constexpr char kQuit = 'q';

  static void onSignal(int) {
    const int savedErrno = errno;
    const int fd = writeEnd_;
    if (fd >= 0) {
      const char stop = kStop;
      [[maybe_unused]] ssize_t ignored = write(fd, &stop, 1);
    }
    errno = savedErrno;
  }

  static inline volatile sig_atomic_t writeEnd_ = -1;
  int fds_[2] = {-1, -1};
  std::thread reader_;
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

}  // namespace

int applicationMain(int argc, char** argv, const std::optional<std::string>& /*principalClassName*/,
                    const std::string& delegateClassName) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  foundation::ParseResult parsed = foundation::parseCommandLine(args);
  if (parsed.help) {
    std::cerr << foundation::commandLineUsage();
    return 0;
  }
  if (!parsed.settings) {
    std::cerr << parsed.error << '\n';
    return 2;
  }
  foundation::LaunchSettings::current() = *parsed.settings;
  const foundation::LaunchSettings& settings = foundation::LaunchSettings::current();

  configureDevice(settings);
  foundation::UserDefaults::setDataDirectory(
      settings.dataDir.empty() ? foundation::UserDefaults::defaultDataDirectory() : settings.dataDir);
  // Opened now, so that a settings file or data folder that cannot be used is reported at start.
  foundation::UserDefaults::standard();

  std::shared_ptr<ApplicationDelegate> delegate = makeDelegate(delegateClassName);
  if (!delegate) {
    std::cerr << "No application delegate class named \"" << delegateClassName << "\"\n";
    return 1;
  }

  StopOnSignals stopOnSignals;
  Application& application = Application::shared();
  application.setDelegate(delegate);
  delegate->didFinishLaunching(application, nlohmann::json::object());
  foundation::RunLoop::main().run();
  foundation::ProcessInfo::processInfo().runTerminationHandlers();
  return foundation::ProcessInfo::processInfo().exitCode();
}

}  // namespace ui
