// The rules of the door, apart from any socket: what each kind of request gets.
#include "webshell/host/http_routes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_support.h"

namespace webshell::host {
namespace {

namespace fs = std::filesystem;

// Fixture: each test gets one Routes built over a temporary web root holding only index.html. The
// token is freshly unspent and no browser session exists yet.
class RoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(temp_.path() / "www");
    std::ofstream(temp_.path() / "www" / "index.html") << "home";
    // The 32 't' characters match token_, which openSession presents. The 32 's' characters
    // reappear as the quilvorenta_bridge_8123 cookie value that the socket case accepts.
    Routes::Launch launch{"q-0123456789abcdef.localhost",
                          8123,
                          std::string(32, 't'),
                          std::string(32, 's'),
                          fs::canonical(temp_.path() / "www"),
                          temp_.path() / "bridge.js"};
    // Routes is built only here, after www exists, because fs::canonical above needs the folder to
    // be there.
    routes_.emplace(launch, sessions_);
  }

  // Fills in the printed host and GET whenever a test left them unset, so each case names only
  // what it changes. A caller without interest in the event gets a throwaway local.
  Reply ask(Request request, DoorEvent* event = nullptr) {
    DoorEvent ignored;
    if (!request.host) request.host = "q-0123456789abcdef.localhost:8123";
    if (request.method.empty()) request.method = "GET";
    return routes_->answer(request, event ? event : &ignored);
  }

  // The session cookie a browser gets for the printed address.
  std::string openSession() {
    // Presents the token at "/". That spends it, so every later use of token_ in a test meets it
    // as already used.
    Request visit;
    visit.path = "/";
    visit.token = token_;
    const Reply reply = ask(visit);
    for (const auto& header : reply.headers) {
      // Keeps the "name=value" pair before the first ';'. This is what a browser sends back in its
      // Cookie header.
      if (header.name == "Set-Cookie") return header.value.substr(0, header.value.find(';'));
    }
    // An empty result means no Set-Cookie came back; the tests assert against that before using
    // it.
    return {};
  }

  testing_support::TempDir temp_;
  SessionStore sessions_{fs::path()};
  std::optional<Routes> routes_;
  std::string token_ = std::string(32, 't');
};

TEST_F(RoutesTest, TheTokenOpensOneSessionAndIsToldApartFromAForeignOne) {
  struct Step {
    const char* what;
    std::string token;
    bool withSession;
    int status;
    DoorEvent event;
  };
  const std::string session = openSession();
  ASSERT_FALSE(session.empty());
  // With the session, any token, spent or never issued, is simply redirected to the plain path
  // with no event. Without it, a spent token reports SpentToken, while a never-issued or empty one
  // reports UnknownToken.
  const Step steps[] = {
      {"spent, without the session", token_, false, 403, DoorEvent::SpentToken},
      {"spent, with the session", token_, true, 302, DoorEvent::None},
      {"never issued", std::string(32, 'a'), false, 403, DoorEvent::UnknownToken},
      {"empty", "", false, 403, DoorEvent::UnknownToken},
      {"never issued, with the session", std::string(32, 'a'), true, 302, DoorEvent::None},
  };
  for (const auto& step : steps) {
    Request request;
    request.path = "/index.html";
    request.token = step.token;
    std::string cookies = session;
    if (step.withSession) request.cookies = cookies;
    DoorEvent event;
    const Reply reply = ask(request, &event);
    EXPECT_EQ(reply.status, step.status) << step.what;
    EXPECT_EQ(event, step.event) << step.what;
    // The first header of a redirect is expected to carry its target, which here is the request
    // path itself.
    if (reply.status == 302) {
      EXPECT_EQ(reply.headers.front().value, "/index.html") << step.what;
    }
  }
}

// Content needs the session. The bridge socket additionally needs the bridge cookie named with
// port 8123 and an Origin naming the printed host, not the loopback address. The marker answers
// 404 and "/" answers 503 while nothing is set.
TEST_F(RoutesTest, ContentNeedsTheSessionAndTheSocketItsPagesKey) {
  const std::string session = openSession();
  const std::string withKey = session + "; quilvorenta_bridge_8123=" + std::string(32, 's');
  struct Case {
    const char* what;
    std::string path, cookies;
    bool upgrade;
    std::string origin;
    Reply::Kind kind;
    int status;
  } cases[] = {
      {"a page", "/index.html", session, false, "", Reply::Kind::File, 200},
      {"a page without the session", "/index.html", "", false, "", Reply::Kind::Text, 403},
      {"the socket", "/quilvorenta/bridge", withKey, true,
       "http://q-0123456789abcdef.localhost:8123", Reply::Kind::Upgrade, 101},
      {"the socket without the key", "/quilvorenta/bridge", session, true,
       "http://q-0123456789abcdef.localhost:8123", Reply::Kind::Text, 403},
      {"the socket from the loopback address", "/quilvorenta/bridge", withKey, true,
       "http://127.0.0.1:8123", Reply::Kind::Text, 403},
      {"the marker before there is one", "/quilvorenta/marker.png", session, false, "",
       Reply::Kind::Text, 404},
      {"the start page before a load", "/", session, false, "", Reply::Kind::Text, 503},
  };
  for (const auto& c : cases) {
    Request request;
    request.path = c.path;
    request.cookies = c.cookies;
    request.upgrade = c.upgrade;
    // Every case carries a key and version 13, so only the upgrade flag, cookies and origin decide
    // the socket cases.
    request.socketKey = "key";
    request.socketVersion = "13";
    // Cases without an origin leave the field unset rather than empty.
    if (!c.origin.empty()) request.origin = c.origin;
    const Reply reply = ask(request);
    EXPECT_EQ(reply.kind, c.kind) << c.what;
    EXPECT_EQ(reply.status, c.status) << c.what;
  }
  // Once a start page is set, "/" redirects to it with the path percent-encoded, so "page
  // one.html" becomes "/page%20one.html".
  routes_->setStartPage("page one.html");
  Request root;
  root.path = "/";
  std::string cookies = session;
  root.cookies = cookies;
  EXPECT_EQ(ask(root).headers.front().value, "/page%20one.html");
}

// locationFor keeps a redirect on this server: a leading "//" or a pair of backslashes collapses
// to a single "/". CR, LF and space are percent-encoded, so the value cannot start a second header
// line.
TEST(LocationTest, StaysOnThisServer) {
  EXPECT_EQ(locationFor("//attacker.example/x"), "/attacker.example/x");
  EXPECT_EQ(locationFor("\\\\attacker.example"), "/attacker.example");
  EXPECT_EQ(locationFor("a\r\nSet-Cookie: x"), "/a%0D%0ASet-Cookie:%20x");
}

}  // namespace
}  // namespace webshell::host
