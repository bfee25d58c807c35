#include "foundation/run_loop.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "foundation/spin_wait.h"

namespace foundation {

double RealClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

RunLoop& RunLoop::main() {
  // Never destroyed: threads may still post while the process exits.
  static RunLoop* loop = new RunLoop();
  return *loop;
}

RunLoop::RunLoop(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

void RunLoop::setClock(std::shared_ptr<Clock> clock) { clock_ = std::move(clock); }

RunLoop::TimerId RunLoop::performAfter(double delay, Task task) {
  if (!(delay > 0)) delay = 0;  // negative and NaN delays mean "as soon as possible"
  TimerId id = nextTimerId_++;
  double due = now() + delay;
  // multimap::insert places equal keys after the existing ones, keeping scheduling order.
  timers_.insert({due, Timer{due, id, std::move(task)}});
  return id;
}

void RunLoop::cancel(TimerId id) {
  auto it = std::find_if(timers_.begin(), timers_.end(), [id](const auto& entry) { return entry.second.id == id; });
  if (it == timers_.end()) return;
  Task task = std::move(it->second.task);  // destroyed after the erase: its captures may call back in
  timers_.erase(it);
}

size_t RunLoop::pendingTimerCount() const { return timers_.size(); }

void RunLoop::dispatchAsync(Task task) {
  {
    std::lock_guard lock(mutex_);
    mainQueue_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void RunLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void RunLoop::addTurnObserver(Task observer) { turnObservers_.push_back(std::move(observer)); }

bool RunLoop::runOnce() {
  const TimerId firstLater = nextTimerId_;  // delayed calls made during this turn wait for the next
  std::vector<Task> posted;
  std::vector<Task> queued;
  {
    std::lock_guard lock(mutex_);
    posted.swap(posted_);
    queued.swap(mainQueue_);
  }
  bool ran = !posted.empty() || !queued.empty();
  for (auto& task : posted) task();
  for (auto& task : queued) task();
  if (mode_ == RunLoopMode::Default && runDueTimers(firstLater)) ran = true;
  if (ran) {
    auto observers = turnObservers_;  // an observer may add another
    for (auto& observer : observers) observer();
  }
  return ran;
}

bool RunLoop::runDueTimers(TimerId firstLater) {
  const double current = now();
  bool ran = false;
  // Look up the next one each time: a running call may cancel or add others.
  for (;;) {
    auto it = timers_.begin();
    while (it != timers_.end() && it->first <= current && it->second.id >= firstLater) ++it;
    if (it == timers_.end() || it->first > current) break;
    Task task = std::move(it->second.task);
    timers_.erase(it);
    task();
    ran = true;
    if (mode_ != RunLoopMode::Default) break;  // a call switched to tracking: the rest wait
  }
  return ran;
}

void RunLoop::runPending() {
  while (runOnce()) {
  }
}

void RunLoop::runUntil(double time) {
  auto* manual = dynamic_cast<ManualClock*>(clock_.get());
  if (!manual) {
    while (now() < time && !stopped()) {
      if (!runOnce()) waitForWork(time);
    }
    runPending();
    return;
  }
  for (;;) {
    runPending();
    if (mode_ != RunLoopMode::Default || timers_.empty()) break;
    double next = timers_.begin()->first;
    if (next > time || next <= manual->now()) break;
    manual->set(next);
  }
  if (time > manual->now()) manual->set(time);
  runPending();
}

void RunLoop::run() {
  while (!stopped()) {
    if (runOnce()) continue;
    {
      std::lock_guard lock(mutex_);
      if (stopWhenIdle_ && posted_.empty() && mainQueue_.empty() && outsideWork_ == 0) stop_ = true;
    }
    waitForWork(std::numeric_limits<double>::infinity());
  }
}

RunLoop::WorkToken RunLoop::beginOutsideWork() {
  {
    std::lock_guard lock(mutex_);
    ++outsideWork_;
  }
  return WorkToken(nullptr, [this](void*) {
    {
      std::lock_guard lock(mutex_);
      --outsideWork_;
    }
    wake_.notify_all();
  });
}

void RunLoop::stopWhenIdle() {
  {
    std::lock_guard lock(mutex_);
    stopWhenIdle_ = true;
  }
  wake_.notify_all();
}

void RunLoop::waitForWork(double until) {
  std::unique_lock lock(mutex_);
  auto woken = [this] {
    return stop_ || !posted_.empty() || !mainQueue_.empty() || (stopWhenIdle_ && outsideWork_ == 0);
  };
  if (woken()) return;
  double deadline = until;
  if (mode_ == RunLoopMode::Default && !timers_.empty()) deadline = std::min(deadline, timers_.begin()->first);
  if (std::isinf(deadline)) {
    spinThenWait(lock, wake_, woken);
    return;
  }
  double seconds = deadline - now();
  if (!(seconds > 0)) return;
  // Bounded so a far-off deadline cannot overflow the duration; the caller simply waits again.
  seconds = std::min(seconds, 3600.0);
  spinThenWait(lock, wake_, woken,
               std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(seconds)));
}

void RunLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

bool RunLoop::stopped() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

void RunLoop::reset() {
  // Move everything out first: destroying the tasks' captures may call back into the loop.
  std::vector<Task> posted;
  std::vector<Task> queued;
  {
    std::lock_guard lock(mutex_);
    posted.swap(posted_);
    queued.swap(mainQueue_);
    stop_ = false;
    stopWhenIdle_ = false;
  }
  auto timers = std::move(timers_);
  timers_.clear();
  auto observers = std::move(turnObservers_);
  turnObservers_.clear();
  mode_ = RunLoopMode::Default;
}

}  // namespace foundation
