#pragma once
// The application object, its delegate, its windows and the application main.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/command_line.h"

namespace ui {

class Application;
class Event;
class Window;

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  // Called once, when launching has finished.
  virtual bool didFinishLaunching(Application& application, const nlohmann::json& options) = 0;
  // The application's main window.
  virtual std::shared_ptr<Window> window() = 0;
};

class Application {
 public:
  static Application& shared();

  ApplicationDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Windows that are shown, in the order they were first shown (weakly held).
  std::vector<std::shared_ptr<Window>> windows() const;
  // The application's window list: every window ever shown that still lives, hidden ones
  // included, in first-shown order.
  std::vector<std::shared_ptr<Window>> allWindows() const;
  std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }

  // Sends an event to the key window.
  void sendEvent(const Event& event);

  // Called by Window.
  void windowDidShow(const std::shared_ptr<Window>& window);
  void windowDidHide(const Window& window);
  void makeKey(const std::shared_ptr<Window>& window);

  // Tests: forget delegate and windows.
  void reset();

 private:
  std::shared_ptr<ApplicationDelegate> delegate_;
  std::vector<std::weak_ptr<Window>> windows_;
  std::weak_ptr<Window> keyWindow_;
};

// Delegate classes by name (the platform's class lookup).
using DelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;
void registerDelegateClass(const std::string& name, DelegateFactory factory);
std::shared_ptr<ApplicationDelegate> makeDelegate(const std::string& name);

// Applies the device part of the launch settings: main screen, scale, interface style, idiom,
// system version, safe area. applicationMain calls it; tests call it with their own settings.
void configureDevice(const foundation::LaunchSettings& settings);

// The application main: parses the command line (one clear error line and exit code 2 on bad
// input), sets up the simulated device and the settings store's directory, makes the application
// object and the delegate named `delegateClassName`, calls its didFinishLaunching, runs the main
// run loop until it is stopped (SIGINT, SIGTERM or a backend's end of input), runs the process's
// termination handlers and answers the exit code.
int applicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                    const std::string& delegateClassName);

}  // namespace ui
