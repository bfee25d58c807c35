/*
 * Tests the stdio bridge from the page's side. The bridge reads newline-separated JSON from one
 * descriptor, dispatches each message on the main run loop to the BridgeRouter handler for its
 * "type", and writes outgoing messages as compact lines to another descriptor. The fixture wires
 * it to two pipes and installs it as the global bridge; it registers a "ping" handler that records
 * each message and stops the loop after pingsWanted of them. Tests write raw bytes, run the loop
 * under a timeout guard and read back what was written. They cover split and malformed input, end
 * of input, overlong lines, a page side that stops reading, batching of writes per turn, and stop.
 */
#include "webshell/host/stdio_bridge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <thread>

#include "foundation/log.h"
#include "foundation/run_loop.h"
#include "webshell/bridge.h"

namespace {

using foundation::RunLoop;
using nlohmann::json;

struct Pipe {
  // O_CLOEXEC keeps both ends from being inherited across exec.
  Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() { closeFd(fds[0]); }
  void closeWrite() { closeFd(fds[1]); }
  // Resetting to -1 after closing makes a second close, such as the destructor's after an explicit
  // closeWrite, do nothing.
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
    // Resetting the shared main loop and giving it a real clock lets the guard timer in
    // runUntilStopped fire in real time.
    RunLoop::main().reset();
    RunLoop::main().setClock(std::make_shared<foundation::RealClock>());
    webshell::BridgeRouter::shared().setHandler("ping", [this](const json& message) {
      pings.push_back(message);
      // Once any call comes from another thread, this stays false.
      onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
      // Stops on the exact count, so tests that leave pingsWanted at 0 must stop the loop some
      // other way, such as end of input.
      if (pings.size() == pingsWanted) RunLoop::main().stop();
    });
    webshell::setBridge(bridge);
  }
  ~StdioBridgeTest() override {
    // Teardown undoes the constructor in reverse order and leaves a clean loop for the next test.
    bridge->stop();
    webshell::setBridge(nullptr);
    webshell::BridgeRouter::shared().removeHandler("ping");
    RunLoop::main().reset();
  }

  void write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      // A pipe write may take only part of the bytes, so it is repeated until all are in.
      ssize_t n = ::write(input.fds[1], bytes.data() + done, bytes.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
  }

  // Runs the main loop until something stops it; false when the guard had to.
  bool runUntilStopped() {
    bool timedOut = false;
    // Stops the loop after 20 if nothing else has, and records that the guard did it.
    auto guard = RunLoop::main().performAfter(20, [&] {
      timedOut = true;
      RunLoop::main().stop();
    });
    RunLoop::main().run();
    RunLoop::main().cancel(guard);
    // Clears leftover tasks and timers so the next run starts empty.
    RunLoop::main().reset();
    return !timedOut;
  }

  // The next line the bridge wrote, waiting at most a few seconds for it.
  std::optional<std::string> readLine() {
    std::string line;
    char c;
    for (;;) {
      pollfd fd{output.fds[0], POLLIN, 0};
      // Each byte waits up to 5000 ms; a timeout or end of file gives nullopt instead of a partial
      // line.
      if (::poll(&fd, 1, 5000) != 1) return std::nullopt;
      if (::read(output.fds[0], &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
  }

  Pipe input, output;
  // The bridge reads input's read end and writes output's write end; the test writes to
  // input.fds[1] and reads output.fds[0].
  std::shared_ptr<webshell::Bridge> bridge =
      webshell::host::makeStdioBridge(input.fds[0], output.fds[1]);
  std::vector<json> pings;
  size_t pingsWanted = 0;
  std::thread::id mainThread = std::this_thread::get_id();
  bool onMainThread = true;
  foundation::LogCapture log;
};

TEST_F(StdioBridgeTest, CompleteLinesAreDispatchedInOrderOnTheMainLoop) {
  bridge->start();
  pingsWanted = 3;
  // The second ping is split across two writes, and a \r\n ending, an empty line and a non-JSON
  // line follow; only three pings must be dispatched, and one error line written.
  write(R"({"type":"ping","n":1})"
        "\n"
        R"({"type":"pi)");
  write(R"(ng","n":2})"
        "\r\n\n"
        "not json\n"
        R"({"type":"ping","n":3})"
        "\n");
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
  const json first = {
      {"type", "event"}, {"name", "x"}, {"data", {{"text", "two\nlines"}, {"n", 1.5}}}};
  bridge->send(first);
  // 0xff is not valid UTF-8; it must come out as U+FFFD (EF BF BD) rather than stopping the send.
  bridge->send({{"type", "result"}, {"message", std::string("bad \xff byte")}});
  auto line = readLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(json::parse(*line), first);
  // Compact output has no space after the colon or the comma.
  EXPECT_TRUE(line->starts_with(R"({"type":"event",)")) << *line;
  line = readLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(json::parse(*line)["message"], "bad \xEF\xBF\xBD byte") << "invalid UTF-8 is replaced";
}

TEST_F(StdioBridgeTest, EndOfInputDispatchesTheLastLineAndStopsTheLoop) {
  bridge->start();
  // The last ping has no newline, so it is end of input that makes it a line.
  write(R"({"type":"ping","n":1})"
        "\n"
        R"({"type":"ping","n":2})");
  input.closeWrite();
  // pingsWanted is 0 here, so only end of input can stop the loop before the guard does.
  ASSERT_TRUE(runUntilStopped()) << "end of input must stop the loop";
  ASSERT_EQ(pings.size(), 2u);
  EXPECT_EQ(pings[1]["n"], 2);
}

TEST_F(StdioBridgeTest, OverlongLineIsRefusedAndTheNextOneStillArrives) {
  bridge->start();
  pingsWanted = 1;
  // The overlong line is larger than a pipe holds, so writing it on this thread would block before
  // the loop ever reads.
  std::thread writer([this] {
    write(std::string(webshell::host::kMaxStdioLineBytes + 1, 'x') + "\n" +
          R"({"type":"ping","n":7})"
          "\n");
  });
  const bool stopped = runUntilStopped();
  writer.join();
  ASSERT_TRUE(stopped);
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0]["n"], 7);
  auto line = readLine();
  ASSERT_TRUE(line);
  // The refusal names the limit in bytes, and the line after it is still read and dispatched.
  EXPECT_EQ(json::parse(*line),
            json({{"type", "error"}, {"message", "message longer than 33554432 bytes"}}));
}

// Everything available on the output pipe now, without waiting.
std::string drain(int fd) {
  std::string bytes;
  char chunk[65536];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    // A zero timeout means this returns as soon as nothing more is waiting.
    if (::poll(&ready, 1, 0) != 1) return bytes;
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return bytes;
    bytes.append(chunk, static_cast<size_t>(n));
  }
}

size_t unreadBytes(int fd) {
  int count = 0;
  // FIONREAD reports how many bytes are waiting in the pipe.
  EXPECT_EQ(::ioctl(fd, FIONREAD, &count), 0);
  return static_cast<size_t>(count);
}

TEST_F(StdioBridgeTest, APageSideThatStopsReadingHoldsItsInputBackInsteadOfOurMemory) {
  // Each ping is answered with 16 KiB; the page side has written 4,000 pings (1 MB, 62 MiB of
  // answers) and reads nothing until the loop has nothing left to do.
  const std::string answer(16 * 1024, 'a');
  webshell::BridgeRouter::shared().setHandler("ping", [&](const json& message) {
    pings.push_back(message);
    bridge->send({{"type", "pong"}, {"n", message["n"]}, {"data", answer}});
  });
  constexpr int kPings = 4000;
  // Grows the input pipe to 1 MiB so all 4000 pings of about 250 bytes each can be written before
  // the bridge starts.
  ASSERT_GT(::fcntl(input.fds[1], F_SETPIPE_SZ, 1 << 20), 0);  // room for every ping at once
  std::string lines;
  // 220 bytes of padding bring each ping line to about 250 bytes.
  const std::string padding(220, 'p');
  for (int n = 1; n <= kPings; ++n) {
    lines += R"({"type":"ping","padding":")" + padding + R"(","n":)" + std::to_string(n) + "}\n";
  }
  write(lines);
  // Started only after the write, so the whole input is already waiting when the bridge begins
  // reading.
  bridge->start();

  RunLoop::main().runPending();  // returns: the loop is never blocked by the page side
  EXPECT_GT(pings.size(), 0u);
  // The bridge stops taking pings once its unsent output passes its bound, so fewer than 100 are
  // handled while nobody reads.
  EXPECT_LT(pings.size(), 100u) << "answers kept beyond the backlog bound";
  // At most 64 KiB of input may have been taken from the pipe; the rest must still be waiting
  // there.
  EXPECT_GE(unreadBytes(input.fds[0]), lines.size() - 64 * 1024)
      << "input is left where the page side put it";

  // Once the page side reads again, every ping is answered, once and in order.
  std::vector<int> answered;
  std::string partial;
  for (;;) {
    partial += drain(output.fds[0]);
    // Parses every complete line and keeps any partial tail for the next drain.
    for (size_t end; (end = partial.find('\n')) != std::string::npos; partial.erase(0, end + 1)) {
      answered.push_back(json::parse(partial.substr(0, end))["n"].get<int>());
    }
    if (answered.size() >= static_cast<size_t>(kPings)) break;
    // Each drain makes room, and running pending work lets the bridge write more and take more
    // input.
    RunLoop::main().runPending();
    pollfd more{output.fds[0], POLLIN, 0};
    // Fails if no more output appears within 5000 ms, which would mean the bridge stopped for
    // good.
    ASSERT_EQ(::poll(&more, 1, 5000), 1) << "stalled after " << answered.size() << " answers";
  }
  ASSERT_EQ(answered.size(), static_cast<size_t>(kPings));
  for (int n = 1; n <= kPings; ++n) ASSERT_EQ(answered[static_cast<size_t>(n - 1)], n);
}

TEST_F(StdioBridgeTest, WhatATurnSendsGoesOutInOneWriteWhenTheTurnEnds) {
  // A packet socket keeps the writes apart: one read takes exactly one write.
  int packets[2];
  // SOCK_SEQPACKET keeps each write a separate record, so a read returns exactly what one write
  // sent.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, packets), 0);
  auto packetBridge = webshell::host::makeStdioBridge(input.fds[0], packets[0]);
  // Replaces the fixture's bridge as the global one for this test.
  webshell::setBridge(packetBridge);
  packetBridge->start();
  auto nextWrite = [&] {
    char record[4096];
    pollfd ready{packets[1], POLLIN, 0};
    // Returns "" when no record is waiting.
    if (::poll(&ready, 1, 0) != 1) return std::string();
    ssize_t n = ::read(packets[1], record, sizeof record);
    return n > 0 ? std::string(record, static_cast<size_t>(n)) : std::string();
  };

  RunLoop::main().post([&] {
    for (int n = 1; n <= 3; ++n) packetBridge->send({{"type", "pong"}, {"n", n}});
  });
  // One turn sends three messages, and they must arrive as a single record of three lines.
  RunLoop::main().runOnce();
  EXPECT_EQ(
      nextWrite(),
      "{\"type\":\"pong\",\"n\":1}\n{\"type\":\"pong\",\"n\":2}\n{\"type\":\"pong\",\"n\":3}\n");

  // The next turn's answer is not held back for company.
  RunLoop::main().post([&] { packetBridge->send({{"type", "pong"}, {"n", 4}}); });
  RunLoop::main().runOnce();
  EXPECT_EQ(nextWrite(), "{\"type\":\"pong\",\"n\":4}\n");
  // No further record follows the fourth pong.
  EXPECT_EQ(nextWrite(), "");

  packetBridge->stop();
  ::close(packets[0]);
  ::close(packets[1]);
}

TEST_F(StdioBridgeTest, EndOfInputWaitsForWorkInFlightButNotForDelayedCalls) {
  std::thread worker;
  webshell::BridgeRouter::shared().setHandler("save", [&](const json&) {
    // Handed to a worker that posts its answer back, as a picture save does.
    worker = std::thread([this, token = RunLoop::main().beginOutsideWork()]() mutable {
      RunLoop::main().post([this, token = std::move(token)] { bridge->send({{"type", "saved"}}); });
    });
    RunLoop::main().post([this] { bridge->send({{"type", "queued"}}); });
    // A call delayed by 3600 must not keep the app alive after end of input.
    RunLoop::main().performAfter(3600, [this] { bridge->send({{"type", "much later"}}); });
  });
  bridge->start();
  write(R"({"type":"save"})"
        "\n");
  input.closeWrite();
  ASSERT_TRUE(runUntilStopped()) << "end of input must stop the loop";
  worker.join();
  auto first = readLine(), second = readLine();
  ASSERT_TRUE(first && second);
  // Compared as a set because the order of "saved" and "queued" is not fixed.
  EXPECT_EQ(std::set<std::string>({*first, *second}),
            std::set<std::string>({R"({"type":"saved"})", R"({"type":"queued"})"}));
  webshell::BridgeRouter::shared().removeHandler("save");
}

TEST_F(StdioBridgeTest, ALongLineIsParsedApartAndTheLinesAfterItWaitForIt) {
  bridge->start();
  pingsWanted = 3;
  const std::string picture(webshell::host::kStdioInlineParseBytes + 10, 'P');
  // Written from a thread because the three lines can exceed what the pipe holds.
  std::thread page([&] {
    write(R"({"type":"ping","n":1,"picture":")" + picture + "\"}\n" +
          R"({"type":"ping","n":2})"
          "\n" +
          R"({"type":"ping","n":3,"picture":")" + picture + "\"}\n");
  });
  const bool stopped = runUntilStopped();
  page.join();
  ASSERT_TRUE(stopped);
  ASSERT_EQ(pings.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pings[static_cast<size_t>(i)]["n"], i + 1);
  EXPECT_EQ(pings[0]["picture"], picture);
  EXPECT_TRUE(onMainThread);
}

TEST_F(StdioBridgeTest, StopReturnsWhileInputStaysOpenAndSilent) {
  bridge->start();
  bridge->stop();
  bridge->stop();  // twice is harmless
  write(R"({"type":"ping","n":1})"
        "\n");
  // The ping written after stop must not be dispatched even when pending work runs.
  RunLoop::main().runPending();
  EXPECT_TRUE(pings.empty()) << "a stopped bridge reads nothing";
}

}  // namespace
