// The embedded server as a browser (or a hostile page or local user) meets it: who may ask, what
// it hands out, the bridge socket in both directions, and what a peer that breaks the WebSocket
// rules gets. The server runs on a libuv loop of its own thread; the test talks to it over real
// sockets.
#include "webshell/host/http_server.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "raw_http_client.h"
#include "support/test_support.h"
#include "uv_loop_thread.h"
#include "webshell/host/http_routes.h"

namespace {

namespace fs = std::filesystem;
using http_test::RawConnection;
using webshell::host::HttpServer;
using webshell::host::HttpServerOptions;

// One MiB is the maxMessageBytes of every server start here, and the size the too-large and
// just-under-the-limit cases are built around.
constexpr size_t kLimit = 1u << 20;
// Every request must name this host together with the server's port, as own() builds it.
constexpr const char* kHostName = "q-0123456789abcdef.localhost";

using testing_support::writeFile;

// What the server hands to the native side, from the loop's thread.
class Inbox {
 public:
  // Called from the loop thread through onMessage while the test thread reads; hence the mutex on
  // every access.
  void add(HttpServer::PageId page, std::string message) {
    std::lock_guard lock(mutex_);
    messages_.push_back({page, std::move(message)});
  }
  // Drops the page ids, for tests that compare message texts only.
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (auto& [page, text] : messages_) texts.push_back(text);
    return texts;
  }
  // Returns a copy with page ids, so a test can check that two sockets were told apart.
  std::vector<std::pair<HttpServer::PageId, std::string>> all() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return messages_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<HttpServer::PageId, std::string>> messages_;
};

// Collects what the server logs, from the loop thread. with(part) returns every line containing
// part, so tests can count how often one event was logged.
class LogLines {
 public:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> with(const std::string& part) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (auto& line : lines_) {
      if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Fixture: a web root with a few typed files, a secret file beside it, and three symlinks. It then
// starts the server and makes the first visit, so every test begins with a session cookie in
// session_.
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
    // linkdir and link-out.txt lead out of www_ while link-in.css stays inside it. The tests use
    // these to check that the link target, not the name, decides.
    fs::create_directory_symlink(outside_, www_ / "linkdir");
    fs::create_symlink(outside_ / "secret.txt", www_ / "link-out.txt");
    fs::create_symlink(www_ / "style.css", www_ / "link-in.css");

    startServer([](HttpServerOptions&) {});
  }

  void TearDown() override { stopServer(); }

  // Stop is asked for on the loop thread and finished() polled until shutdown completes. Only then
  // is the server destroyed, again on the loop thread.
  void stopServer() {
    if (!server_) return;
    loop_.call([this] { server_->stop(); });
    EXPECT_TRUE(loop_.waitFor([this] { return server_->finished(); }));
    loop_.call([this] { server_.reset(); });
  }

  // (Re)starts the server with the usual options, changed by `adjust`, and opens the printed
  // address as the browser would.
  void startServer(const std::function<void(HttpServerOptions&)>& adjust) {
    // Stopping first lets a test call startServer again with other options, as the session and
    // limit tests do.
    stopServer();
    HttpServerOptions options;
    options.webRoot = www_;
    options.scriptFile = temp_.path() / "page" / "bridge.js";
    // Port 0 lets the system pick a free port, read back through port() once started.
    options.port = 0;
    options.hostName = kHostName;
    options.maxMessageBytes = kLimit;
    // A one-second request timeout lets the idle-connection test see held connections closed well
    // within its ten-second wait.
    options.requestTimeoutSeconds = 1;
    adjust(options);
    std::string error;
    // The server is built and started on the loop thread. call hands back start's result, and
    // error is filled there before the assertion reads it.
    const bool started = loop_.call([&] {
      server_ = std::make_unique<HttpServer>(
          loop_.loop(), options,
          [this](HttpServer::PageId page, std::string message) { onMessage(page, message); },
          [this](std::string line) { log_.add(std::move(line)); });
      return server_->start(&error);
    });
    ASSERT_TRUE(started) << error;
    port_ = server_->port();
    ASSERT_GT(port_, 0);
    address_ = server_->startAddress();
    // The first visit is the browser opening the printed address. The session cookie it sets is
    // the one every later request carries.
    firstVisit_ = http_test::fetch(port_, tokenPath(), {{"Host", own()}});
    ASSERT_TRUE(firstVisit_);
    session_ = cookieOf(*firstVisit_);
  }

  // Loop thread: what the native side does with a message; by default it keeps it.
  virtual void onMessage(HttpServer::PageId page, const std::string& message) {
    inbox_.add(page, message);
    if (answer_) answer_(page, message);
  }

  std::string tokenPath() const { return address_.substr(address_.find('/', 7)); }

  // Without a Set-Cookie header, find yields npos and the result is empty.
  static std::string cookieOf(const http_test::Response& response) {
    const std::string setCookie = response.header("Set-Cookie");
    return setCookie.substr(0, setCookie.find(';'));
  }

  std::string own() const { return std::string(kHostName) + ":" + std::to_string(port_); }
  std::string ownOrigin() const { return "http://" + own(); }

  // Sends the own Host and the session, so a test varies only the path and method.
  std::optional<http_test::Response> get(const std::string& path, std::string method = "GET") {
    return http_test::fetch(port_, path, {{"Host", own()}, {"Cookie", session_}}, method);
  }

  // The cookies a served page carries back ("name=value; name=value").
  std::string pageCookie() {
    // Only a page response sets the bridge cookie; joined with the session it is the Cookie header
    // a page's socket sends. It is empty if the page could not be fetched.
    auto page = get("/index.html");
    if (!page) return {};
    return session_ + "; " + cookieOf(*page);
  }

  // Opens the bridge as a served page would, with own host, own origin and both cookies. It
  // expects 101 but returns the connection either way.
  std::unique_ptr<RawConnection> openSocket() {
    auto socket = std::make_unique<RawConnection>(port_);
    socket->sendAll(http_test::upgradeRequest(
        webshell::host::kBridgeSocketPath,
        {{"Host", own()}, {"Origin", ownOrigin()}, {"Cookie", pageCookie()}}));
    auto answer = socket->readResponse();
    EXPECT_TRUE(answer && answer->status == 101);
    return socket;
  }

  // Server calls, on the loop's thread.
  void broadcast(const std::string& text) {
    // Server calls belong on the loop thread. Because call returns only once the lambda has run,
    // capturing text by reference is enough.
    loop_.call([&] { server_->broadcast(text); });
  }

  http_test::UvLoopThread loop_;
  testing_support::TempDir temp_;
  fs::path www_, outside_;
  Inbox inbox_;
  LogLines log_;
  std::function<void(HttpServer::PageId, const std::string&)> answer_;  // loop thread
  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
  std::string address_;
  std::optional<http_test::Response> firstVisit_;
  std::string session_;  // "name=value" of the browser session
};

// Polls for up to ten seconds and returns false on timeout, so a missing message fails the test
// instead of hanging it.
bool waitForCount(Inbox& inbox, size_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (inbox.count() < count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// Only the exact name, in any letter case, with the exact port is answered. Every other Host,
// including none, gets 421 and no content.
TEST_F(HttpServerTest, AnswersOnlyRequestsThatNameThisServer) {
  const std::string port = std::to_string(port_);
  // 65535 wraps to 1, so otherPort always differs from port_ and stays a valid port.
  const std::string otherPort = std::to_string(port_ == 65535 ? 1 : port_ + 1);
  struct Case {
    std::map<std::string, std::string> headers;
    int status;
  } cases[] = {
      {{{"Host", std::string(kHostName) + ":" + port}}, 200},
      {{{"Host", "Q-0123456789ABCDEF.LocalHost:" + port}}, 200},
      // Cookies for these names would reach any other local server on any port.
      {{{"Host", "127.0.0.1:" + port}}, 421},
      {{{"Host", "localhost:" + port}}, 421},
      {{{"Host", "q-0123456789abcdee.localhost:" + port}}, 421},
      {{{"Host", "attacker.example:" + port}}, 421},
      {{{"Host", std::string(kHostName) + ".attacker.example:" + port}}, 421},
      {{{"Host", std::string(kHostName) + ":" + otherPort}}, 421},
      {{{"Host", kHostName}}, 421},
      {{}, 421},
  };
  // Copied by value because each case gets the session cookie added to its own map.
  for (auto c : cases) {
    c.headers["Cookie"] = session_;
    auto response = http_test::fetch(port_, "/index.html", c.headers);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status)
        << (c.headers.size() == 1 ? "(no Host)" : c.headers["Host"]);
    if (c.status != 200) {
      EXPECT_EQ(response->body.find("home"), std::string::npos);
      EXPECT_NE(response->body.find("http://" + own() + "/"), std::string::npos) << response->body;
    }
  }
}

// Only GET and HEAD are served. Folders, unknown files and unknown paths under /quilvorenta get
// 404, and text types carry charset=utf-8.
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
      {std::string(webshell::host::kBridgeScriptPath), "GET", 200,
       "application/javascript; charset=utf-8"},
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
      // HEAD answers with GET's headers and no body. 26 is the length of the index.html text
      // written in SetUp.
      EXPECT_EQ(response->header("Content-Length"), "26");
    }
  }
  // The folder answer must not reveal the file inside it.
  EXPECT_EQ(get("/js/")->body.find("app.js"), std::string::npos);
}

// Four requests on one connection, including a 404, each get a response; a missing file does not
// end the connection.
TEST_F(HttpServerTest, KeepsAConnectionForTheNextRequest) {
  RawConnection browser(port_);
  for (const std::string path : {"/index.html", "/style.css", "/missing.html", "/js/app.js"}) {
    browser.sendAll(http_test::request("GET", path, {{"Host", own()}, {"Cookie", session_}}));
    auto response = browser.readResponse();
    ASSERT_TRUE(response) << path;
    EXPECT_NE(response->status, 0) << path;
  }
}

// The bridge cookie comes only with HTML pages and is HttpOnly and SameSite=Strict. Stylesheets
// and the bridge script set no cookie at all.
TEST_F(HttpServerTest, OnlyPagesCarryTheBridgeKeyAndNoScriptCanReadIt) {
  auto page = get("/index.html");
  const std::string cookie = page->header("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  // The value lies between the first '=' and the first ';'.
  const auto value = cookie.substr(cookie.find('=') + 1, cookie.find(';') - cookie.find('=') - 1);
  EXPECT_EQ(value.size(), 32u);  // 128 random bits in hex
  EXPECT_NE(page->header("Content-Security-Policy").find("frame-ancestors 'none'"),
            std::string::npos);

  EXPECT_TRUE(get("/style.css")->header("Set-Cookie").empty());
  EXPECT_TRUE(get(std::string(webshell::host::kBridgeScriptPath))->header("Set-Cookie").empty());
}

// Dot segments, encoded dots and slashes, a double slash, links leading out and an encoded NUL are
// tried. Any of 400, 403 or 404 is accepted, as long as no outside content appears.
TEST_F(HttpServerTest, RefusesEveryPathOutsideTheWebContent) {
  for (std::string path :
       {"/../outside/secret.txt", "/%2e%2e/outside/secret.txt", "/%2E%2E%2Foutside%2Fsecret.txt",
        "/js/..%2f..%2foutside/secret.txt", "/./../../../../etc/passwd", "//etc/passwd",
        "/link-out.txt", "/linkdir/secret.txt", "/linkdir/", "/index.html%00.png"}) {
    auto response = get(path);
    // No response means the connection ended without an answer, which also keeps the file unread.
    if (!response) continue;  // the library may end such a request itself
    EXPECT_TRUE(response->status == 403 || response->status == 404 || response->status == 400)
        << path << " answered " << response->status;
    EXPECT_EQ(response->body.find("TOP-SECRET"), std::string::npos) << path;
    EXPECT_EQ(response->body.find("root:"), std::string::npos) << path;
  }
  // The name link-out.txt lies inside the root, yet 403 follows because its target does not.
  EXPECT_EQ(get("/link-out.txt")->status, 403);  // the real path is what counts
}

TEST_F(HttpServerTest, RefusesTheBridgeToAnyoneButItsOwnPages) {
  const std::string cookie = pageCookie();
  // pageCookie gives "session; bridge"; the part after "; " is the bridge pair.
  const std::string bridgeCookie = cookie.substr(cookie.find("; ") + 2);
  // Same bridge cookie name with its value replaced by 32 zeros.
  const std::string wrongCookie =
      session_ + "; " + bridgeCookie.substr(0, bridgeCookie.find('=') + 1) + std::string(32, '0');
  const std::string otherPort =
      "http://" + std::string(kHostName) + ":" + std::to_string(port_ == 65535 ? 1 : port_ + 1);
  struct Case {
    std::string what;
    std::map<std::string, std::string> headers;
  } refused[] = {
      {"no key", {{"Host", own()}, {"Origin", ownOrigin()}, {"Cookie", session_}}},
      {"no session", {{"Host", own()}, {"Origin", ownOrigin()}, {"Cookie", bridgeCookie}}},
      {"wrong key", {{"Host", own()}, {"Origin", ownOrigin()}, {"Cookie", wrongCookie}}},
      {"foreign origin",
       {{"Host", own()}, {"Origin", "http://attacker.example"}, {"Cookie", cookie}}},
      {"other local server", {{"Host", own()}, {"Origin", otherPort}, {"Cookie", cookie}}},
      {"the loopback address",
       {{"Host", own()},
        {"Origin", "http://127.0.0.1:" + std::to_string(port_)},
        {"Cookie", cookie}}},
      {"no origin", {{"Host", own()}, {"Cookie", cookie}}},
      {"foreign host",
       {{"Host", "attacker.example:" + std::to_string(port_)},
        {"Origin", ownOrigin()},
        {"Cookie", cookie}}},
  };
  // Each refused case, from a missing cookie to a foreign host or origin, must get a 4xx answer.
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
  // An upgrade on a non-bridge path is answered 404, not switched.
  EXPECT_EQ(elsewhere.readResponse()->status, 404);

  // The accepted page's message is the only one that ever arrives.
  auto page = openSocket();
  page->sendText(R"({"type":"exec","accepted":true})");
  ASSERT_TRUE(waitForCount(inbox_, 1));
  // Exactly one message in the inbox shows that no frame sent after a refusal was delivered.
  EXPECT_EQ(inbox_.messages(), std::vector<std::string>{R"({"type":"exec","accepted":true})"});
}

TEST_F(HttpServerTest, AnswersGoToTheAskingPageAndBroadcastsToEvery) {
  // Each message is answered with sendTo to the page it came from, which the two sockets below
  // tell apart.
  answer_ = [this](HttpServer::PageId page, const std::string& message) {
    server_->sendTo(page, "answer to " + message);
  };
  auto first = openSocket();
  auto second = openSocket();

  first->sendText("one");
  // A message in fragments arrives as one.
  second->sendFrame(0x1, "t", false);
  second->sendFrame(0x0, "w", false);
  second->sendFrame(0x0, "o", true);
  EXPECT_EQ(first->readText(), "answer to one");
  EXPECT_EQ(second->readText(), "answer to two");
  const auto all = inbox_.all();
  ASSERT_EQ(all.size(), 2u);
  // The two sockets carry different page ids.
  EXPECT_NE(all[0].first, all[1].first);

  broadcast(R"({"type":"event"})");
  EXPECT_EQ(first->readText(), R"({"type":"event"})");
  EXPECT_EQ(second->readText(), R"({"type":"event"})");
}

// A newly opened page first hears the last load, then the last scene broadcast since. The earlier
// scene n=1 is never replayed.
TEST_F(HttpServerTest, ANewPageHearsTheLastLoadAndSceneFirstAndAReloadWorks) {
  loop_.call([this] {
    server_->broadcastScene(R"({"type":"scene","n":1})");
    server_->broadcastLoad("index.html", R"({"type":"load","page":"index.html"})");
    server_->broadcastScene(R"({"type":"scene","n":2})");
  });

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
  broadcast(R"({"type":"event","name":"x"})");
  EXPECT_EQ(reloaded->readText(), R"({"type":"event","name":"x"})");
  reloaded->sendText(R"({"type":"dismissAd"})");
  ASSERT_TRUE(waitForCount(inbox_, 1));
  // After a load, "/" redirects to the loaded page.
  EXPECT_EQ(get("/")->header("Location"), "/index.html");
}

// ---- the WebSocket rules, where a peer breaks them

struct ViolationCase {
  // Used as the test name through the name generator at the end of the instantiation.
  const char* name;
  std::function<std::string()> bytes;  // what the page sends
  // The WebSocket close code the server's close frame must carry.
  int closeCode;
};

class HttpSocketRulesTest : public HttpServerTest,
                            public ::testing::WithParamInterface<ViolationCase> {};

// Reads frames until a close (opcode 0x8) arrives or a 10-second read fails. The faulty socket
// must deliver nothing, and a new socket must still work.
TEST_P(HttpSocketRulesTest, ClosesWithTheCodeThatNamesTheFault) {
  auto page = openSocket();
  page->sendAll(GetParam().bytes());
  std::optional<http_test::Frame> closing;
  while ((closing = page->readFrame(10)) && closing->opcode != 0x8) {
  }
  ASSERT_TRUE(closing) << "no close frame";
  EXPECT_EQ(closing->closeCode(), GetParam().closeCode);
  EXPECT_TRUE(inbox_.messages().empty());
  // The server goes on for everyone else.
  auto next = openSocket();
  next->sendText("fine");
  ASSERT_TRUE(waitForCount(inbox_, 1));
}

// Masked by default, since a browser's frames to a server are masked.
std::string frame(int firstByte, std::string_view payload, bool masked = true) {
  return http_test::frameBytes(firstByte, payload, masked);
}

// Reserved bits, reserved data and control opcodes, a ping without FIN, a stray or interrupted
// continuation, and a malformed close all get 1002. Invalid UTF-8, also when split across
// fragments, gets 1007. Exceeding kLimit gets 1009.
INSTANTIATE_TEST_SUITE_P(
    Violations, HttpSocketRulesTest,
    ::testing::Values(
        ViolationCase{"ReservedBits", [] { return frame(0x81 | 0x40, "x"); }, 1002},
        ViolationCase{"ReservedOpcode", [] { return frame(0x83, "x"); }, 1002},
        ViolationCase{"ReservedControlOpcode", [] { return frame(0x8b, ""); }, 1002},
        ViolationCase{"FragmentedPing", [] { return frame(0x09, "p"); }, 1002},
        ViolationCase{"ContinuationWithoutStart", [] { return frame(0x80, "x"); }, 1002},
        ViolationCase{"NewMessageMidMessage", [] { return frame(0x01, "a") + frame(0x81, "b"); },
                      1002},
        ViolationCase{"InvalidUtf8",
                      [] { return frame(0x81, "\xce\xba\xe1\xbd\xb9\xcf\x83\xed\xa0\x80"); }, 1007},
        ViolationCase{"InvalidUtf8AcrossFragments",
                      [] { return frame(0x01, "ab\xf4") + frame(0x80, "\x90\x80\x80"); }, 1007},
        ViolationCase{"CloseCodeNotAllowed", [] { return frame(0x88, std::string("\x03\xed", 2)); },
                      1002},
        ViolationCase{"CloseWithOneByte", [] { return frame(0x88, std::string("\x03", 1)); }, 1002},
        // A frame declared over the limit is refused before its payload is sent at all.
        ViolationCase{"DeclaredTooLarge",
                      [] { return http_test::frameBytes(0x81, "{", true, kLimit + 1); }, 1009},
        ViolationCase{"TooLargeAcrossFragments",
                      [] {
                        // The two halves reach kLimit exactly. The last frame declares two more
                        // bytes, so the total passes the limit.
                        return frame(0x01, std::string(kLimit / 2, 'x')) +
                               frame(0x00, std::string(kLimit / 2, 'x')) +
                               http_test::frameBytes(0x80, "x", true, 2);
                      },
                      1009}),
    [](const ::testing::TestParamInfo<ViolationCase>& info) {
      return std::string(info.param.name);
    });

// A ping is answered with a pong (0xA) echoing its payload. A ping between fragments neither
// breaks the message nor goes unanswered.
TEST_F(HttpServerTest, PingsAreAnsweredAndControlFramesMayComeBetweenFragments) {
  auto page = openSocket();
  page->sendFrame(0x9, "ping!");
  auto pong = page->readFrame();
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->opcode, 0xA);
  EXPECT_EQ(pong->payload, "ping!");
  page->sendFrame(0x1, "ab", false);
  page->sendFrame(0x9, "in between");
  page->sendFrame(0x0, "cd", true);
  ASSERT_TRUE(waitForCount(inbox_, 1));
  EXPECT_EQ(inbox_.messages(), std::vector<std::string>{"abcd"});
  EXPECT_EQ(page->readFrame()->payload, "in between");
}

// A message of exactly kLimit bytes is accepted, so the limit is inclusive.
TEST_F(HttpServerTest, AMessageJustUnderTheLimitPasses) {
  auto page = openSocket();
  page->sendText(std::string(kLimit, 'm'));
  ASSERT_TRUE(waitForCount(inbox_, 1));
  EXPECT_EQ(inbox_.messages().front().size(), kLimit);
}

// Stop sends close frames and finishes without waiting for the peer's reply; afterwards no HTTP
// request is answered.
TEST_F(HttpServerTest, StopsAtOnceWithPagesConnected) {
  auto page = openSocket();
  broadcast(R"({"type":"event"})");
  EXPECT_EQ(page->readText(), R"({"type":"event"})");
  // The page never answers the close: the server does not wait for it.
  loop_.call([this] { server_->stop(); });
  std::optional<http_test::Frame> frame;
  while ((frame = page->readFrame(5)) && frame->opcode != 0x8) {
  }
  EXPECT_TRUE(loop_.waitFor([this] { return server_->finished(); }));
  EXPECT_FALSE(get("/index.html"));
  loop_.call([this] { server_->stop(); });  // twice is harmless
}

// ---- who gets in: the printed address

TEST_F(HttpServerTest, OnlyABrowserThatOpenedThePrintedAddressIsServed) {
  // The printed address is the own host and port followed by "/?token=" and 32 lowercase hex
  // digits.
  EXPECT_TRUE(
      std::regex_match(address_, std::regex("http://" + std::string(kHostName) + ":" +
                                            std::to_string(port_) + "/\\?token=[0-9a-f]{32}")))
      << address_;
  // The first visit hands the session to that browser and leads on to the clean address.
  EXPECT_EQ(firstVisit_->status, 302);
  EXPECT_EQ(firstVisit_->header("Location"), "/");
  EXPECT_NE(firstVisit_->header("Set-Cookie").find("HttpOnly"), std::string::npos);
  EXPECT_NE(firstVisit_->header("Set-Cookie").find("SameSite=Strict"), std::string::npos);
  // The session value after '=' is 32 characters long.
  EXPECT_EQ(session_.size() - session_.find('=') - 1, 32u);

  // Keeps the cookie name and replaces the value with 32 zeros.
  const std::string wrongSession =
      session_.substr(0, session_.find('=') + 1) + std::string(32, '0');
  const std::string unknownToken = "/?token=" + std::string(32, 'a');
  struct Case {
    std::string what, path, cookie;
    int status;
    std::string says;
  } cases[] = {
      {"a page without the session", "/index.html", "", 403, "Open the address the app printed"},
      {"the bridge script without it", std::string(webshell::host::kBridgeScriptPath), "", 403,
       "Open the address"},
      {"a wrong session", "/index.html", wrongSession, 403, "Open the address"},
      {"the token a second time", tokenPath(), "", 403, "has been used already"},
      {"a token never issued", unknownToken, "", 403, "is not from this launch"},
      {"the token again with the session", tokenPath(), session_, 302, ""},
      {"a page with the session", "/index.html", session_, 200, ""},
  };
  // Every 403 is a single line of guidance with no Set-Cookie. Only a valid session lets the token
  // path redirect or a page load.
  for (const auto& c : cases) {
    std::map<std::string, std::string> headers = {{"Host", own()}};
    if (!c.cookie.empty()) headers["Cookie"] = c.cookie;
    auto response = http_test::fetch(port_, c.path, headers);
    ASSERT_TRUE(response) << c.what;
    EXPECT_EQ(response->status, c.status) << c.what;
    if (c.status == 403) {
      EXPECT_EQ(std::count(response->body.begin(), response->body.end(), '\n'), 1)
          << c.what;  // one line
      EXPECT_NE(response->body.find(c.says), std::string::npos) << c.what << ": " << response->body;
      EXPECT_TRUE(response->header("Set-Cookie").empty()) << c.what;
    }
  }
}

TEST_F(HttpServerTest, LogsOneLinePerBrowserAtTheDoorAndNoSecret) {
  // The first visit from SetUp is logged once. A spent token, an unknown token and three
  // session-less requests each add a single line, and neither the token nor the session value may
  // appear.
  ASSERT_EQ(log_.with("opened the printed address").size(), 1u);
  http_test::fetch(port_, tokenPath(), {{"Host", own()}});
  http_test::fetch(port_, "/?token=" + std::string(32, 'a'), {{"Host", own()}});
  for (int i = 0; i < 3; ++i) http_test::fetch(port_, "/index.html", {{"Host", own()}});
  EXPECT_EQ(log_.with("had been used already").size(), 1u);
  EXPECT_EQ(log_.with("not from this launch").size(), 1u);
  EXPECT_EQ(log_.with("without a session").size(), 1u);  // a browser asks for many things at once
  const std::string token = address_.substr(address_.find("token=") + 6);
  for (const auto& line : log_.lines()) {
    EXPECT_EQ(line.find(token), std::string::npos) << line;
    EXPECT_EQ(line.find(session_.substr(session_.find('=') + 1)), std::string::npos) << line;
  }
}

// A second server on a port already in use fails to start. Its error names the port and suggests
// --port 0.
TEST_F(HttpServerTest, APortThatIsTakenIsNamedWithWhatToDo) {
  HttpServerOptions options;
  options.webRoot = www_;
  options.port = port_;
  std::string error;
  const bool started = loop_.call([&] {
    HttpServer second(
        loop_.loop(), options, [](HttpServer::PageId, std::string) {}, [](std::string) {});
    return second.start(&error);
  });
  EXPECT_FALSE(started);
  EXPECT_NE(error.find("port " + std::to_string(port_) + " on 127.0.0.1 is taken"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("--port 0"), std::string::npos) << error;
}

// ---- bridge handshakes the server refuses

TEST_F(HttpServerTest, ARefusedHandshakeGetsAFullStatusLine) {
  // An unknown path gets 404, an empty key 400, and a version other than 13 gets 426, each as a
  // full response with a body.
  struct Case {
    std::string what, path;
    std::map<std::string, std::string> changed;
    int status;
  } cases[] = {
      {"another path", "/quilvorenta/other", {}, 404},
      {"no key", std::string(webshell::host::kBridgeSocketPath), {{"Sec-WebSocket-Key", ""}}, 400},
      {"an old version",
       std::string(webshell::host::kBridgeSocketPath),
       {{"Sec-WebSocket-Version", "8"}},
       426},
  };
  const std::string cookie = pageCookie();
  for (const auto& c : cases) {
    auto headers = c.changed;
    // map::insert adds the usual host, origin and cookies, but leaves any key already set in
    // changed as the case gave it.
    headers.insert({{"Host", own()}, {"Origin", ownOrigin()}, {"Cookie", cookie}});
    RawConnection socket(port_);
    socket.sendAll(http_test::upgradeRequest(c.path, headers));
    auto answer = socket.readResponse();
    ASSERT_TRUE(answer) << c.what << ": no HTTP response";
    EXPECT_EQ(answer->status, c.status) << c.what;
    EXPECT_FALSE(answer->body.empty()) << c.what;
  }
}

TEST_F(HttpServerTest, BridgeSocketsBeyondTheLimitAreRefusedAndPagesStillLoad) {
  // With maxPageSockets 3, a fourth bridge gets 503 "Too many pages", while pages still load and
  // the three open sockets still receive broadcasts.
  startServer([](HttpServerOptions& options) { options.maxPageSockets = 3; });
  std::vector<std::unique_ptr<RawConnection>> pages;
  for (int i = 0; i < 3; ++i) pages.push_back(openSocket());

  RawConnection oneMore(port_);
  oneMore.sendAll(http_test::upgradeRequest(
      webshell::host::kBridgeSocketPath,
      {{"Host", own()}, {"Origin", ownOrigin()}, {"Cookie", pageCookie()}}));
  auto refused = oneMore.readResponse();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_NE(refused->body.find("Too many pages"), std::string::npos);

  EXPECT_EQ(get("/index.html")->status, 200);
  broadcast(R"({"type":"event"})");
  for (auto& page : pages) EXPECT_EQ(page->readText(), R"({"type":"event"})");
}

// ---- denial of service: a page can always load

TEST_F(HttpServerTest, AThousandIdleOrSlowConnectionsDoNotHoldUpAPageLoad) {
  // Raises the soft open-file limit to 4096 when the hard limit allows. The test holds 1000 client
  // sockets, plus the server's ends, in one process.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 4096 && files.rlim_max >= 4096) {
    files.rlim_cur = 4096;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 1000; ++i) {
    held.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(held.back()->connected()) << i;
    // Odd connections send half a request line, even ones nothing, so both kinds of stalling are
    // held.
    if (i % 2 == 1) held.back()->sendAll("GET /index.html HTTP/1.1\r\nHost: ");  // and never more
  }
  RawConnection page(port_);
  const auto asked = std::chrono::steady_clock::now();
  page.sendAll(http_test::request("GET", "/index.html", {{"Host", own()}, {"Cookie", session_}}));
  auto answer = page.readResponse(false, 5);
  const auto waited = std::chrono::steady_clock::now() - asked;
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // Not a timing test of the machine: a page load waiting for a held connection waits seconds.
  EXPECT_LT(waited, std::chrono::milliseconds(500) * testing_support::slowdown());
  // A connection that sends no request, or never finishes it, is let go soon.
  EXPECT_TRUE(held.front()->waitForClose(10));
  // held[1] is the first half-sent request. The one-second requestTimeoutSeconds from startServer
  // is what ends it.
  EXPECT_TRUE(held[1]->waitForClose(10));
}

// ---- bounded memory, both ways

TEST_F(HttpServerTest, APageThatDoesNotReadItsAnswersIsNoLongerRead) {
  // Every "get" is answered with 16 KiB, so 4096 asks would queue 64 MiB. Reading stops once
  // queued answers pass 256 KiB.
  constexpr size_t kPause = 256u << 10;
  startServer([](HttpServerOptions& options) { options.pauseReadingBytes = kPause; });
  const std::string bigAnswer(16u << 10, 'a');
  answer_ = [&](HttpServer::PageId page, const std::string&) { server_->sendTo(page, bigAnswer); };
  auto page = openSocket();
  // The page asks and asks, and reads nothing; the server stops reading it once its answers wait,
  // so what it asks piles up in the sockets, not in the app.
  const std::string ask = http_test::frameBytes(0x81, "get");
  std::string burst;
  for (int i = 0; i < 4096; ++i) burst += ask;
  // Sent on another thread because sendAll blocks once the server stops reading; it completes only
  // after the test reads answers.
  auto sending = std::async(std::launch::async, [&] { return page->sendAll(burst); });
  ASSERT_TRUE(loop_.waitFor([&] { return server_->pageStats().front().paused; }));
  const auto stats = loop_.call([&] { return server_->pageStats().front(); });
  // At most the pause threshold plus one answer plus 64 bytes of framing can be queued when
  // reading stops.
  EXPECT_LE(stats.queuedBytes, kPause + bigAnswer.size() + 64);
  EXPECT_LT(inbox_.count(), 4096u);
  // Once the page reads, the server reads again and answers every call.
  size_t answers = 0;
  // Each answer read drains the queue below the threshold, so the server resumes reading and all
  // 4096 asks are answered.
  while (answers < 4096) {
    auto text = page->readText(10);
    ASSERT_TRUE(text) << answers;
    ++answers;
  }
  EXPECT_TRUE(sending.get());
  EXPECT_EQ(inbox_.count(), 4096u);
}

TEST_F(HttpServerTest, APageThatStopsReadingIsCutOffAndTheOthersGoOn) {
  // With maxQueuedBytes of 1 MiB, the socket that never reads overflows its queue and is closed.
  // This is logged once, leaving one page.
  startServer([](HttpServerOptions& options) { options.maxQueuedBytes = 1u << 20; });
  auto stalled = openSocket();  // never reads
  auto reader = openSocket();
  // Each message is a little over 64 KiB; 1024 of them make about 64 MiB.
  const std::string message = R"({"type":"event","data":")" + std::string(64u << 10, 'd') + R"("})";
  // 64 MiB in all, far beyond what the sockets buffer; the broadcast never waits for a page.
  for (int i = 0; i < 1024; ++i) {
    broadcast(message);
    auto text = reader->readText();
    ASSERT_TRUE(text && *text == message) << i;
  }
  EXPECT_TRUE(stalled->waitForClose(30));
  EXPECT_EQ(log_.with("stopped reading").size(), 1u);
  EXPECT_EQ(loop_.call([&] { return server_->pageCount(); }), 1u);
}

// ---- nothing a page does ends the server

TEST_F(HttpServerTest, AFailureWhileHandlingAMessageKeepsTheServerAndTheSocket) {
  // The exception from the handler is logged once, and the message after it is still recorded on
  // the same socket.
  answer_ = [](HttpServer::PageId, const std::string& message) {
    if (message.front() == '!') throw std::out_of_range("number overflow");
  };
  auto page = openSocket();
  page->sendText("!");
  page->sendText("after");
  ASSERT_TRUE(waitForCount(inbox_, 2));
  EXPECT_EQ(log_.with("number overflow").size(), 1u);
}

// ---- files

TEST_F(HttpServerTest, ALargeFileArrivesWholeAndAStopEndsAStalledDownload) {
  // A repeating alphabet over 3 MiB, so any lost or reordered chunk changes the body.
  std::string big(3u << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  writeFile(www_ / "big.txt", big);
  auto whole = get("/big.txt");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->header("Content-Length"), std::to_string(big.size()));
  EXPECT_TRUE(whole->body == big);

  // The file grows to a sparse gigabyte. A client reads one byte and no more, other pages still
  // load, and stopServer must finish with the download pending.
  fs::resize_file(www_ / "big.txt", 1ull << 30);  // a gigabyte, mostly a hole
  RawConnection stalled(port_);
  stalled.sendAll(http_test::request("GET", "/big.txt", {{"Host", own()}, {"Cookie", session_}}));
  ASSERT_TRUE(stalled.waitForBytes(1));  // the download is under way; the client reads no more
  // Meanwhile other pages load.
  EXPECT_EQ(get("/index.html")->status, 200);
  stopServer();
}

// ---- the browser session across launches

class HttpSessionTest : public HttpServerTest {
 protected:
  // The file where a launch configured with it keeps its session record.
  fs::path sessionsFile() const { return temp_.path() / "data" / "browser-session-key"; }
  // A new launch keeping its sessions in sessionsFile(); a new browser opens its printed address.
  void relaunch() {
    startServer([this](HttpServerOptions& options) { options.sessionKeyFile = sessionsFile(); });
  }
  // The value after the first '='.
  static std::string keyOf(const std::string& cookie) {
    return cookie.substr(cookie.find('=') + 1);
  }
  // Sends only the quilvorenta_session cookie; 0 stands for no response at all.
  int statusWith(const std::string& key) {
    auto response = http_test::fetch(port_, "/index.html",
                                     {{"Host", own()}, {"Cookie", "quilvorenta_session=" + key}});
    return response ? response->status : 0;
  }
  std::string storedText() { return testing_support::readFile(sessionsFile()); }
};

// The stored file contains neither the session key, the token nor the bridge key, and only its
// owner may read or write it.
TEST_F(HttpSessionTest, TheStoredFileHoldsNoSecret) {
  relaunch();
  const std::string key = keyOf(session_);
  const std::string token = address_.substr(address_.find("token=") + 6);
  const std::string bridgeKey = keyOf(pageCookie().substr(pageCookie().find("; ") + 2));
  const std::string text = storedText();
  ASSERT_FALSE(text.empty());
  for (const auto& secret : {key, token, bridgeKey})
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
  EXPECT_EQ(fs::status(sessionsFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// A launch using the same file accepts sessions from earlier launches, and no line about distrust
// is logged.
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
  EXPECT_TRUE(log_.with("not trusted").empty());
}

// An appended line makes the file untrusted. Its old sessions are refused and one log line names
// the file, yet this launch's browser gets in, and the file rewritten since is trusted at the next
// launch.
TEST_F(HttpSessionTest, ATamperedFileIsNotTrustedAndANewBrowserStillGetsIn) {
  relaunch();
  const std::string before = keyOf(session_);
  std::ofstream(sessionsFile(), std::ios::app)
      << before << "\n";  // someone adds a key of their own
  relaunch();
  EXPECT_EQ(statusWith(before), 403);
  const auto lines = log_.with("not trusted");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(sessionsFile().string()), std::string::npos) << lines[0];
  EXPECT_EQ(get("/index.html")->status, 200);  // the browser that opened this launch's address
  relaunch();
  EXPECT_EQ(log_.with("not trusted").size(), 1u);  // the file written since is trusted again
}

TEST_F(HttpSessionTest, AWrongSessionIsRefused) {
  relaunch();
  const std::string key = keyOf(session_);
  const std::string text = storedText();
  // The 64 characters before the file's last character. The test presents them as a key, which
  // must be refused.
  const std::string storedDigest = text.substr(text.size() - 65, 64);
  // Without sessionKeyFile this launch's session is not stored, so the relaunch that follows
  // refuses it.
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
  // Near misses of a real key, a stored digest, an unkept session and an empty value are all
  // refused; only the real key gets 200.
  for (const auto& c : cases) EXPECT_EQ(statusWith(c.key), 403) << c.what;
  EXPECT_EQ(statusWith(key), 200);
}

TEST_F(HttpSessionTest, NoSecretReachesALogLine) {
  fs::create_directories(sessionsFile().parent_path());
  std::ofstream(sessionsFile())
      << "0123456789abcdef0123456789abcdef\n";  // a key in the clear, as kept before
  // Owner-only permissions, as the server gives its own file.
  fs::permissions(sessionsFile(), fs::perms::owner_read | fs::perms::owner_write);
  relaunch();
  std::vector<std::string> secrets = {"0123456789abcdef0123456789abcdef", keyOf(session_)};
  // A launch whose sessions cannot be stored at all.
  const fs::path blocked = temp_.path() / "blocked";
  writeFile(blocked, "a file where the data folder should be");
  // The session path lies under a plain file, so the file cannot be written; this is logged once
  // as "cannot be kept".
  startServer([&](HttpServerOptions& options) {
    options.sessionKeyFile = blocked / "browser-session-key";
  });
  secrets.push_back(keyOf(session_));
  secrets.push_back(address_.substr(address_.find("token=") + 6));
  const std::string cookie = pageCookie();
  secrets.push_back(keyOf(cookie.substr(cookie.find("; ") + 2)));

  // The clear-key file gives one "not in the form" line and the blocked path one "cannot be kept"
  // line. No collected key, token or bridge value may appear in any line.
  ASSERT_EQ(log_.with("not in the form").size(), 1u);
  ASSERT_EQ(log_.with("cannot be kept").size(), 1u);
  for (const auto& line : log_.lines()) {
    for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

}  // namespace
