#include "foundation/run_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <uv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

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

struct RunLoop::Uv {
  uv_loop_t loop{};
  uv_async_t wake{};   // written by other threads while the loop sleeps
  uv_timer_t timer{};  // the next delayed call's deadline while the loop sleeps
};

struct RunLoop::PollHandle {
  uv_poll_t handle{};
  RunLoop* loop;
  SourceId id;
};

namespace {

[[noreturn]] void failUv(const char* what, int status) {
  throw std::runtime_error(std::string("run loop: ") + what + ": " + uv_strerror(status));
}

// Whether a descriptor still exists.
bool descriptorOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

RunLoop::RunLoop(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), uv_(std::make_unique<Uv>()) {
  if (int status = uv_loop_init(&uv_->loop); status < 0) failUv("no libuv loop", status);
  uv_->loop.data = this;
  if (int status = uv_async_init(&uv_->loop, &uv_->wake, [](uv_async_t*) {}); status < 0) {
    uv_loop_close(&uv_->loop);
    failUv("no wake-up handle", status);
  }
  uv_timer_init(&uv_->loop, &uv_->timer);
}

RunLoop::~RunLoop() {
  for (auto& [id, source] : sources_) {
    if (source.poll) closePoll(source.poll);
  }
  uv_close(reinterpret_cast<uv_handle_t*>(&uv_->wake), nullptr);
  uv_close(reinterpret_cast<uv_handle_t*>(&uv_->timer), nullptr);
  // Closing completes on the next pass; a library that left handles open keeps the loop (its
  // memory is then left behind rather than freed under it).
  uv_run(&uv_->loop, UV_RUN_NOWAIT);
  if (uv_loop_close(&uv_->loop) != 0) (void)uv_.release();
}

void RunLoop::closePoll(PollHandle* poll) {
  // The handle's memory goes once libuv is done with it.
  uv_close(reinterpret_cast<uv_handle_t*>(&poll->handle),
           [](uv_handle_t* closed) { delete static_cast<PollHandle*>(closed->data); });
}

uv_loop_t* RunLoop::uvLoop() {
  return &uv_->loop;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
  clock_ = std::move(clock);
}

RunLoop::TimerId RunLoop::performAfter(double delay, Task task) {
  if (!(delay > 0)) delay = 0;  // negative and NaN delays mean "as soon as possible"
  TimerId id = nextTimerId_++;
  double due = now() + delay;
  // multimap::insert places equal keys after the existing ones, keeping scheduling order.
  timers_.insert({due, Timer{due, id, std::move(task)}});
  return id;
}

void RunLoop::cancel(TimerId id) {
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [id](const auto& entry) { return entry.second.id == id; });
  if (it == timers_.end()) return;
  Task task =
      std::move(it->second.task);  // destroyed after the erase: its captures may call back in
  timers_.erase(it);
}

size_t RunLoop::pendingTimerCount() const {
  return timers_.size();
}

template <typename Change>
void RunLoop::changeAndWake(Change&& change) {
  {
    std::lock_guard lock(mutex_);
    change();
    if (!sleeping_ || wakeSent_) return;  // awake: it looks at the queues before it sleeps
    wakeSent_ = true;
  }
  uv_async_send(&uv_->wake);
}

void RunLoop::post(Task task) {
  changeAndWake([&] { posted_.push_back(std::move(task)); });
}

void RunLoop::addTurnObserver(Task observer) {
  turnObservers_.push_back(std::move(observer));
}

void RunLoop::atEndOfTurn(Task task) {
  if (!inTurn_) {
    task();
    return;
  }
  endOfTurn_.push_back(std::move(task));
}

RunLoop::SourceId RunLoop::addDescriptor(int fd, short events,
                                         std::function<void(short revents)> onReady) {
  const SourceId id = nextSourceId_++;
  Source source{fd, events, std::make_shared<std::function<void(short)>>(std::move(onReady))};
  auto poll = std::make_unique<PollHandle>();
  poll->loop = this;
  poll->id = id;
  if (uv_poll_init(&uv_->loop, &poll->handle, fd) == 0) {
    poll->handle.data = poll.get();
    source.poll = poll.release();
  }
  auto& added = sources_.emplace(id, std::move(source)).first->second;
  startWatching(id, added);
  return id;
}

void RunLoop::startWatching(SourceId, Source& source) {
  if (!source.poll) return;
  if (source.events == 0) {
    uv_poll_stop(&source.poll->handle);
    source.armed = false;
    return;
  }
  int watched = 0;
  if (source.events & POLLIN) watched |= UV_READABLE;
  if (source.events & POLLOUT) watched |= UV_WRITABLE;
  if (source.events & POLLPRI) watched |= UV_PRIORITIZED;
  uv_poll_start(&source.poll->handle, watched, [](uv_poll_t* handle, int status, int) {
    auto* poll = static_cast<PollHandle*>(handle->data);
    poll->loop->pollReported(poll->id, status);
  });
  source.armed = true;
}

void RunLoop::updateDescriptor(SourceId id, short events) {
  auto found = sources_.find(id);
  if (found == sources_.end() || found->second.events == events) return;
  found->second.events = events;
  startWatching(id, found->second);
}

void RunLoop::removeDescriptor(SourceId id) {
  auto found = sources_.find(id);
  if (found == sources_.end()) return;
  auto onReady = std::move(found->second.onReady);  // released after the erase: it may call back in
  if (PollHandle* poll = found->second.poll) {
    uv_poll_stop(&poll->handle);  // a report already gathered for it is dropped
    closePoll(poll);
  }
  sources_.erase(found);
}

void RunLoop::pollReported(SourceId id, int status) {
  // Looked up again: an earlier callback may have removed or paused this source.
  auto found = sources_.find(id);
  if (found == sources_.end() || found->second.events == 0 || stopped()) return;
  Source& source = found->second;
  // libuv folds hang-ups into readiness; the source is told exactly what poll() sees.
  pollfd exact{source.fd, source.events, 0};
  while (::poll(&exact, 1, 0) < 0 && errno == EINTR) {
  }
  if (status < 0)
    startWatching(id, source);  // libuv stopped it on an error; poll() goes on reporting
  if (exact.revents == 0) return;
  if (exact.revents & POLLNVAL) updateDescriptor(id, 0);  // closed under us: would report forever
  sourceRan_ = true;
  auto onReady = source.onReady;
  (*onReady)(exact.revents);
}

bool RunLoop::runAlwaysReadySources() {
  bool ran = false;
  for (auto it = sources_.begin(); it != sources_.end();) {
    const SourceId id = it->first;
    if (!it->second.poll && it->second.events != 0 && !stopped()) {
      pollfd exact{it->second.fd, it->second.events, 0};
      while (::poll(&exact, 1, 0) < 0 && errno == EINTR) {
      }
      if (exact.revents != 0) {
        if (exact.revents & POLLNVAL) it->second.events = 0;
        auto onReady = it->second.onReady;
        (*onReady)(exact.revents);
        ran = true;
      }
    }
    it = sources_.upper_bound(id);  // the callback may have changed the map
  }
  return ran;
}

void RunLoop::reportClosedDescriptors() {
  for (auto it = sources_.begin(); it != sources_.end();) {
    const SourceId id = it->first;
    Source& source = it->second;
    if (source.armed) {
      source.armed = false;
      if (source.events != 0 && !descriptorOpen(source.fd)) {
        // libuv would end the process on the closed descriptor: stop it first, then report.
        source.events = 0;
        uv_poll_stop(&source.poll->handle);
        auto onReady = source.onReady;
        sourceRan_ = true;
        (*onReady)(POLLNVAL);
      }
    }
    it = sources_.upper_bound(id);
  }
}

bool RunLoop::turn(Wait wait, double until) {
  const TimerId firstLater = nextTimerId_;  // delayed calls made during this turn wait for the next
  struct TurnEnd {
    RunLoop& loop;
    bool outer;  // a turn run from inside another (a nested loop) leaves the outer one in its turn
    ~TurnEnd() { loop.inTurn_ = outer; }
  } turnEnd{*this, inTurn_};
  inTurn_ = true;

  bool ran = false;
  if (!inUvRun_) {
    sourceRan_ = false;
    reportClosedDescriptors();
    bool sleep = false;
    if (wait == Wait::UntilWork) {
      double deadline = until;
      if (mode_ == RunLoopMode::Default && !timers_.empty())
        deadline = std::min(deadline, timers_.begin()->first);
      const double seconds = deadline - now();
      if (seconds > 0 && prepareToSleep()) {
        sleep = true;
        if (!std::isinf(seconds)) {
          // Whole milliseconds, rounded up so that the wake never comes before the deadline;
          // bounded so that a far-off deadline cannot overflow (the caller simply waits again).
          const double ms = std::ceil(std::min(seconds, 3600.0) * 1000.0);
          uv_update_time(&uv_->loop);
          uv_timer_start(
              &uv_->timer, [](uv_timer_t*) {}, static_cast<uint64_t>(ms), 0);
        }
      }
    }
    inUvRun_ = true;
    uv_run(&uv_->loop, sleep ? UV_RUN_ONCE : UV_RUN_NOWAIT);
    inUvRun_ = false;
    if (sleep) {
      uv_timer_stop(&uv_->timer);
      std::lock_guard lock(mutex_);
      sleeping_ = false;
    }
    // A sleep ended by another library's descriptor counts too: what it handled may have changed
    // what the turn's observers look at.
    ran = sourceRan_ || sleep;
    if (runAlwaysReadySources()) ran = true;
  }
  std::vector<Task> posted;
  {
    std::lock_guard lock(mutex_);
    posted.swap(posted_);
  }
  if (!posted.empty()) ran = true;
  if (runPosted(posted) && mode_ == RunLoopMode::Default && runDueTimers(firstLater)) {
    ran = true;
  }
  if (ran) {
    // Observers added meanwhile wait for the next turn; each runs from a copy, since one that adds
    // another may move the list (a copy of a small callable allocates nothing).
    const size_t count = turnObservers_.size();
    for (size_t i = 0; i < count && i < turnObservers_.size(); ++i) {
      Task observer = turnObservers_[i];
      observer();
    }
  }
  runEndOfTurnTasks();
  return ran;
}

bool RunLoop::runOnce() {
  return turn(Wait::No, 0);
}

bool RunLoop::runPosted(std::vector<Task>& tasks) {
  for (size_t i = 0; i < tasks.size(); ++i) {
    if (stopped()) {
      // What did not run goes back in front of what was queued meanwhile, in order.
      std::lock_guard lock(mutex_);
      posted_.insert(posted_.begin(),
                     std::make_move_iterator(tasks.begin() + static_cast<ptrdiff_t>(i)),
                     std::make_move_iterator(tasks.end()));
      return false;
    }
    tasks[i]();
  }
  return !stopped();
}

void RunLoop::runEndOfTurnTasks() {
  // A task may ask for another; it runs in this same ending.
  while (!endOfTurn_.empty()) {
    auto tasks = std::move(endOfTurn_);
    endOfTurn_.clear();
    for (auto& task : tasks) task();
  }
}

bool RunLoop::prepareToSleep() {
  for (const auto& [id, source] : sources_) {
    if (!source.poll && source.events != 0) return false;  // always ready: look again at once
  }
  std::lock_guard lock(mutex_);
  if (stop_ || !posted_.empty() || (stopWhenIdle_ && outsideWork_ == 0)) return false;
  sleeping_ = true;  // from here on a post wakes libuv
  wakeSent_ = false;
  return true;
}

bool RunLoop::runDueTimers(TimerId firstLater) {
  const double current = now();
  bool ran = false;
  // Look up the next one each time: a running call may cancel or add others.
  for (;;) {
    auto it = timers_.begin();
    while (it != timers_.end() && it->first <= current && it->second.id >= firstLater) ++it;
    if (it == timers_.end() || it->first > current || stopped()) break;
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
    while (now() < time && !stopped()) turn(Wait::UntilWork, time);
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
  bool mayWait = false;  // the first turn only looks
  while (!stopped()) {
    // Straight on when more is due; otherwise the turn sleeps in libuv until something arrives.
    const bool ran = turn(mayWait && !workDueNow() ? Wait::UntilWork : Wait::No,
                          std::numeric_limits<double>::infinity());
    mayWait = true;
    if (!ran) {
      std::lock_guard lock(mutex_);
      if (stopWhenIdle_ && posted_.empty() && outsideWork_ == 0) stop_ = true;
    }
  }
}

bool RunLoop::workDueNow() {
  if (!endOfTurn_.empty()) return true;
  if (mode_ == RunLoopMode::Default && !timers_.empty() && timers_.begin()->first <= now())
    return true;
  std::lock_guard lock(mutex_);
  return stop_ || !posted_.empty();
}

RunLoop::WorkToken RunLoop::beginOutsideWork() {
  {
    std::lock_guard lock(mutex_);
    ++outsideWork_;
  }
  return WorkToken(nullptr, [this](void*) { changeAndWake([this] { --outsideWork_; }); });
}

void RunLoop::stopWhenIdle() {
  changeAndWake([this] { stopWhenIdle_ = true; });
}

void RunLoop::stop() {
  changeAndWake([this] { stop_ = true; });
}

bool RunLoop::stopped() const {
  return stop_.load(std::memory_order_relaxed);
}

void RunLoop::reset() {
  // Move everything out first: destroying the tasks' captures may call back into the loop.
  std::vector<Task> posted;
  {
    std::lock_guard lock(mutex_);
    posted.swap(posted_);
    stop_ = false;
    stopWhenIdle_ = false;
  }
  auto timers = std::move(timers_);
  timers_.clear();
  auto observers = std::move(turnObservers_);
  turnObservers_.clear();
  auto endOfTurn = std::move(endOfTurn_);
  endOfTurn_.clear();
  mode_ = RunLoopMode::Default;
}

}  // namespace foundation
