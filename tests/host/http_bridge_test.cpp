// The http transport as the app uses it: a Bridge made from the launch settings, whose messages
// decide where "/" leads and what the marker picture is, and whose page messages reach the router
// on the main thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "foundation/command_line.h"
#include "foundation/log.h"
#include "foundation/run_loop.h"
#include "raw_http_client.h"
#include "support/test_support.h"
#include "ui/application.h"
#include "ui/image.h"
#include "ui/image_view.h"
#include "ui/window.h"
#include "webshell/bridge.h"
#include "webshell/host/http_bridge.h"
#include "webshell/host/http_server.h"

namespace {

namespace fs = std::filesystem;
using foundation::RunLoop;

// Runs the main loop (real clock) until one turn has run something, e.g. a message the server
// posted; gives up after ten seconds.
void runUntilSomethingRan() {
  auto& loop = RunLoop::main();
  loop.reset();
  loop.addTurnObserver([&loop] { loop.stop(); });
  loop.runUntil(loop.now() + 10);
  loop.reset();
}

class HttpBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = foundation::LaunchSettings::current();
    fs::create_directories(temp_.path() / "www");
    std::ofstream(temp_.path() / "www" / "index.html") << "<p>home</p>";
    foundation::LaunchSettings::current().wwwDir = temp_.path() / "www";
    foundation::LaunchSettings::current().port = 0;

    foundation::LogCapture log;
    bridge_ = webshell::host::makeHttpBridge();
    bridge_->start();
    std::smatch address;
    for (const auto& line : log.lines()) {
      static const std::regex kStartup(R"(^quilvorenta: open http://127\.0\.0\.1:(\d+)/ in a browser$)");
      if (std::regex_match(line, address, kStartup)) port_ = std::stoi(address[1]);
    }
    ASSERT_GT(port_, 0) << "no startup line naming the address";
    webshell::setBridge(bridge_);
  }

  void TearDown() override {
    bridge_->stop();
    webshell::setBridge(nullptr);
    webshell::BridgeRouter::shared().removeHandler("probe");
    ui::Application::shared().reset();
    RunLoop::main().reset();
    foundation::LaunchSettings::current() = saved_;
  }

  std::optional<http_test::Response> get(const std::string& path) {
    return http_test::fetch(port_, path, {{"Host", "127.0.0.1:" + std::to_string(port_)}});
  }

  foundation::LaunchSettings saved_;
  testing_support::TempDir temp_;
  std::shared_ptr<webshell::Bridge> bridge_;
  int port_ = 0;
};

TEST_F(HttpBridgeTest, RootLeadsToThePageTheWebViewLoadedLast) {
  EXPECT_EQ(get("/")->status, 503);  // nothing loaded yet

  struct Case {
    std::string page, location;
  } cases[] = {
      {"indexPhone.html", "/indexPhone.html"},
      {"index.html", "/index.html"},
      {"sub/page.html?x=1", "/sub/page.html?x=1"},
      {"//attacker.example/x", "/attacker.example/x"},  // never another server
      {"a b\r\nSet-Cookie: x=1", "/a%20b%0D%0ASet-Cookie:%20x=1"},
  };
  for (const auto& c : cases) {
    bridge_->send({{"type", "load"}, {"page", c.page}});
    auto response = get("/");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 302) << c.page;
    EXPECT_EQ(response->header("Location"), c.location);
    EXPECT_TRUE(response->header("Set-Cookie").empty());
  }
}

TEST_F(HttpBridgeTest, PageMessagesReachTheRouterOnTheMainThread) {
  std::vector<nlohmann::json> received;
  std::thread::id handledOn;
  webshell::BridgeRouter::shared().setHandler("probe", [&](const nlohmann::json& message) {
    received.push_back(message);
    handledOn = std::this_thread::get_id();
  });

  auto page = get("/index.html");
  const std::string cookie = page->header("Set-Cookie").substr(0, page->header("Set-Cookie").find(';'));
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  http_test::RawConnection socket(port_);
  socket.sendAll(http_test::upgradeRequest(webshell::host::kBridgeSocketPath,
                                           {{"Host", own}, {"Origin", "http://" + own}, {"Cookie", cookie}}));
  ASSERT_EQ(socket.readResponse()->status, 101);
  socket.sendText(R"({"type":"probe","value":42})");

  runUntilSomethingRan();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["value"], 42);
  EXPECT_EQ(handledOn, std::this_thread::get_id());

  // What the router answers goes back through the same socket.
  socket.sendText("not json");
  runUntilSomethingRan();
  auto error = socket.readText();
  ASSERT_TRUE(error);
  EXPECT_EQ(nlohmann::json::parse(*error)["type"], "error");
}

TEST_F(HttpBridgeTest, ServesTheMarkerPictureOnceAMarkerIsOnScreen) {
  EXPECT_EQ(get(webshell::host::kMarkerImagePath)->status, 404);

  std::vector<uint8_t> pixels(4 * 4 * 4, 0xff);
  auto image = std::make_shared<ui::Image>(4, 4, 2.0, pixels, 16);
  auto overlay = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {390, 844}});
  overlay->setWindowLevel(ui::kWindowLevelStatusBar + 1);
  overlay->addSubview(std::make_shared<ui::ImageView>(image));
  overlay->setHidden(false);
  bridge_->send({{"type", "scene"},
                 {"markers", {{{"tag", 1}, {"x", 10}, {"y", 10}, {"width", 2}, {"height", 2}, {"alpha", 0.5}}}},
                 {"banner", nullptr},
                 {"presented", nullptr}});

  auto response = get(webshell::host::kMarkerImagePath);
  ASSERT_EQ(response->status, 200);
  EXPECT_EQ(response->header("Content-Type"), "image/png");
  auto png = image->pngData();
  ASSERT_TRUE(png);
  EXPECT_EQ(response->body, std::string(png->begin(), png->end()));
}

}  // namespace
