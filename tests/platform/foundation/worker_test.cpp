/*
 * Tests the bounded job queue. Jobs run in submission order on one thread that is not the
 * caller's, a full queue refuses a job at once, a job that throws is logged on one line without
 * stopping later jobs, and ending the worker first runs every job it accepted. Record collects job
 * names and thread ids under a mutex, because jobs write from the worker's thread while the test
 * reads after waitUntilIdle.
 */
#include "foundation/worker.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "support/held_worker.h"

namespace {

using foundation::Worker;
using testing_support::HeldWorker;

// What the jobs did, from the worker's thread.
struct Record {
  std::mutex mutex;
  std::vector<std::string> ran;
  std::vector<std::thread::id> threads;

  // The closure copies name and captures this, so the Record must outlive every job submitted with
  // it.
  Worker::Job job(std::string name) {
    return [this, name] {
      std::lock_guard lock(mutex);
      ran.push_back(name);
      threads.push_back(std::this_thread::get_id());
    };
  }
};

TEST(WorkerTest, RunsJobsInOrderOnItsOwnThread) {
  Record record;
  Worker worker(8);
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(worker.trySubmit(record.job(name)));
  worker.waitUntilIdle();

  EXPECT_EQ(record.ran, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_NE(record.threads[0], std::this_thread::get_id());
  EXPECT_EQ(record.threads[0], record.threads[2]);  // one thread, one job at a time
}

TEST(WorkerTest, FullQueueRefusesAtOnceAndTakesJobsAgainWhenItDrains) {
  Record record;
  // While held, the worker's thread runs nothing, so two queued jobs fill this queue of 2 and a
  // third is refused. After release and draining, the queue accepts a job again.
  HeldWorker held(2);  // its thread busy: jobs now wait in the queue
  Worker& worker = *held.worker();
  EXPECT_TRUE(worker.trySubmit(record.job("1")));
  EXPECT_TRUE(worker.trySubmit(record.job("2")));
  EXPECT_FALSE(worker.trySubmit(record.job("refused")));

  held.release();
  worker.waitUntilIdle();
  EXPECT_TRUE(worker.trySubmit(record.job("3")));
  worker.waitUntilIdle();
  EXPECT_EQ(record.ran, (std::vector<std::string>{"1", "2", "3"}));
}

TEST(WorkerTest, AJobThatThrowsIsLoggedAndTheNextStillRuns) {
  foundation::LogCapture log;
  Record record;
  Worker worker(4);
  worker.trySubmit([] { throw std::runtime_error("out of paper"); });
  worker.trySubmit(record.job("next"));
  worker.waitUntilIdle();
  EXPECT_TRUE(log.contains("worker: a job failed: out of paper"));
  EXPECT_EQ(record.ran, std::vector<std::string>{"next"});
}

TEST(WorkerTest, AFailedJobsReasonStaysOnOneLogLine) {
  foundation::LogCapture log;
  Worker worker(1);
  // The newline in the message is escaped in the log, so the text after it cannot pass for a line
  // of its own.
  worker.trySubmit([] { throw std::runtime_error("bad byte\nworker: forged"); });
  worker.waitUntilIdle();
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"worker: a job failed: bad byte\\nworker: forged"});
}

TEST(WorkerTest, EndingRunsEveryAcceptedJobFirst) {
  Record record;
  {
    HeldWorker held(4);
    for (const char* name : {"a", "b"}) held.worker()->trySubmit(record.job(name));
  }  // released, then the worker ends
  EXPECT_EQ(record.ran, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
