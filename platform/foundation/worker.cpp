#include "foundation/worker.h"

#include <exception>
#include <string>

#include "foundation/log.h"
#include "foundation/printable.h"

namespace foundation {

Worker::Worker(size_t capacity) : capacity_(capacity), thread_([this] { runJobs(); }) {}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  jobArrived_.notify_all();
  thread_.join();
}

bool Worker::trySubmit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= capacity_) return false;
    queue_.push_back(std::move(job));
  }
  jobArrived_.notify_one();
  return true;
}

void Worker::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !running_; });
}

void Worker::runJobs() {
  std::unique_lock lock(mutex_);
  for (;;) {
    jobArrived_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and every accepted job has run
    Job job = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      log("worker: a job failed: " +
          printableText(e.what()));  // the reason may quote what the job read
    } catch (...) {
      log("worker: a job failed");
    }
    job = nullptr;  // what it captured goes before the worker counts as idle
    lock.lock();
    running_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

}  // namespace foundation
