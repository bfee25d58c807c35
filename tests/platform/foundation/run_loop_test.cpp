#include "foundation/run_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <uv.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using foundation::ManualClock;
using foundation::RunLoop;
using foundation::RunLoopMode;

// A loop of its own on a manual clock, and a log of what ran.
struct ManualLoop : testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(100.0);
  RunLoop loop{clock};
  std::vector<std::string> ran;

  RunLoop::Task record(std::string name) {
    return [this, name] { ran.push_back(name); };
  }
  static int fds(uv_poll_t* handle) {
    uv_os_fd_t fd = -1;
    uv_fileno(reinterpret_cast<uv_handle_t*>(handle), &fd);
    return fd;
  }
};

TEST_F(ManualLoop, ATurnRunsPostedTasksInOrderThenDueCallsThenObservers) {
  loop.addTurnObserver(record("observer"));
  loop.performAfter(0, record("delayed"));
  loop.post(record("posted 1"));
  loop.post(record("posted 2"));
  loop.performAfter(1, record("later"));

  EXPECT_TRUE(loop.runOnce());
  EXPECT_EQ(ran, (std::vector<std::string>{"posted 1", "posted 2", "delayed", "observer"}));

  ran.clear();
  EXPECT_FALSE(loop.runOnce());  // nothing due: observers stay quiet too
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(loop.pendingTimerCount(), 1u);
}

TEST_F(ManualLoop, WorkQueuedDuringATurnWaitsForTheNextTurn) {
  loop.post([&] {
    ran.push_back("queued");
    loop.post(record("queued by queued"));
    loop.performAfter(0, record("delayed by queued"));
  });
  loop.performAfter(0, [&] {
    ran.push_back("delayed");
    loop.performAfter(0, record("delayed by delayed"));
    loop.post(record("queued by delayed"));
  });

  loop.runOnce();
  EXPECT_EQ(ran, (std::vector<std::string>{"queued", "delayed"}));
  loop.runOnce();
  EXPECT_EQ(ran,
            (std::vector<std::string>{"queued", "delayed", "queued by queued", "queued by delayed",
                                      "delayed by queued", "delayed by delayed"}));
}

TEST_F(ManualLoop, TrackingModeHoldsDelayedCallsButNotPostedTasks) {
  loop.performAfter(0.5, record("delayed"));
  loop.setMode(RunLoopMode::Tracking);
  loop.post(record("posted"));

  loop.runFor(2);
  EXPECT_EQ(ran, (std::vector<std::string>{"posted"}));
  EXPECT_DOUBLE_EQ(clock->now(), 102);
  EXPECT_EQ(loop.pendingTimerCount(), 1u);

  loop.setMode(RunLoopMode::Default);
  loop.runPending();
  EXPECT_EQ(ran.back(), "delayed");
}

TEST_F(ManualLoop, ADelayedCallSwitchingToTrackingHoldsTheRest) {
  loop.performAfter(1, [&] {
    ran.push_back("first");
    loop.setMode(RunLoopMode::Tracking);
  });
  loop.performAfter(1, record("second"));
  loop.runFor(5);
  EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
}

TEST_F(ManualLoop, RunUntilStepsTheClockToEachDelayedCallInTimeOrder) {
  std::vector<std::pair<std::string, double>> seen;
  auto at = [&](std::string name) { return [&, name] { seen.emplace_back(name, clock->now()); }; };
  loop.performAfter(2, at("2"));
  loop.performAfter(1, at("1a"));
  loop.performAfter(0.5, [&] {
    seen.emplace_back("0.5", clock->now());
    loop.performAfter(1, at("1.5 from 0.5"));  // made while running: still in time order
    loop.post(at("queued from 0.5"));
  });
  loop.performAfter(1, at("1b"));
  auto cancelled = loop.performAfter(1, at("cancelled"));
  loop.performAfter(3, at("exactly at the end"));
  loop.performAfter(3.001, at("after the end"));
  loop.cancel(cancelled);

  loop.runUntil(103);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, double>>{{"0.5", 100.5},
                                                               {"queued from 0.5", 100.5},
                                                               {"1a", 101},
                                                               {"1b", 101},
                                                               {"1.5 from 0.5", 101.5},
                                                               {"2", 102},
                                                               {"exactly at the end", 103}}));
  EXPECT_DOUBLE_EQ(clock->now(), 103);
  EXPECT_EQ(loop.pendingTimerCount(), 1u);
}

TEST_F(ManualLoop, ADelayedCallHoldsItsCapturesUntilItRunsOrIsCancelled) {
  auto runs = std::make_shared<int>(0);
  auto dropped = std::make_shared<int>(0);
  std::weak_ptr<int> runsWatch = runs, droppedWatch = dropped;
  loop.performAfter(1, [runs] { ++*runs; });
  auto id = loop.performAfter(1, [dropped] { ++*dropped; });
  runs.reset();
  dropped.reset();

  EXPECT_FALSE(runsWatch.expired());
  loop.cancel(id);
  EXPECT_TRUE(droppedWatch.expired());
  loop.runFor(1);
  EXPECT_TRUE(runsWatch.expired());
}

// An observer that adds observers moves the list it is called from; it still runs whole, and the
// ones it added start on the next turn.
TEST_F(ManualLoop, ObserversAddedByAnObserverStartOnTheNextTurn) {
  const std::string name = "adder";  // read after the adding, from the observer's own captures
  loop.addTurnObserver([this, name] {
    for (int i = 0; i < 8; ++i) loop.addTurnObserver(record("added"));
    ran.push_back(name);
  });
  loop.post([] {});
  loop.runOnce();
  EXPECT_EQ(ran, (std::vector<std::string>{"adder"}));

  ran.clear();
  loop.post([] {});
  loop.runOnce();
  ASSERT_EQ(ran.size(), 9u);
  EXPECT_EQ(ran.front(), "adder");
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "added"), 8);
}

TEST_F(ManualLoop, ResetDropsEverythingAndClearsAStop) {
  loop.performAfter(1, record("delayed"));
  loop.post(record("posted"));
  loop.addTurnObserver(record("observer"));
  loop.setMode(RunLoopMode::Tracking);
  loop.stop();

  loop.reset();
  EXPECT_FALSE(loop.stopped());
  EXPECT_EQ(loop.mode(), RunLoopMode::Default);
  EXPECT_EQ(loop.pendingTimerCount(), 0u);
  loop.runFor(5);
  EXPECT_TRUE(ran.empty());
}

TEST_F(ManualLoop, EndOfTurnTasksRunAfterTheObserversOnceAndAtOnceOutsideATurn) {
  loop.addTurnObserver(record("observer"));
  loop.post([&] {
    ran.push_back("queued");
    loop.atEndOfTurn([&] {
      ran.push_back("end");
      loop.atEndOfTurn(record("end asked by end"));
    });
  });
  loop.runOnce();
  EXPECT_EQ(ran, (std::vector<std::string>{"queued", "observer", "end", "end asked by end"}));

  ran.clear();
  loop.atEndOfTurn(record("outside a turn"));
  EXPECT_EQ(ran, (std::vector<std::string>{"outside a turn"}));
  EXPECT_FALSE(loop.runOnce());
  EXPECT_EQ(ran.size(), 1u);
}

// A stop lets the task in hand finish and runs nothing after it, not even the rest of the turn.
TEST_F(ManualLoop, AStopIsSeenBetweenTasksAndNothingMoreRuns) {
  loop.post(record("posted 1"));
  loop.post([&] {
    ran.push_back("posted 2 stops");
    loop.stop();
    loop.post(record("posted during the turn"));
  });
  loop.post(record("posted 3"));
  loop.performAfter(0, record("delayed"));
  loop.runOnce();
  EXPECT_EQ(ran, (std::vector<std::string>{"posted 1", "posted 2 stops"}));

  loop.runOnce();  // a stop stands: still nothing
  EXPECT_EQ(ran.size(), 2u);
}

// Both ends of a pipe, closed at the end of the test unless a test closed them first.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  int readEnd() const { return fds[0]; }
  void put(const char* text) {
    ASSERT_EQ(::write(fds[1], text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
  }
  void closeEnd(int i) {
    ::close(fds[i]);
    fds[i] = -1;
  }
  int fds[2] = {-1, -1};
};

TEST_F(ManualLoop, AReadyDescriptorRunsItsCallbackInTheTurnBeforeTheQueues) {
  Pipe pipe;
  std::vector<short> seen;
  loop.addDescriptor(pipe.readEnd(), POLLIN, [&](short revents) {
    seen.push_back(revents);
    char buffer[16];
    (void)!::read(pipe.readEnd(), buffer, sizeof buffer);
    ran.push_back("readable");
  });
  EXPECT_FALSE(loop.runOnce()) << "nothing to read yet";

  pipe.put("x");
  loop.post(record("queued"));
  EXPECT_TRUE(loop.runOnce());
  EXPECT_EQ(ran, (std::vector<std::string>{"readable", "queued"}));
  EXPECT_EQ(seen, std::vector<short>{POLLIN});
  EXPECT_FALSE(loop.runOnce()) << "read empty: not ready any more";
}

TEST_F(ManualLoop, APausedSourceIsNotWatchedEvenForHangUpsUntilResumed) {
  Pipe pipe;
  std::vector<short> seen;
  auto id = loop.addDescriptor(pipe.readEnd(), 0, [&](short revents) { seen.push_back(revents); });
  pipe.put("x");
  pipe.closeEnd(1);
  EXPECT_FALSE(loop.runOnce());
  EXPECT_TRUE(seen.empty());

  loop.updateDescriptor(id, POLLIN);
  EXPECT_TRUE(loop.runOnce());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0] & POLLIN);
  EXPECT_TRUE(seen[0] & POLLHUP);

  loop.updateDescriptor(id, 0);
  EXPECT_FALSE(loop.runOnce());
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ManualLoop, ACallbackMayRemoveItselfAndASourceThatIsAlsoReady) {
  Pipe first, second;
  first.put("x");
  second.put("x");
  RunLoop::SourceId firstId = 0, secondId = 0;
  int calls = 0;
  auto removeBoth = [&](short) {
    ++calls;
    loop.removeDescriptor(firstId);
    loop.removeDescriptor(secondId);
  };
  firstId = loop.addDescriptor(first.readEnd(), POLLIN, removeBoth);
  secondId = loop.addDescriptor(second.readEnd(), POLLIN, removeBoth);
  EXPECT_TRUE(loop.runOnce());
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(loop.runOnce());
}

TEST_F(ManualLoop, ADescriptorClosedUnderItsSourceIsReportedOnceNotForever) {
  Pipe pipe;
  int calls = 0;
  short last = 0;
  loop.addDescriptor(pipe.readEnd(), POLLIN, [&](short revents) {
    ++calls;
    last = revents;
  });
  pipe.closeEnd(0);
  EXPECT_TRUE(loop.runOnce());
  EXPECT_FALSE(loop.runOnce());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(last, POLLNVAL);
}

// A descriptor epoll cannot watch (a regular file) is always ready, as poll() reports it.
TEST_F(ManualLoop, ARegularFileIsAlwaysReadyLikePollSaysAndDoesNotBlockTheLoop) {
  char path[] = "/tmp/run-loop-file-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::unlink(path);
  std::vector<short> seen;
  auto id = loop.addDescriptor(fd, POLLIN, [&](short revents) { seen.push_back(revents); });
  EXPECT_TRUE(loop.runOnce());
  EXPECT_TRUE(loop.runOnce());
  EXPECT_EQ(seen, (std::vector<short>{POLLIN, POLLIN}));
  loop.updateDescriptor(id, 0);
  EXPECT_FALSE(loop.runOnce());
  loop.removeDescriptor(id);
  ::close(fd);
}

// Another library's handle on the same libuv loop (the page server's sockets) runs inside a turn,
// before the queues, like a source of the loop's own.
TEST_F(ManualLoop, AForeignLibuvHandleRunsInsideATurnBeforeTheQueues) {
  Pipe pipe;
  uv_poll_t poll{};
  ASSERT_EQ(uv_poll_init(loop.uvLoop(), &poll, pipe.readEnd()), 0);
  poll.data = this;
  uv_poll_start(&poll, UV_READABLE, [](uv_poll_t* handle, int, int) {
    auto* test = static_cast<ManualLoop*>(handle->data);
    char buffer[8];
    (void)!::read(test->fds(handle), buffer, sizeof buffer);
    test->ran.push_back("foreign");
  });
  pipe.put("x");
  loop.post(record("queued"));
  loop.runOnce();
  EXPECT_EQ(ran, (std::vector<std::string>{"foreign", "queued"}));
  uv_close(reinterpret_cast<uv_handle_t*>(&poll), nullptr);
  loop.runOnce();  // the close completes before `poll` goes
}

// run() on the real clock: every wake-up here comes from a post or a stop, never from time passing.
TEST(RunLoopRealClock, APostFromAnotherThreadWakesRunAndStopEndsIt) {
  RunLoop loop;
  std::thread::id ranOn;
  std::thread other([&] {
    std::promise<void> done;
    loop.post([&] {
      ranOn = std::this_thread::get_id();
      done.set_value();
    });
    done.get_future().wait();  // run() is blocked until the post wakes it
    loop.stop();
  });
  loop.run();
  other.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(loop.stopped());
}

TEST(RunLoopRealClock, DueDelayedCallsAndPostedTasksRunInRun) {
  RunLoop loop;
  std::vector<std::string> ran;
  loop.post([&] { ran.push_back("queued"); });
  loop.performAfter(0, [&] {
    ran.push_back("delayed");
    loop.stop();
  });
  loop.run();
  EXPECT_EQ(ran, (std::vector<std::string>{"queued", "delayed"}));

  loop.post([&] { ran.push_back("after stop"); });
  loop.run();  // a stop request stands until reset()
  EXPECT_EQ(ran.size(), 2u);
}

TEST(RunLoopRealClock, RunSleepsInPollUntilADescriptorIsReady) {
  RunLoop loop;
  Pipe pipe;
  std::thread::id ranOn;
  std::string got;
  loop.addDescriptor(pipe.readEnd(), POLLIN, [&](short) {
    ranOn = std::this_thread::get_id();
    char buffer[16];
    ssize_t count = ::read(pipe.readEnd(), buffer, sizeof buffer);
    if (count > 0) got.assign(buffer, static_cast<size_t>(count));
    loop.stop();
  });
  std::thread writer([&] {
    std::promise<void> running;
    loop.post([&] { running.set_value(); });
    running.get_future().wait();  // the loop is running; the write comes while it waits
    pipe.put("ping");
  });
  loop.run();
  writer.join();
  EXPECT_EQ(got, "ping");
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(RunLoopRealClock, AForeignHandleWakesRunAndTheTurnObserversSeeWhatItDid) {
  RunLoop loop;
  Pipe pipe;
  struct Seen {
    RunLoop* loop;
    int fd;
    std::string got;
  } seen{&loop, pipe.readEnd(), {}};
  std::string observed;
  loop.addTurnObserver([&] {
    observed = seen.got;
    if (!seen.got.empty()) loop.stop();
  });
  uv_poll_t poll{};
  ASSERT_EQ(uv_poll_init(loop.uvLoop(), &poll, pipe.readEnd()), 0);
  poll.data = &seen;
  uv_poll_start(&poll, UV_READABLE, [](uv_poll_t* handle, int, int) {
    auto* seen = static_cast<Seen*>(handle->data);
    char buffer[16];
    ssize_t count = ::read(seen->fd, buffer, sizeof buffer);
    if (count > 0) seen->got.assign(buffer, static_cast<size_t>(count));
  });
  std::thread writer([&] {
    std::promise<void> running;
    loop.post([&] { running.set_value(); });
    running.get_future().wait();
    pipe.put("ping");
  });
  loop.run();
  writer.join();
  EXPECT_EQ(observed, "ping");
  uv_close(reinterpret_cast<uv_handle_t*>(&poll), nullptr);
  loop.reset();
  loop.runOnce();
}

TEST(RunLoopRealClock, StopWhenIdleFinishesAcceptedWorkButNotDelayedCalls) {
  RunLoop loop;
  std::vector<std::string> ran;
  loop.performAfter(3600, [&] { ran.push_back("far-off timer"); });
  auto token = loop.beginOutsideWork();
  std::promise<void> queuedRan;
  std::thread worker([&loop, &ran, &queuedRan, token = std::move(token)]() mutable {
    // Finishes only after the loop has run out of queued work, which must not stop it. The result
    // is posted with the token inside, so the loop counts the work until it has run.
    queuedRan.get_future().wait();
    loop.post([&ran, token = std::move(token)] { ran.push_back("worker result"); });
  });
  loop.post([&] {
    ran.push_back("queued");
    queuedRan.set_value();
  });
  loop.stopWhenIdle();
  loop.run();
  worker.join();
  // The worker's post may land before or after the queued task; both must have run.
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, (std::vector<std::string>{"queued", "worker result"}));
  EXPECT_TRUE(loop.stopped());
}

TEST(RunLoopRealClock, ATokenDroppedWithoutAResultWakesAnIdleLoopToStop) {
  // Work that ends without posting anything back (a refused job): the loop sleeps with nothing
  // queued, and only the token's release can wake it to stop.
  RunLoop loop;
  auto token = loop.beginOutsideWork();
  std::promise<void> loopRan;
  std::thread worker([&loopRan, token = std::move(token)]() mutable {
    loopRan.get_future().wait();
    token.reset();
  });
  loop.post([&] { loopRan.set_value(); });
  loop.stopWhenIdle();
  loop.run();  // returns only once the token is gone
  worker.join();
  EXPECT_TRUE(loop.stopped());
}

}  // namespace
