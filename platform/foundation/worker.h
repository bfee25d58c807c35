#pragma once
// One background thread that runs jobs in order from a bounded queue: heavy work (a picture's
// decode, encode and file sync) runs here, off the main loop, and a job hands its result back
// with RunLoop::post. When the queue is full a new job is refused at once (back-pressure), never
// queued without bound and never waited for.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace foundation {

class Worker {
 public:
  using Job = std::function<void()>;

  // `capacity`: how many jobs may wait while one runs.
  explicit Worker(size_t capacity);
  // Runs the jobs already accepted, then ends the thread.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Thread-safe. Queues `job`, or answers false at once, without it, when `capacity` jobs wait.
  // A job that throws is logged and dropped; the worker goes on with the next.
  bool trySubmit(Job job);
  size_t capacity() const { return capacity_; }

  // Blocks until no job is waiting or running (tests wait on this, never sleep).
  void waitUntilIdle();

 private:
  void runJobs();

  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable jobArrived_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace foundation
