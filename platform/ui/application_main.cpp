// The process's application main: launch settings, device, settings store, delegate, main loop.
#include <uv.h>

#include <csignal>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "foundation/directories.h"
#include "foundation/log.h"
#include "foundation/process_info.h"
#include "foundation/run_loop.h"
#include "foundation/user_defaults.h"
#include "ui/application.h"
#include "ui/photo_album.h"

namespace ui {

namespace {

// SIGINT and SIGTERM stop the main loop: the call in hand finishes and nothing more runs. The
// signals are taken by libuv on a small loop and thread of their own rather than on the main
// loop, because the main loop sees its own handles only between turns, and a stop must reach it
// between the tasks of a busy turn. After the first signal the default action comes back, so a
// second one ends the process at once.
class StopOnSignals {
 public:
  StopOnSignals() {
    if (uv_loop_init(&loop_) != 0) return;
    loop_.data = this;
    uv_async_init(&loop_, &quit_, [](uv_async_t* handle) {
      static_cast<StopOnSignals*>(handle->loop->data)->close();
    });
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      uv_signal_init(&loop_, &signals_[i]);
      uv_signal_start(&signals_[i], &StopOnSignals::onSignal, kSignals[i]);
    }
    thread_ = std::thread([this] { uv_run(&loop_, UV_RUN_DEFAULT); });
  }

  ~StopOnSignals() {
    if (!thread_.joinable()) return;
    uv_async_send(&quit_);
    thread_.join();
    uv_loop_close(&loop_);
  }

  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM};

  static void onSignal(uv_signal_t* handle, int) {
    foundation::RunLoop::main().stop();
    // Stopping the last handle of a signal gives it back its default action.
    static_cast<StopOnSignals*>(handle->loop->data)->closeSignals();
  }

  // The signal thread.
  void closeSignals() {
    for (auto& signal : signals_) {
      if (!uv_is_closing(reinterpret_cast<uv_handle_t*>(&signal)))
        uv_close(reinterpret_cast<uv_handle_t*>(&signal), nullptr);
    }
  }
  // The signal thread: ends its loop, and so the thread, once nothing is left open.
  void close() {
    closeSignals();
    uv_close(reinterpret_cast<uv_handle_t*>(&quit_), nullptr);
  }

  uv_loop_t loop_{};
  uv_async_t quit_{};
  uv_signal_t signals_[std::size(kSignals)]{};
  std::thread thread_;
};

// A data folder that cannot be used is said once, here, with what to do; the run then keeps its
// files in a private temporary folder, so that the parts of the app that keep files there work
// and need not each warn about it.
std::filesystem::path usableDataDirectory(const std::filesystem::path& wanted) {
  const auto whyNot = foundation::makeWritableDirectory(wanted);
  if (whyNot.empty()) return wanted;
  const auto fallback = foundation::makePrivateTemporaryDirectory("quilvorenta-");
  if (!fallback) return wanted;  // each part then says what it cannot keep
  foundation::log("quilvorenta: the data folder cannot be used (" + whyNot +
                  "); this run keeps its settings and " + "pictures in " + fallback->string() +
                  " only: choose another folder with --data-dir DIR, " +
                  "or make that one writable");
  foundation::LaunchSettings::current().dataDir = *fallback;
  return *fallback;
}

}  // namespace

int applicationMain(int argc, char** argv, const std::optional<std::string>& /*principalClassName*/,
                    const std::string& delegateClassName) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  foundation::ParseResult parsed = foundation::parseCommandLine(args);
  if (parsed.help) {
    std::cout << foundation::commandLineUsage() << std::flush;
    return 0;
  }
  if (!parsed.settings) {
    std::cerr << parsed.error << '\n';
    return 2;
  }
  foundation::LaunchSettings::current() = *parsed.settings;
  const foundation::LaunchSettings& settings = foundation::LaunchSettings::current();

  configureDevice(settings);
  foundation::UserDefaults::setDataDirectory(usableDataDirectory(
      settings.dataDir.empty() ? foundation::UserDefaults::defaultDataDirectory()
                               : settings.dataDir));
  // Opened now, so that a settings file or data folder that cannot be used is reported at start.
  foundation::UserDefaults::standard();
  // What saves killed half way left in the album goes, off the main loop.
  removeAbandonedSavedPhotosAlbumFiles();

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
  finishSavedPhotosAlbumWrites();  // before the bridges close: a save in hand is still answered
  foundation::ProcessInfo::processInfo().runTerminationHandlers();
  return foundation::ProcessInfo::processInfo().exitCode();
}

}  // namespace ui
