#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "foundation/run_loop.h"
#include "webshell/bridge.h"
#include "webshell/host/stdio_bridge.h"

namespace {

using foundation::RunLoop;
using nlohmann::json;

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() { closeFd(fds[0]); }
  void closeWrite() { closeFd(fds[1]); }
  static void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fds[2] = {-1, -1};
};

// The page side of a stdio bridge on two pipes, with the real main loop.
class StdioBridgeTest : public ::testing::Test {
 protected:
  StdioBridgeTest() {
    RunLoop::main().reset();
    RunLoop::main().setClock(std::make_shared<foundation::RealClock>());
    webshell::BridgeRouter::shared().setHandler("ping", [this](const json& message) {
      pings.push_back(message);
      onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
      if (pings.size() == pingsWanted) RunLoop::main().stop();
    });
    webshell::setBridge(bridge);
  }
  ~StdioBridgeTest() override {
    bridge->stop();
    webshell::setBridge(nullptr);
    webshell::BridgeRouter::shared().removeHandler("ping");
    RunLoop::main().reset();
  }

  void write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(input.fds[1], bytes.data() + done, bytes.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
  }

  // Runs the main loop until something stops it; false when the guard had to.
  bool runUntilStopped() {
    bool timedOut = false;
    auto guard = RunLoop::main().performAfter(20, [&] {
      timedOut = true;
      RunLoop::main().stop();
    });
    RunLoop::main().run();
    RunLoop::main().cancel(guard);
    RunLoop::main().reset();
    return !timedOut;
  }

  // The next line the bridge wrote, waiting at most a few seconds for it.
  std::optional<std::string> readLine() {
    std::string line;
    char c;
    for (;;) {
      pollfd fd{output.fds[0], POLLIN, 0};
      if (::poll(&fd, 1, 5000) != 1) return std::nullopt;
      if (::read(output.fds[0], &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
  }

  Pipe input, output;
  std::shared_ptr<webshell::Bridge> bridge = webshell::host::makeStdioBridge(input.fds[0], output.fds[1]);
  std::vector<json> pings;
  size_t pingsWanted = 0;
  std::thread::id mainThread = std::this_thread::get_id();
  bool onMainThread = true;
  foundation::LogCapture log;
};

TEST_F(StdioBridgeTest, CompleteLinesAreDispatchedInOrderOnTheMainLoop) {
  bridge->start();
  pingsWanted = 3;
  write(R"({"type":"ping","n":1})" "\n" R"({"type":"pi)");
  write(R"(ng","n":2})" "\r\n\n" "not json\n" R"({"type":"ping","n":3})" "\n");
  ASSERT_TRUE(runUntilStopped());
  ASSERT_EQ(pings.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pings[i]["n"], i + 1);
  EXPECT_TRUE(onMainThread);

  auto error = readLine();
  ASSERT_TRUE(error);
  auto message = json::parse(*error);
  EXPECT_EQ(message["type"], "error");
  EXPECT_TRUE(message["message"].get<std::string>().starts_with("malformed message: ")) << *error;
}

TEST_F(StdioBridgeTest, EachMessageGoesOutAsOneCompactLine) {
  bridge->start();
  const json first = {{"type", "event"}, {"name", "x"}, {"data", {{"text", "two\nlines"}, {"n", 1.5}}}};
  bridge->send(first);
  bridge->send({{"type", "result"}, {"message", std::string("bad \xff byte")}});
  auto line = readLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(json::parse(*line), first);
  EXPECT_TRUE(line->starts_with(R"({"type":"event",)")) << *line;
  line = readLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(json::parse(*line)["message"], "bad \xEF\xBF\xBD byte") << "invalid UTF-8 is replaced";
}

TEST_F(StdioBridgeTest, EndOfInputDispatchesTheLastLineAndStopsTheLoop) {
  bridge->start();
  write(R"({"type":"ping","n":1})" "\n" R"({"type":"ping","n":2})");
  input.closeWrite();
  ASSERT_TRUE(runUntilStopped()) << "end of input must stop the loop";
  ASSERT_EQ(pings.size(), 2u);
  EXPECT_EQ(pings[1]["n"], 2);
}

TEST_F(StdioBridgeTest, OverlongLineIsRefusedAndTheNextOneStillArrives) {
  bridge->start();
  pingsWanted = 1;
  std::thread writer([this] {
    write(std::string(webshell::host::kMaxStdioLineBytes + 1, 'x') + "\n" + R"({"type":"ping","n":7})" "\n");
  });
  const bool stopped = runUntilStopped();
  writer.join();
  ASSERT_TRUE(stopped);
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0]["n"], 7);
  auto line = readLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(json::parse(*line),
            json({{"type", "error"}, {"message", "message longer than 33554432 bytes"}}));
}

TEST_F(StdioBridgeTest, StopReturnsWhileInputStaysOpenAndSilent) {
  bridge->start();
  bridge->stop();
  bridge->stop();  // twice is harmless
  write(R"({"type":"ping","n":1})" "\n");
  RunLoop::main().runPending();
  EXPECT_TRUE(pings.empty()) << "a stopped bridge reads nothing";
}

}  // namespace
