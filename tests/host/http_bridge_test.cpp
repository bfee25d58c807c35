// The http transport as the app uses it: a Bridge made from the launch settings, on the main run
// loop, whose messages decide where "/" leads and what the marker picture is, and whose page
// messages reach the router on the loop's thread. The loop runs on a thread of its own here, so
// that the test can talk to the server over blocking sockets; whatever touches the app runs on
// that thread through onLoop().
#include "webshell/host/http_bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <thread>

#include "foundation/command_line.h"
#include "foundation/json_depth.h"
#include "foundation/log.h"
#include "foundation/run_loop.h"
#include "raw_http_client.h"
#include "support/test_support.h"
#include "ui/application.h"
#include "ui/image.h"
#include "ui/image_view.h"
#include "ui/window.h"
#include "webshell/bridge.h"
#include "webshell/host/http_routes.h"
#include "webshell/wire_format.h"

namespace {

namespace fs = std::filesystem;
using foundation::RunLoop;

class HttpBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = foundation::LaunchSettings::current();
    fs::create_directories(temp_.path() / "www");
    std::ofstream(temp_.path() / "www" / "index.html") << "<p>home</p>";
    foundation::LaunchSettings::current().wwwDir = temp_.path() / "www";
    foundation::LaunchSettings::current().port = 0;
    foundation::LaunchSettings::current().dataDir = temp_.path() / "data";

    loopThread_ = std::thread([] { RunLoop::main().run(); });
    std::string startup;
    onLoop([&] {
      foundation::LogCapture log;
      bridge_ = webshell::host::makeHttpBridge();
      webshell::setBridge(bridge_);
      bridge_->start();
      for (const auto& line : log.lines()) {
        if (line.starts_with("quilvorenta: open ")) startup = line;
      }
    });
    std::smatch address;
    static const std::regex kStartup(
        R"(^quilvorenta: open http://(q-[0-9a-f]{16}\.localhost):(\d+)(/\?token=[0-9a-f]{32}) in a browser \(Ctrl-C stops the app\)$)");
    ASSERT_TRUE(std::regex_match(startup, address, kStartup)) << startup;
    host_ = address[1].str() + ":" + address[2].str();
    port_ = std::stoi(address[2]);
    auto firstVisit = get(address[3]);
    ASSERT_TRUE(firstVisit);
    session_ =
        firstVisit->header("Set-Cookie").substr(0, firstVisit->header("Set-Cookie").find(';'));
    ASSERT_FALSE(session_.empty());
  }

  void TearDown() override {
    onLoop([&] {
      bridge_->stop();
      webshell::setBridge(nullptr);
      webshell::BridgeRouter::shared().removeHandler("probe");
      webshell::BridgeRouter::shared().removeHandler("exec");
      ui::Application::shared().reset();
    });
    // The library lets go of its handles over a few turns of the loop.
    for (int turn = 0; turn < 8; ++turn) onLoop([] {});
    RunLoop::main().stop();
    loopThread_.join();
    RunLoop::main().reset();
    foundation::LaunchSettings::current() = saved_;
  }

  // Page calls are answered "ok" at once, as a plug-in would.
  void answerCalls() {
    onLoop([] {
      webshell::BridgeRouter::shared().setHandler("exec", [](const nlohmann::json& message) {
        webshell::bridge()->sendText(webshell::encodeResultMessage(
            message["callbackId"].get<std::string>(), 1, "ok", false));
      });
    });
  }

  // Runs `task` on the loop's thread and waits for it.
  void onLoop(std::function<void()> task) {
    std::promise<void> done;
    RunLoop::main().post([&] {
      task();
      done.set_value();
    });
    done.get_future().wait();
  }
  // Asks the loop's thread, turn after turn, until `done` holds (ten seconds at most).
  bool waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      bool holds = false;
      onLoop([&] { holds = done(); });
      if (holds) return true;
    }
    return false;
  }

  std::optional<http_test::Response> get(const std::string& path) {
    std::map<std::string, std::string> headers = {{"Host", host_}};
    if (!session_.empty()) headers["Cookie"] = session_;
    return http_test::fetch(port_, path, headers);
  }

  // A bridge socket as a page of this server opens it.
  std::unique_ptr<http_test::RawConnection> openSocket() {
    auto page = get("/index.html");
    const std::string cookie =
        page->header("Set-Cookie").substr(0, page->header("Set-Cookie").find(';'));
    auto socket = std::make_unique<http_test::RawConnection>(port_);
    socket->sendAll(http_test::upgradeRequest(
        webshell::host::kBridgeSocketPath,
        {{"Host", host_}, {"Origin", "http://" + host_}, {"Cookie", session_ + "; " + cookie}}));
    auto answer = socket->readResponse();
    EXPECT_TRUE(answer && answer->status == 101);
    return socket;
  }

  foundation::LaunchSettings saved_;
  testing_support::TempDir temp_;
  std::thread loopThread_;
  std::shared_ptr<webshell::Bridge> bridge_;
  std::string host_;
  int port_ = 0;
  std::string session_;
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
    onLoop([&] { bridge_->send({{"type", "load"}, {"page", c.page}}); });
    auto response = get("/");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 302) << c.page;
    EXPECT_EQ(response->header("Location"), c.location);
    EXPECT_TRUE(response->header("Set-Cookie").empty());
  }
}

TEST_F(HttpBridgeTest, PageMessagesAreHandledOnTheLoopsThreadWithNoHandOff) {
  std::vector<nlohmann::json> received;
  std::thread::id handledOn;
  onLoop([&] {
    webshell::BridgeRouter::shared().setHandler("probe", [&](const nlohmann::json& message) {
      received.push_back(message);
      handledOn = std::this_thread::get_id();
    });
  });
  auto socket = openSocket();
  socket->sendText(R"({"type":"probe","value":42})");
  ASSERT_TRUE(waitFor([&] { return !received.empty(); }));
  onLoop([&] {
    EXPECT_EQ(received[0]["value"], 42);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
  });
}

// Two pages use the same callback id, as two tabs of the same page do: each hears its own answer.
TEST_F(HttpBridgeTest, AnAnswerGoesToThePageThatAskedAndEventsToEvery) {
  answerCalls();
  auto first = openSocket();
  auto second = openSocket();
  const std::string call =
      R"({"type":"exec","service":"Nobody","action":"x","args":[],"callbackId":"Same1"})";
  first->sendText(call);
  second->sendText(call);
  for (auto* page : {first.get(), second.get()}) {
    auto answer = page->readText();
    ASSERT_TRUE(answer);
    const auto parsed = nlohmann::json::parse(*answer);
    EXPECT_EQ(parsed["type"], "result");
    EXPECT_EQ(parsed["callbackId"], "Same1");
  }
  onLoop([&] {
    bridge_->send({{"type", "event"}, {"name", "onAdLoaded"}, {"data", nlohmann::json::object()}});
  });
  for (auto* page : {first.get(), second.get()}) {
    auto event = page->readText();
    ASSERT_TRUE(event);
    EXPECT_EQ(nlohmann::json::parse(*event)["type"], "event");
  }
  // Neither page heard the other's answer.
  onLoop([&] {
    bridge_->send({{"type", "event"}, {"name", "last"}, {"data", nlohmann::json::object()}});
  });
  EXPECT_NE(first->readText()->find("\"last\""), std::string::npos);
}

// Whatever a page sends, the app answers it and the page's socket stays open.
TEST_F(HttpBridgeTest, AMessageThatCannotBeReadIsAnsweredToItsPageAndTheSocketStays) {
  std::vector<nlohmann::json> received;
  onLoop([&] {
    webshell::BridgeRouter::shared().setHandler(
        "probe", [&](const nlohmann::json& message) { received.push_back(message); });
  });
  auto socket = openSocket();
  auto bystander = openSocket();
  const std::string tooDeep = std::string(foundation::kMaxJsonNestingDepth + 8, '[') +
                              std::string(foundation::kMaxJsonNestingDepth + 8, ']');
  for (std::string unreadable : {std::string("not json"), std::string("[1e400]"), tooDeep}) {
    socket->sendText(unreadable);
    auto answer = socket->readText();
    ASSERT_TRUE(answer) << unreadable;
    EXPECT_EQ(nlohmann::json::parse(*answer)["type"], "error") << unreadable;
  }
  socket->sendText(R"({"type":"probe","value":1})");
  ASSERT_TRUE(waitFor([&] { return !received.empty(); }));
  onLoop([&] {
    bridge_->send({{"type", "event"}, {"name", "only"}, {"data", nlohmann::json::object()}});
  });
  EXPECT_NE(bystander->readText()->find("\"only\""), std::string::npos);  // no error reached it
}

// Nested to the parser's limit, a call is read and answered on the loop's own stack.
TEST_F(HttpBridgeTest, ACallNestedToTheLimitIsAnswered) {
  answerCalls();
  const int depth = foundation::kMaxJsonNestingDepth - 2;  // inside the call and its arguments
  const std::string nested =
      std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
  auto socket = openSocket();
  socket->sendText(R"({"type":"exec","service":"Nobody","action":"x","args":[)" + nested +
                   R"(],"callbackId":"deep"})");
  auto answer = socket->readText();
  ASSERT_TRUE(answer);
  const auto parsed = nlohmann::json::parse(*answer);
  EXPECT_EQ(parsed["callbackId"], "deep");
}

TEST_F(HttpBridgeTest, ServesTheMarkerPictureOnceAMarkerIsOnScreen) {
  EXPECT_EQ(get(std::string(webshell::host::kMarkerImagePath))->status, 404);

  std::vector<uint8_t> pixels(4 * 4 * 4, 0xff);
  auto image = std::make_shared<ui::Image>(4, 4, 2.0, pixels, 16);
  std::shared_ptr<ui::Window> overlay;
  onLoop([&] {
    overlay = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {390, 844}});
    overlay->setWindowLevel(ui::kWindowLevelStatusBar + 1);
    overlay->addSubview(std::make_shared<ui::ImageView>(image));
    overlay->setHidden(false);
    bridge_->send(
        {{"type", "scene"},
         {"markers",
          {{{"tag", 1}, {"x", 10}, {"y", 10}, {"width", 2}, {"height", 2}, {"alpha", 0.5}}}},
         {"banner", nullptr},
         {"presented", nullptr}});
  });

  auto response = get(std::string(webshell::host::kMarkerImagePath));
  ASSERT_EQ(response->status, 200);
  EXPECT_EQ(response->header("Content-Type"), "image/png");
  auto png = image->pngData();
  ASSERT_TRUE(png);
  EXPECT_EQ(response->body, std::string(png->begin(), png->end()));
}

TEST_F(HttpBridgeTest, TheAddressIsKeptForTheNextLaunch) {
  std::ifstream kept(temp_.path() / "data" / "browser-host-name");
  std::string name;
  std::getline(kept, name);
  EXPECT_EQ(name + ":" + std::to_string(port_), host_);
  EXPECT_EQ(fs::status(temp_.path() / "data" / "browser-host-name").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
