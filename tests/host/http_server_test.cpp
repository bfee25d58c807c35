// The embedded server as a browser (or a hostile page) meets it: who may ask, what it hands out,
// and the bridge socket in both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "raw_http_client.h"
#include "support/test_support.h"
#include "webshell/host/http_server.h"

namespace {

namespace fs = std::filesystem;
using http_test::RawConnection;
using webshell::host::HttpServer;
using webshell::host::HttpServerOptions;

constexpr size_t kLimit = 32u << 20;

using testing_support::writeFile;

// What the server hands to the native side, collected across its threads.
// It handles a message at once unless told to hold messages (as a busy main loop would); then it
// notes how many bytes it held at most.
class Inbox {
 public:
  void add(std::string message, std::shared_ptr<void> handled) {
    {
      std::lock_guard lock(mutex_);
      if (holding_) {
        heldBytes_ += message.size();
        mostHeldBytes_ = std::max(mostHeldBytes_, heldBytes_);
        held_.push_back({message.size(), std::move(handled)});
      }
      messages_.push_back(std::move(message));
    }
    arrived_.notify_all();
  }
  void hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  // Handles the oldest message held.
  void handleOne() {
    std::shared_ptr<void> credit;
    std::lock_guard lock(mutex_);
    if (held_.empty()) return;
    heldBytes_ -= held_.front().first;
    credit = std::move(held_.front().second);  // let go once the lock is released
    held_.pop_front();
  }
  size_t mostHeldBytes() {
    std::lock_guard lock(mutex_);
    return mostHeldBytes_;
  }
  bool waitForCount(size_t count, double seconds = 10) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return messages_.size() >= count; });
  }
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> messages_;
  bool holding_ = false;
  std::deque<std::pair<size_t, std::shared_ptr<void>>> held_;
  size_t heldBytes_ = 0, mostHeldBytes_ = 0;
};

// The server's log lines, from any thread.
class LogLines {
 public:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    www_ = temp_.path() / "www";
    outside_ = temp_.path() / "outside";
    writeFile(www_ / "index.html", "<!doctype html><p>home</p>");
    writeFile(www_ / "style.css", "p{}");
    writeFile(www_ / "js" / "app.js", "let a = 1;");
    writeFile(www_ / "img" / "pic.png", "\x89PNG");
    writeFile(www_ / "config.json", "{}");
    writeFile(outside_ / "secret.txt", "TOP-SECRET");
    writeFile(temp_.path() / "page" / "bridge.js", "// bridge");
    fs::create_directory_symlink(outside_, www_ / "linkdir");
    fs::create_symlink(outside_ / "secret.txt", www_ / "link-out.txt");
    fs::create_symlink(www_ / "style.css", www_ / "link-in.css");

    startServer([](HttpServerOptions&) {});
  }

  // (Re)starts the server with the usual options, changed by `adjust`, and opens the printed
  // address as the browser would.
  void startServer(const std::function<void(HttpServerOptions&)>& adjust) {
    server_.reset();
    HttpServerOptions options;
    options.webRoot = www_;
    options.scriptFile = temp_.path() / "page" / "bridge.js";
    options.port = 0;
    options.maxMessageBytes = kLimit;
    adjust(options);
    server_ = std::make_unique<HttpServer>(options, sink_, [this](std::string line) { log_.add(std::move(line)); });
    std::string error;
    ASSERT_TRUE(server_->start(&error)) << error;
    port_ = server_->port();
    ASSERT_GT(port_, 0);
    const std::string address = server_->startAddress();
    firstVisit_ = http_test::fetch(port_, address.substr(address.find('/', 7)), {{"Host", own()}});
    ASSERT_TRUE(firstVisit_);
    session_ = cookieOf(*firstVisit_);
  }

  static std::string cookieOf(const http_test::Response& response) {
    const std::string setCookie = response.header("Set-Cookie");
    return setCookie.substr(0, setCookie.find(';'));
  }

  std::string own() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string ownOrigin() const { return "http://" + own(); }

  std::optional<http_test::Response> get(const std::string& path, std::string method = "GET") {
    return http_test::fetch(port_, path, {{"Host", own()}, {"Cookie", session_}}, method);
  }

  // The cookies a served page carries back ("name=value; name=value").
  std::string pageCookie() {
    auto page = get("/index.html");
    if (!page) return {};
    return session_ + "; " + cookieOf(*page);
  }

  std::unique_ptr<RawConnection> openSocket() {
    auto socket = std::make_unique<RawConnection>(port_);
    socket->sendAll(http_test::upgradeRequest(
        webshell::host::kBridgeSocketPath, {{"Host", own()}, {"Origin", ownOrigin()}, {"Cookie", pageCookie()}}));
    auto answer = socket->readResponse();
    EXPECT_TRUE(answer && answer->status == 101);
    return socket;
  }

  testing_support::TempDir temp_;
  fs::path www_, outside_;
  Inbox inbox_;
  LogLines log_;
  HttpServer::MessageSink sink_ = [this](std::string message, std::shared_ptr<void> handled) {
    inbox_.add(std::move(message), std::move(handled));
  };
  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
  std::optional<http_test::Response> firstVisit_;
  std::string session_;  // "name=value" of the browser session
};

TEST_F(HttpServerTest, AnswersOnlyRequestsThatNameThisServer) {
  const std::string port = std::to_string(port_);
  const std::string otherPort = std::to_string(port_ == 65535 ? 1 : port_ + 1);
  struct Case {
    std::map<std::string, std::string> headers;
    int status;
  } cases[] = {
      {{{"Host", "127.0.0.1:" + port}}, 200},
      {{{"Host", "localhost:" + port}}, 200},
      {{{"Host", "LocalHost:" + port}}, 200},
      {{{"Host", "attacker.example:" + port}}, 421},
      {{{"Host", "127.0.0.1.attacker.example:" + port}}, 421},
      {{{"Host", "127.0.0.1:" + otherPort}}, 421},
      {{{"Host", "127.0.0.1"}}, 421},
      {{}, 421},
  };
  for (auto c : cases) {
    c.headers["Cookie"] = session_;
    auto response = http_test::fetch(port_, "/index.html", c.headers);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status) << (c.headers.size() == 1 ? "(no Host)" : c.headers["Host"]);
    if (c.status != 200) {
      EXPECT_EQ(response->body.find("home"), std::string::npos);
    }
  }
}

TEST_F(HttpServerTest, ServesFilesReadOnlyWithTheirContentType) {
  struct Case {
    std::string path, method;
    int status;
    std::string contentType;
  } cases[] = {
      {"/index.html", "GET", 200, "text/html; charset=utf-8"},
      {"/style.css", "GET", 200, "text/css; charset=utf-8"},
      {"/js/app.js", "GET", 200, "application/javascript; charset=utf-8"},
      {"/img/pic.png", "GET", 200, "image/png"},
      {"/config.json", "GET", 200, "application/json; charset=utf-8"},
      {"/link-in.css", "GET", 200, "text/css; charset=utf-8"},  // a link that stays inside is fine
      {webshell::host::kBridgeScriptPath, "GET", 200, "application/javascript; charset=utf-8"},
      {"/index.html", "HEAD", 200, "text/html; charset=utf-8"},
      {"/js", "GET", 404, ""},  // folders are never listed
      {"/js/", "GET", 404, ""},
      {"/missing.html", "GET", 404, ""},
      {"/quilvorenta/other", "GET", 404, ""},
      {"/index.html", "POST", 405, ""},
      {"/index.html", "PUT", 405, ""},
  };
  for (const auto& c : cases) {
    auto response = get(c.path, c.method);
    ASSERT_TRUE(response) << c.method << " " << c.path;
    EXPECT_EQ(response->status, c.status) << c.method << " " << c.path;
    if (c.status != 200) continue;
    EXPECT_EQ(response->header("Content-Type"), c.contentType) << c.path;
    EXPECT_EQ(response->header("X-Content-Type-Options"), "nosniff");
    if (c.method == "HEAD") {
      EXPECT_TRUE(response->body.empty());
    }
  }
  auto listing = get("/js/");
  EXPECT_EQ(listing->body.find("app.js"), std::string::npos);
}

TEST_F(HttpServerTest, OnlyPagesCarryTheBridgeKeyAndNoScriptCanReadIt) {
  auto page = get("/index.html");
  const std::string cookie = page->header("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  const auto value = cookie.substr(cookie.find('=') + 1, cookie.find(';') - cookie.find('=') - 1);
  EXPECT_EQ(value.size(), 32u);  // 128 random bits in hex
  EXPECT_NE(page->header("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);

  EXPECT_TRUE(get("/style.css")->header("Set-Cookie").empty());
  EXPECT_TRUE(get(webshell::host::kBridgeScriptPath)->header("Set-Cookie").empty());
}

TEST_F(HttpServerTest, RefusesEveryPathOutsideTheWebContent) {
  for (std::string path : {"/../outside/secret.txt", "/%2e%2e/outside/secret.txt", "/%2E%2E%2Foutside%2Fsecret.txt",
                           "/js/..%2f..%2foutside/secret.txt", "/./../../../../etc/passwd", "//etc/passwd",
                           "/link-out.txt", "/linkdir/secret.txt", "/linkdir/", "/index.html%00.png"}) {
    auto response = get(path);
    ASSERT_TRUE(response) << path;
    EXPECT_TRUE(response->status == 403 || response->status == 404 || response->status == 400)
        << path << " answered " << response->status;
    EXPECT_EQ(response->body.find("TOP-SECRET"), std::string::npos) << path;
    EXPECT_EQ(response->body.find("root:"), std::string::npos) << path;
  }
  EXPECT_EQ(get("/link-out.txt")->status, 403);  // the real path is what counts
}

TEST_F(HttpServerTest, RefusesTheBridgeToAnyoneButItsOwnPages) {
  const std::string cookie = pageCookie();
  const std::string bridgeCookie = cookie.substr(cookie.find("; ") + 2);
  const std::string wrongCookie =
      session_ + "; " + bridgeCookie.substr(0, bridgeCookie.find('=') + 1) + std::string(32, '0');
  const std::string otherPort = "http://127.0.0.1:" + std::to_string(port_ == 65535 ? 1 : port_ + 1);
  struct Case {
    std::string what;
    std::map<std::string, std::string> headers;
  } refused[] = {
      {"no key", {{"Host", own()}, {"Origin", ownOrigin()}, {"Cookie", session_}}},
      {"no session", {{"Host", own()}, {"Origin", ownOrigin()}, {"Cookie", cookie.substr(cookie.find("; ") + 2)}}},
      {"wrong key", {{"Host", own()}, {"Origin", ownOrigin()}, {"Cookie", wrongCookie}}},
      {"foreign origin", {{"Host", own()}, {"Origin", "http://attacker.example"}, {"Cookie", cookie}}},
      {"other local server", {{"Host", own()}, {"Origin", otherPort}, {"Cookie", cookie}}},
      {"no origin", {{"Host", own()}, {"Cookie", cookie}}},
      {"foreign host", {{"Host", "attacker.example:" + std::to_string(port_)}, {"Origin", ownOrigin()}, {"Cookie", cookie}}},
  };
  for (const auto& c : refused) {
    RawConnection socket(port_);
    socket.sendAll(http_test::upgradeRequest(webshell::host::kBridgeSocketPath, c.headers));
    auto answer = socket.readResponse();
    ASSERT_TRUE(answer) << c.what;
    EXPECT_GE(answer->status, 400) << c.what;
    EXPECT_LT(answer->status, 500) << c.what;
    // A frame sent anyway is no bridge message.
    socket.sendText(R"({"type":"exec","refused":true})");
  }
  // A socket on another path is no bridge either.
  RawConnection elsewhere(port_);
  elsewhere.sendAll(http_test::upgradeRequest(
      "/index.html", {{"Host", own()}, {"Origin", ownOrigin()}, {"Cookie", cookie}}));
  EXPECT_EQ(elsewhere.readResponse()->status, 404);

  // The accepted page's message is the only one that ever arrives.
  auto page = openSocket();
  page->sendText(R"({"type":"exec","accepted":true})");
  ASSERT_TRUE(inbox_.waitForCount(1));
  EXPECT_EQ(inbox_.messages(), std::vector<std::string>{R"({"type":"exec","accepted":true})"});
}

TEST_F(HttpServerTest, CarriesWholeMessagesBothWays) {
  auto first = openSocket();
  auto second = openSocket();

  first->sendText(R"({"type":"touch","n":1})");
  // A message in fragments arrives as one.
  first->sendFrame(0x1, R"({"type":"exec",)", false);
  first->sendFrame(0x0, R"("args":["a",)", false);
  first->sendFrame(0x0, R"("b"]})", true);
  ASSERT_TRUE(inbox_.waitForCount(2));
  EXPECT_EQ(inbox_.messages(),
            (std::vector<std::string>{R"({"type":"touch","n":1})", R"({"type":"exec","args":["a","b"]})"}));

  server_->broadcast(R"({"type":"result","callbackId":"c1"})");
  EXPECT_EQ(first->readText(), R"({"type":"result","callbackId":"c1"})");
  EXPECT_EQ(second->readText(), R"({"type":"result","callbackId":"c1"})");
}

TEST_F(HttpServerTest, ANewPageHearsTheLastLoadAndSceneFirstAndAReloadWorks) {
  server_->broadcastScene(R"({"type":"scene","n":1})");
  server_->broadcastLoad("index.html", R"({"type":"load","page":"index.html"})");
  server_->broadcastScene(R"({"type":"scene","n":2})");

  auto page = openSocket();
  EXPECT_EQ(page->readText(), R"({"type":"load","page":"index.html"})");
  EXPECT_EQ(page->readText(), R"({"type":"scene","n":2})");

  // The page reloads: its old socket closes, the new one is greeted and carries on.
  page->sendFrame(0x8, std::string("\x03\xe8", 2));
  EXPECT_TRUE(page->waitForClose());
  page.reset();
  auto reloaded = openSocket();
  EXPECT_EQ(reloaded->readText(), R"({"type":"load","page":"index.html"})");
  EXPECT_EQ(reloaded->readText(), R"({"type":"scene","n":2})");
  server_->broadcast(R"({"type":"event","name":"x"})");
  EXPECT_EQ(reloaded->readText(), R"({"type":"event","name":"x"})");
  reloaded->sendText(R"({"type":"dismissAd"})");
  ASSERT_TRUE(inbox_.waitForCount(1));
}

TEST_F(HttpServerTest, AnOversizedMessageClosesOnlyThatSocket) {
  // Twenty megabytes of picture in base64 is well within the limit.
  const std::string picture = R"({"type":"exec","args":[")" + std::string(20'000'000 / 3 * 4, 'A') + R"("]})";
  struct Case {
    std::string what;
    std::vector<size_t> fragments;  // sizes; one entry is a single frame
  } cases[] = {
      {"one frame", {kLimit + 1}},
      {"fragments", {kLimit / 2, kLimit / 2, 1}},
  };
  auto bystander = openSocket();
  for (const auto& c : cases) {
    auto sender = openSocket();
    for (size_t i = 0; i < c.fragments.size(); ++i) {
      sender->sendFrame(i == 0 ? 0x1 : 0x0, std::string(c.fragments[i], 'x'), i + 1 == c.fragments.size());
    }
    auto closing = sender->readFrame(30);
    ASSERT_TRUE(closing) << c.what;
    EXPECT_EQ(closing->opcode, 0x8) << c.what;
    EXPECT_EQ(closing->closeCode(), 1009) << c.what;
  }
  EXPECT_TRUE(inbox_.messages().empty());

  // The server goes on: files, the other page, and a big but allowed message.
  EXPECT_EQ(get("/index.html")->status, 200);
  bystander->sendText(picture);
  ASSERT_TRUE(inbox_.waitForCount(1, 30));
  EXPECT_EQ(inbox_.messages().front().size(), picture.size());
  server_->broadcast(R"({"type":"event"})");
  EXPECT_EQ(bystander->readText(), R"({"type":"event"})");
}

TEST_F(HttpServerTest, StopsWithPagesConnected) {
  auto page = openSocket();
  server_->broadcast(R"({"type":"event"})");
  EXPECT_EQ(page->readText(), R"({"type":"event"})");
  // The page is told the app is going away, and answers as a browser does, while the server stops.
  std::thread stopping([this] { server_->stop(); });
  EXPECT_TRUE(page->waitForClose());
  stopping.join();
  EXPECT_FALSE(get("/index.html"));
  server_->stop();  // twice is harmless
}

}  // namespace

// ---- who gets in: the printed address

TEST_F(HttpServerTest, OnlyABrowserThatOpenedThePrintedAddressIsServed) {
  const std::string address = server_->startAddress();
  EXPECT_TRUE(std::regex_match(address, std::regex("http://127\\.0\\.0\\.1:" + std::to_string(port_) +
                                                   "/\\?token=[0-9a-f]{32}")))
      << address;
  // The first visit hands the session to that browser and leads on to the clean address.
  EXPECT_EQ(firstVisit_->status, 302);
  EXPECT_EQ(firstVisit_->header("Location"), "/");
  EXPECT_NE(firstVisit_->header("Set-Cookie").find("HttpOnly"), std::string::npos);
  EXPECT_NE(firstVisit_->header("Set-Cookie").find("SameSite=Strict"), std::string::npos);
  EXPECT_EQ(session_.size() - session_.find('=') - 1, 32u);

  const std::string tokenPath = address.substr(address.find('/', 7));
  const std::string wrongSession = session_.substr(0, session_.find('=') + 1) + std::string(32, '0');
  struct Case {
    std::string what, path, cookie;
    int status;
  } cases[] = {
      {"a page without the session", "/index.html", "", 403},
      {"the bridge script without it", webshell::host::kBridgeScriptPath, "", 403},
      {"a wrong session", "/index.html", wrongSession, 403},
      {"the token a second time", tokenPath, "", 403},
      {"the token again with the session", tokenPath, session_, 302},
      {"a page with the session", "/index.html", session_, 200},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> headers = {{"Host", own()}};
    if (!c.cookie.empty()) headers["Cookie"] = c.cookie;
    auto response = http_test::fetch(port_, c.path, headers);
    ASSERT_TRUE(response) << c.what;
    EXPECT_EQ(response->status, c.status) << c.what;
    if (c.status == 403) {
      EXPECT_EQ(std::count(response->body.begin(), response->body.end(), '\n'), 1) << c.what;  // one line
      EXPECT_EQ(response->body.find("home"), std::string::npos) << c.what;
      EXPECT_TRUE(response->header("Set-Cookie").empty()) << c.what;
    }
  }
  auto refused = http_test::fetch(port_, "/index.html", {{"Host", own()}});
  EXPECT_NE(refused->body.find("Open the address the app printed"), std::string::npos) << refused->body;
}

// ---- bridge handshakes the server refuses

TEST_F(HttpServerTest, ARefusedHandshakeGetsAFullStatusLine) {
  struct Case {
    std::string what, path;
    std::map<std::string, std::string> changed;
    int status;
  } cases[] = {
      {"another path", "/quilvorenta/other", {}, 404},
      {"no key", webshell::host::kBridgeSocketPath, {{"Sec-WebSocket-Key", ""}}, 400},
      {"an old version", webshell::host::kBridgeSocketPath, {{"Sec-WebSocket-Version", "8"}}, 426},
  };
  const std::string cookie = pageCookie();
  for (const auto& c : cases) {
    auto headers = c.changed;
    headers.insert({{"Host", own()}, {"Origin", ownOrigin()}, {"Cookie", cookie}});
    RawConnection socket(port_);
    socket.sendAll(http_test::upgradeRequest(c.path, headers));
    auto answer = socket.readResponse();
    ASSERT_TRUE(answer) << c.what << ": no HTTP response";
    EXPECT_EQ(answer->status, c.status) << c.what;
    EXPECT_FALSE(answer->body.empty()) << c.what;
  }
}

// ---- denial of service: a page can always load

TEST_F(HttpServerTest, IdleConnectionsDoNotHoldUpAPageLoad) {
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 32; ++i) idle.push_back(std::make_unique<RawConnection>(port_));
  RawConnection page(port_);
  page.sendAll(http_test::request("GET", "/index.html", {{"Host", own()}, {"Cookie", session_}}));
  auto answer = page.readResponse(false, 5);  // it used to wait 30 s for an idle connection to time out
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // A connection that sends no request is let go soon.
  EXPECT_TRUE(idle.front()->waitForClose(10));
}

TEST_F(HttpServerTest, BridgeSocketsBeyondTheLimitAreRefusedAndPagesStillLoad) {
  startServer([](HttpServerOptions& options) { options.maxPageSockets = 3; });
  std::vector<std::unique_ptr<RawConnection>> pages;
  for (int i = 0; i < 3; ++i) pages.push_back(openSocket());

  RawConnection oneMore(port_);
  oneMore.sendAll(http_test::upgradeRequest(webshell::host::kBridgeSocketPath,
                                            {{"Host", own()}, {"Origin", ownOrigin()}, {"Cookie", pageCookie()}}));
  auto refused = oneMore.readResponse();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_NE(refused->body.find("Too many pages"), std::string::npos);

  EXPECT_EQ(get("/index.html")->status, 200);
  server_->broadcast(R"({"type":"event"})");
  for (auto& page : pages) EXPECT_EQ(page->readText(), R"({"type":"event"})");
}

// ---- bounded memory, both ways

TEST_F(HttpServerTest, APageWaitsWhileItsMessagesAreNotYetHandled) {
  constexpr size_t kBound = 1u << 20;
  startServer([](HttpServerOptions& options) { options.maxInboundBytes = kBound; });
  inbox_.hold();
  auto page = openSocket();
  const std::string message(kBound / 4, 'm');
  constexpr size_t kCount = 12;
  for (size_t i = 0; i < kCount; ++i) page->sendText(message);
  // Each message handled makes room for one more, and never more than the bound waits.
  for (size_t arrived = 4; arrived <= kCount; ++arrived) {
    ASSERT_TRUE(inbox_.waitForCount(arrived)) << arrived;
    inbox_.handleOne();
  }
  EXPECT_LE(inbox_.mostHeldBytes(), kBound);
}

TEST_F(HttpServerTest, APageThatStopsReadingNeverHoldsUpTheSenderAndIsCutOff) {
  startServer([](HttpServerOptions& options) { options.maxQueuedBytes = 1u << 20; });
  auto stalled = openSocket();  // never reads
  const std::string message = R"({"type":"event","data":")" + std::string(64u << 10, 'd') + R"("})";
  auto sending = std::async(std::launch::async, [&] {
    for (int i = 0; i < 1024; ++i) server_->broadcast(message);  // 64 MiB, far beyond what sockets buffer
  });
  ASSERT_EQ(sending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(stalled->waitForClose(30));

  // The server goes on.
  auto next = openSocket();
  server_->broadcast(R"({"type":"event"})");
  EXPECT_EQ(next->readText(), R"({"type":"event"})");
}

// ---- nothing a page does ends the server

TEST_F(HttpServerTest, AFailureWhileHandingOnAMessageKeepsTheServerAndTheSocket) {
  sink_ = [this](std::string message, std::shared_ptr<void> handled) {
    if (message.front() == '!') throw std::out_of_range("number overflow");
    inbox_.add(std::move(message), std::move(handled));
  };
  startServer([](HttpServerOptions&) {});

  auto page = openSocket();
  page->sendText("!");
  page->sendText("after");
  ASSERT_TRUE(inbox_.waitForCount(1));
  EXPECT_EQ(inbox_.messages(), std::vector<std::string>{"after"});
}

// ---- files

TEST_F(HttpServerTest, ALargeFileArrivesWholeAndAStopCutsAStalledDownloadShort) {
  std::string big(3u << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  writeFile(www_ / "big.txt", big);
  auto whole = get("/big.txt");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->header("Content-Length"), std::to_string(big.size()));
  EXPECT_TRUE(whole->body == big);

  fs::resize_file(www_ / "big.txt", 1ull << 30);  // a gigabyte, mostly a hole
  RawConnection stalled(port_);
  stalled.sendAll(http_test::request("GET", "/big.txt", {{"Host", own()}, {"Cookie", session_}}));
  ASSERT_TRUE(stalled.waitForBytes(1));  // the download is under way; the client reads no more
  auto stopping = std::async(std::launch::async, [this] { server_->stop(); });
  EXPECT_EQ(stopping.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// ---- the browser session across launches

class HttpSessionTest : public HttpServerTest {
 protected:
  fs::path sessionsFile() const { return temp_.path() / "data" / "browser-session-key"; }
  // A new launch keeping its sessions in sessionsFile(); a new browser opens its printed address.
  void relaunch() {
    startServer([this](HttpServerOptions& options) { options.sessionKeyFile = sessionsFile(); });
  }
  static std::string keyOf(const std::string& cookie) { return cookie.substr(cookie.find('=') + 1); }
  // What a page gets with this session key (cookie names carry the port, which changes).
  int statusWith(const std::string& key) {
    auto response = http_test::fetch(
        port_, "/index.html", {{"Host", own()}, {"Cookie", "quilvorenta_session_" + std::to_string(port_) + "=" + key}});
    return response ? response->status : 0;
  }
  std::string storedText() { return testing_support::readFile(sessionsFile()); }
  std::vector<std::string> logLinesWith(const std::string& part) {
    std::vector<std::string> found;
    for (auto& line : log_.lines()) {
      if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
  }
};

TEST_F(HttpSessionTest, TheStoredFileHoldsNoSecret) {
  relaunch();
  const std::string key = keyOf(session_);
  const std::string address = server_->startAddress();
  const std::string token = address.substr(address.find("token=") + 6);
  const std::string bridgeKey = keyOf(pageCookie().substr(pageCookie().find("; ") + 2));
  const std::string text = storedText();
  ASSERT_FALSE(text.empty());
  for (const auto& secret : {key, token, bridgeKey}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  EXPECT_EQ(fs::status(sessionsFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(sessionsFile().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(HttpSessionTest, TheSessionOutlivesARestartSoThatAnOpenPageReconnects) {
  relaunch();
  const std::string first = keyOf(session_);
  relaunch();  // a second browser opens the new address
  const std::string second = keyOf(session_);
  EXPECT_NE(second, first);
  EXPECT_EQ(statusWith(first), 200);

  relaunch();
  EXPECT_EQ(statusWith(first), 200);
  EXPECT_EQ(statusWith(second), 200);
  EXPECT_TRUE(logLinesWith("session").empty());
}

TEST_F(HttpSessionTest, ATamperedFileIsNotTrustedAndANewBrowserStillGetsIn) {
  relaunch();
  const std::string before = keyOf(session_);
  std::ofstream(sessionsFile(), std::ios::app) << before << "\n";  // someone adds a key of their own
  relaunch();
  EXPECT_EQ(statusWith(before), 403);
  const auto lines = logLinesWith("not trusted");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(sessionsFile().string()), std::string::npos) << lines[0];
  EXPECT_EQ(get("/index.html")->status, 200);  // the browser that opened this launch's address
  relaunch();
  EXPECT_EQ(logLinesWith("not trusted").size(), 1u);  // the file written since is trusted again
}

TEST_F(HttpSessionTest, AWrongSessionIsRefused) {
  relaunch();
  const std::string key = keyOf(session_);
  const std::string text = storedText();
  const std::string storedDigest = text.substr(text.size() - 65, 64);
  startServer([](HttpServerOptions&) {});  // a launch that keeps no sessions
  const std::string unkept = keyOf(session_);
  relaunch();
  struct Case {
    std::string what, key;
  } cases[] = {
      {"the digest the file holds", storedDigest},
      {"a session of a launch that kept none", unkept},
      {"one digit changed", (key[0] == '0' ? "1" : "0") + key.substr(1)},
      {"one digit short", key.substr(1)},
      {"one digit more", key + "0"},
      {"empty", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(statusWith(c.key), 403) << c.what;
  EXPECT_EQ(statusWith(key), 200);
}

TEST_F(HttpSessionTest, NoSecretReachesALogLine) {
  fs::create_directories(sessionsFile().parent_path());
  std::ofstream(sessionsFile()) << "0123456789abcdef0123456789abcdef\n";  // a key in the clear, as kept before
  fs::permissions(sessionsFile(), fs::perms::owner_read | fs::perms::owner_write);
  relaunch();
  std::vector<std::string> secrets = {"0123456789abcdef0123456789abcdef", keyOf(session_)};
  // A launch whose sessions cannot be stored at all.
  const fs::path blocked = temp_.path() / "blocked";
  writeFile(blocked, "a file where the data folder should be");
  startServer([&](HttpServerOptions& options) { options.sessionKeyFile = blocked / "browser-session-key"; });
  secrets.push_back(keyOf(session_));
  const std::string address = server_->startAddress();
  secrets.push_back(address.substr(address.find("token=") + 6));
  const std::string cookie = pageCookie();
  secrets.push_back(keyOf(cookie.substr(cookie.find("; ") + 2)));

  ASSERT_EQ(logLinesWith("not in the form").size(), 1u);
  ASSERT_EQ(logLinesWith("cannot be kept").size(), 1u);
  for (const auto& line : log_.lines()) {
    for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}
