#pragma once
// A libuv loop running on a thread of its own, for tests that talk to a server on that loop over
// real sockets from the test's thread (whose reads block): everything that touches the server runs
// on the loop's thread through call(), which waits for the answer.
#include <uv.h>

#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace http_test {

class UvLoopThread {
 public:
  UvLoopThread();
  ~UvLoopThread();  // runs what is still posted, then ends the loop's thread
  UvLoopThread(const UvLoopThread&) = delete;
  UvLoopThread& operator=(const UvLoopThread&) = delete;

  uv_loop_t* loop() { return &loop_; }

  // Runs `task` on the loop's thread and answers its result.
  template <class Task>
  auto call(Task task) -> std::invoke_result_t<Task> {
    using Result = std::invoke_result_t<Task>;
    std::packaged_task<Result()> packaged(std::move(task));
    auto result = packaged.get_future();
    post([&packaged] { packaged(); });
    return result.get();
  }
  // Calls `done` on the loop's thread, turn after turn, until it holds (at most ten seconds).
  bool waitFor(const std::function<bool()>& done);

 private:
  void post(std::function<void()> task);
  static void runPosted(uv_async_t* handle);

  uv_loop_t loop_{};
  uv_async_t wake_{};
  std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace http_test
