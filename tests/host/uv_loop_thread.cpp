/*
 * Runs a libuv loop on its own thread and feeds it work from other threads: post() queues a task
 * under the mutex and wakes the loop through the async handle, whose callback then runs the queued
 * tasks on the loop's thread.
 */
#include "uv_loop_thread.h"

#include <chrono>

namespace http_test {

UvLoopThread::UvLoopThread() {
  uv_loop_init(&loop_);
  uv_async_init(&loop_, &wake_, runPosted);
  wake_.data = this;
  thread_ = std::thread([this] { uv_run(&loop_, UV_RUN_DEFAULT); });
}

UvLoopThread::~UvLoopThread() {
  post([this] {
    ending_ = true;
    // Whatever else still has a handle on the loop (a server being let go of) runs to its end.
    uv_close(reinterpret_cast<uv_handle_t*>(&wake_), nullptr);
  });
  thread_.join();
  uv_loop_close(&loop_);
}

void UvLoopThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
  }
  uv_async_send(&wake_);
}

void UvLoopThread::runPosted(uv_async_t* handle) {
  auto* self = static_cast<UvLoopThread*>(handle->data);
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard lock(self->mutex_);
    // Swapping out the whole queue frees the mutex before any task runs, so a task that posts more
    // work does not block on it; that work runs on a later wake-up.
    tasks.swap(self->posted_);
  }
  for (auto& task : tasks) task();
}

bool UvLoopThread::waitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (call([&] { return done(); })) return true;
    std::this_thread::yield();
  }
  return false;
}

}  // namespace http_test
