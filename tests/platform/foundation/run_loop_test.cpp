#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/run_loop.h"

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
};

TEST_F(ManualLoop, ATurnRunsPostedThenQueuedThenDueCallsThenObservers) {
  loop.addTurnObserver(record("observer"));
  loop.performAfter(0, record("delayed"));
  loop.dispatchAsync(record("queued"));
  loop.post(record("posted"));
  loop.performAfter(1, record("later"));

  EXPECT_TRUE(loop.runOnce());
  EXPECT_EQ(ran, (std::vector<std::string>{"posted", "queued", "delayed", "observer"}));

  ran.clear();
  EXPECT_FALSE(loop.runOnce());  // nothing due: observers stay quiet too
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(loop.pendingTimerCount(), 1u);
}

TEST_F(ManualLoop, WorkQueuedDuringATurnWaitsForTheNextTurn) {
  loop.dispatchAsync([&] {
    ran.push_back("queued");
    loop.dispatchAsync(record("queued by queued"));
    loop.performAfter(0, record("delayed by queued"));
  });
  loop.performAfter(0, [&] {
    ran.push_back("delayed");
    loop.performAfter(0, record("delayed by delayed"));
    loop.dispatchAsync(record("queued by delayed"));
  });

  loop.runOnce();
  EXPECT_EQ(ran, (std::vector<std::string>{"queued", "delayed"}));
  loop.runOnce();
  EXPECT_EQ(ran, (std::vector<std::string>{"queued", "delayed", "queued by queued", "queued by delayed",
                                           "delayed by queued", "delayed by delayed"}));
}

TEST_F(ManualLoop, TrackingModeHoldsDelayedCallsButNotTheQueues) {
  loop.performAfter(0.5, record("delayed"));
  loop.setMode(RunLoopMode::Tracking);
  loop.dispatchAsync(record("queued"));
  loop.post(record("posted"));

  loop.runFor(2);
  EXPECT_EQ(ran, (std::vector<std::string>{"posted", "queued"}));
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
    loop.dispatchAsync(at("queued from 0.5"));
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

TEST_F(ManualLoop, ResetDropsEverythingAndClearsAStop) {
  loop.performAfter(1, record("delayed"));
  loop.dispatchAsync(record("queued"));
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

TEST(RunLoopRealClock, DueDelayedCallsAndTheMainQueueRunInRun) {
  RunLoop loop;
  std::vector<std::string> ran;
  loop.dispatchAsync([&] { ran.push_back("queued"); });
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

TEST(RunLoopRealClock, StopWhenIdleFinishesAcceptedWorkButNotDelayedCalls) {
  RunLoop loop;
  std::vector<std::string> ran;
  loop.performAfter(3600, [&] { ran.push_back("far-off timer"); });
  auto token = loop.beginOutsideWork();
  std::thread worker([&loop, &ran, token = std::move(token)]() mutable {
    // The result is posted with the token inside, so the loop counts the work until it has run.
    loop.post([&ran, token = std::move(token)] { ran.push_back("worker result"); });
  });
  loop.dispatchAsync([&] { ran.push_back("queued"); });
  loop.stopWhenIdle();
  loop.run();
  worker.join();
  EXPECT_EQ(ran, (std::vector<std::string>{"queued", "worker result"}));
  EXPECT_TRUE(loop.stopped());
}

}  // namespace
