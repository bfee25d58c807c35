// The real app with its page server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

TEST(HttpAppTest, APortThatIsTakenEndsTheAppWithAFailureAndSaysWhy) {
  OccupiedPort taken;
  ASSERT_NE(taken.port(), 0);
  testing_support::TempDir data;
  testing_support::AppProcess app(
      {"--port", std::to_string(taken.port()), "--data-dir", data.path().string()});
  EXPECT_EQ(app.wait(10), 1);
  EXPECT_TRUE(app.waitForStderr("cannot listen on 127.0.0.1:" + std::to_string(taken.port()), 1));
}

TEST(HttpAppTest, StartsAndNamesTheAddressThenStopsCleanlyOnSigterm) {
  testing_support::TempDir data;
  testing_support::AppProcess app({"--port", "0", "--data-dir", data.path().string()});
  ASSERT_TRUE(app.waitForStderr("open http://127.0.0.1:", 10));
  app.kill(SIGTERM);
  EXPECT_EQ(app.wait(10), 0);
}

// The printed address, as {port, path with the token}.
std::pair<int, std::string> printedAddress(testing_support::AppProcess& app) {
  static const std::regex kAddress(R"(open http://127\.0\.0\.1:(\d+)(/\?token=[0-9a-f]{32}) in a browser)");
  std::smatch found;
  for (const auto& line : app.stderrLines()) {
    if (std::regex_search(line, found, kAddress)) return {std::stoi(found[1]), found[2]};
  }
  return {0, {}};
}

TEST(HttpAppTest, SigtermEndsTheAppPromptlyDuringALargeDownload) {
  testing_support::TempDir data, www;
  std::ofstream(www.path() / "index.html") << "<p>home</p>";
  std::ofstream(www.path() / "big.bin").close();
  std::filesystem::resize_file(www.path() / "big.bin", 1ull << 30);  // a gigabyte, mostly a hole
  testing_support::AppProcess app({"--port", "0", "--data-dir", data.path().string(), "--www", www.path().string()});
  ASSERT_TRUE(app.waitForStderr("open http://127.0.0.1:", 10));
  const auto [port, tokenPath] = printedAddress(app);
  ASSERT_GT(port, 0);
  const std::map<std::string, std::string> host = {{"Host", "127.0.0.1:" + std::to_string(port)}};
  auto firstVisit = http_test::fetch(port, tokenPath, host);
  ASSERT_TRUE(firstVisit);
  const std::string session = firstVisit->header("Set-Cookie").substr(0, firstVisit->header("Set-Cookie").find(';'));

  auto headers = host;
  headers["Cookie"] = session;
  std::vector<std::unique_ptr<http_test::RawConnection>> downloads;
  for (int i = 0; i < 3; ++i) {
    downloads.push_back(std::make_unique<http_test::RawConnection>(port));
    downloads.back()->sendAll(http_test::request("GET", "/big.bin", headers));
  }
  for (auto& download : downloads) ASSERT_TRUE(download->waitForBytes(1));  // under way; no more is read
  app.kill(SIGTERM);
  EXPECT_EQ(app.wait(3), 0);  // 4 s here (15 s on a slower disk) when each file was read whole first
}

}  // namespace
