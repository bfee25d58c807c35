#pragma once
// A worker whose thread is held by a first job until release(): what is submitted meanwhile waits
// in its queue, so a test sees work accepted but not yet done, and can fill the queue. Waits only
// on real events, never sleeps.
#include <future>
#include <memory>

#include "foundation/worker.h"

namespace testing_support {

class HeldWorker {
 public:
  explicit HeldWorker(size_t capacity) : worker_(std::make_shared<foundation::Worker>(capacity)) {
    std::promise<void> started;
    auto running = started.get_future();
    worker_->trySubmit([&started, released = releasedSignal_] {
      started.set_value();
      released.wait();
    });
    running.wait();  // the holding job has left the queue
  }
  ~HeldWorker() { release(); }
  HeldWorker(const HeldWorker&) = delete;
  HeldWorker& operator=(const HeldWorker&) = delete;

  const std::shared_ptr<foundation::Worker>& worker() const { return worker_; }
  void release() {
    if (released_) return;
    release_.set_value();
    released_ = true;
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> releasedSignal_ = release_.get_future().share();
  bool released_ = false;
  std::shared_ptr<foundation::Worker> worker_;
};

}  // namespace testing_support
