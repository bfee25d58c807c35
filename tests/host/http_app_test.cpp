// The real app with its page server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <vector>

#include "raw_http_client.h"
#include "support/app_process.h"
#include "support/test_support.h"

namespace {

// A listening socket on a free loopback port, so that the app cannot have that port.
class OccupiedPort {
 public:
  // Binding to port 0 on loopback lets the kernel choose a free port, and getsockname reads which
  // one it chose. If any step fails, port_ stays 0, which the test checks before using it.
  OccupiedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd_, 1) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~OccupiedPort() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// While OccupiedPort holds the port, the app must exit with status 1, and its stderr must name the
// port and suggest --port 0.
TEST(HttpAppTest, APortThatIsTakenEndsTheAppWithAFailureAndSaysWhy) {
  OccupiedPort taken;
  ASSERT_NE(taken.port(), 0);
  testing_support::TempDir data;
  testing_support::AppProcess app(
      {"--port", std::to_string(taken.port()), "--data-dir", data.path().string()});
  EXPECT_EQ(app.wait(10), 1);
  EXPECT_TRUE(
      app.waitForStderr("port " + std::to_string(taken.port()) + " on 127.0.0.1 is taken", 1));
  EXPECT_TRUE(app.waitForStderr("--port 0", 1));
}

// With --port 0 the app picks its own port. The startup line ending in the Ctrl-C hint shows that
// it is listening before SIGTERM, which must give exit status 0.
TEST(HttpAppTest, StartsAndNamesTheAddressThenStopsCleanlyOnSigterm) {
  testing_support::TempDir data;
  testing_support::AppProcess app({"--port", "0", "--data-dir", data.path().string()});
  ASSERT_TRUE(app.waitForStderr("in a browser (Ctrl-C stops the app)", 10));
  app.kill(SIGTERM);
  EXPECT_EQ(app.wait(10), 0);
}

// host is the whole "name:port" text sent as the Host header, port is parsed apart for connecting,
// and tokenPath is the path with its token query.
struct PrintedAddress {
  std::string host;  // "name:port"
  int port = 0;
  std::string tokenPath;
};

// Scans stderr for the printed address: a host name with 16 hex digits, a port, and a 32-hex-digit
// token. With no match every field stays empty and port is 0, which callers catch with ASSERT_GT.
PrintedAddress printedAddress(testing_support::AppProcess& app) {
  static const std::regex kAddress(
      R"(open http://(q-[0-9a-f]{16}\.localhost:(\d+))(/\?token=[0-9a-f]{32}) in a browser)");
  std::smatch found;
  for (const auto& line : app.stderrLines()) {
    if (std::regex_search(line, found, kAddress)) return {found[1], std::stoi(found[2]), found[3]};
  }
  return {};
}

// The app started on `www`, with a browser session: the Host and Cookie headers of its requests.
std::map<std::string, std::string> openSession(testing_support::AppProcess& app, int* port) {
  // The session cookie comes only from visiting the token path, and only its name=value part
  // before the first ';' is kept. If that visit fails, only the Host header comes back.
  EXPECT_TRUE(app.waitForStderr("in a browser", 10));
  const PrintedAddress address = printedAddress(app);
  *port = address.port;
  const std::map<std::string, std::string> host = {{"Host", address.host}};
  auto firstVisit = http_test::fetch(address.port, address.tokenPath, host);
  if (!firstVisit) return host;
  auto headers = host;
  headers["Cookie"] =
      firstVisit->header("Set-Cookie").substr(0, firstVisit->header("Set-Cookie").find(';'));
  return headers;
}

// Four bridge sockets are upgraded and then left silent, so shutdown cannot count on a close reply
// from them. The app must still exit 0 within one second scaled by slowdown().
TEST(HttpAppTest, SigtermEndsTheAppAtOnceWithPagesOpenThatNeverAnswerTheClose) {
  testing_support::TempDir data, www;
  std::ofstream(www.path() / "index.html") << "<p>home</p>";
  testing_support::AppProcess app(
      {"--port", "0", "--data-dir", data.path().string(), "--www", www.path().string()});
  int port = 0;
  auto headers = openSession(app, &port);
  ASSERT_GT(port, 0);
  auto page = http_test::fetch(port, "/index.html", headers);
  ASSERT_TRUE(page);
  // Fetching a page hands out a second cookie, the pages' key, which each upgrade request sends
  // alongside the session cookie.
  const std::string key =
      page->header("Set-Cookie").substr(0, page->header("Set-Cookie").find(';'));
  std::vector<std::unique_ptr<http_test::RawConnection>> pages;
  for (int i = 0; i < 4; ++i) {
    pages.push_back(std::make_unique<http_test::RawConnection>(port));
    pages.back()->sendAll(http_test::upgradeRequest("/quilvorenta/bridge",
                                                    {{"Host", headers["Host"]},
                                                     {"Origin", "http://" + headers["Host"]},
                                                     {"Cookie", headers["Cookie"] + "; " + key}}));
    auto answer = pages.back()->readResponse();
    ASSERT_TRUE(answer && answer->status == 101);
  }
  app.kill(SIGTERM);
  // The pages read nothing and answer nothing.
  EXPECT_EQ(app.wait(1.0 * testing_support::slowdown()), 0);
}

TEST(HttpAppTest, SigtermEndsTheAppPromptlyDuringALargeDownload) {
  testing_support::TempDir data, www;
  std::ofstream(www.path() / "index.html") << "<p>home</p>";
  std::ofstream(www.path() / "big.bin").close();
  // resize_file makes a 1 GiB file that is mostly a hole, so creating it costs almost no disk.
  std::filesystem::resize_file(www.path() / "big.bin", 1ull << 30);  // a gigabyte, mostly a hole
  testing_support::AppProcess app(
      {"--port", "0", "--data-dir", data.path().string(), "--www", www.path().string()});
  int port = 0;
  const auto headers = openSession(app, &port);
  ASSERT_GT(port, 0);
  std::vector<std::unique_ptr<http_test::RawConnection>> downloads;
  for (int i = 0; i < 3; ++i) {
    downloads.push_back(std::make_unique<http_test::RawConnection>(port));
    downloads.back()->sendAll(http_test::request("GET", "/big.bin", headers));
  }
  // Each download has received at least one byte and is never read further, so the server is
  // mid-transfer when SIGTERM arrives; the app must still exit 0 within three seconds.
  for (auto& download : downloads)
    ASSERT_TRUE(download->waitForBytes(1));  // under way; no more is read
  app.kill(SIGTERM);
  EXPECT_EQ(app.wait(3),
            0);  // 4 s here (15 s on a slower disk) when each file was read whole first
}

}  // namespace
