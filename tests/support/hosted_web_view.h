#pragma once
// A web-view controller hosted the way the app hosts its main view controller: the root of a
// window, with web content of its own (a configuration without plug-ins and an index page).
#include <fstream>
#include <memory>

#include "foundation/command_line.h"
#include "support/test_support.h"
#include "ui/geometry.h"
#include "ui/window.h"
#include "webshell/web_view_controller.h"

namespace testing_support {

class HostedWebView {
 public:
  HostedWebView() {
    std::ofstream(www_.path() / "config.json")
        << R"({"name":"WebShell","startPage":"index.html","plugins":[]})";
    std::ofstream(www_.path() / "index.html") << "<html></html>";
    foundation::LaunchSettings::current().wwwDir = www_.path();
  }
  HostedWebView(const HostedWebView&) = delete;
  HostedWebView& operator=(const HostedWebView&) = delete;

  // Makes the window over `frame` with a new controller as its root, and loads the controller's
  // view (which loads the configuration and the start page).
  void host(ui::Rect frame, bool makeKey) {
    window = std::make_shared<ui::Window>(frame);
    controller = std::make_shared<webshell::WebViewController>();
    window->setRootViewController(controller);
    if (makeKey) window->makeKeyAndVisible();
    controller->view();
  }

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<webshell::WebViewController> controller;

 private:
  TempDir www_;
};

}  // namespace testing_support
