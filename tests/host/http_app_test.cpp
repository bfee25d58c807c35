// The real app with its page server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

}  // namespace
