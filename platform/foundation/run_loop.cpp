#include "foundation/run_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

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

RunLoop::RunLoop(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeFd_ < 0) throw std::runtime_error(std::string("run loop: no wake-up descriptor: ") + std::strerror(errno));
}

RunLoop::~RunLoop() { ::close(wakeFd_); }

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

template <typename Change>
void RunLoop::changeAndWake(Change&& change) {
  {
    std::lock_guard lock(mutex_);
    change();
    if (!sleeping_ || wakeSent_) return;  // awake: it looks at the queues before it sleeps
    wakeSent_ = true;
  }
  const uint64_t one = 1;
  // EAGAIN would mean the counter is full, which wakes the loop just as well.
  while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void RunLoop::dispatchAsync(Task task) {
  changeAndWake([&] { mainQueue_.push_back(std::move(task)); });
}

void RunLoop::post(Task task) {
  changeAndWake([&] { posted_.push_back(std::move(task)); });
}

void RunLoop::addTurnObserver(Task observer) { turnObservers_.push_back(std::move(observer)); }

void RunLoop::atEndOfTurn(Task task) {
  if (!inTurn_) {
    task();
    return;
  }
  endOfTurn_.push_back(std::move(task));
}

RunLoop::SourceId RunLoop::addDescriptor(int fd, short events, std::function<void(short revents)> onReady) {
  const SourceId id = nextSourceId_++;
  sources_.emplace(id, Source{fd, events, std::make_shared<std::function<void(short)>>(std::move(onReady))});
  return id;
}

void RunLoop::updateDescriptor(SourceId id, short events) {
  if (auto found = sources_.find(id); found != sources_.end()) found->second.events = events;
}

void RunLoop::removeDescriptor(SourceId id) {
  auto found = sources_.find(id);
  if (found == sources_.end()) return;
  auto onReady = std::move(found->second.onReady);  // released after the erase: it may call back in
  sources_.erase(found);
}

bool RunLoop::runOnce() {
  const TimerId firstLater = nextTimerId_;  // delayed calls made during this turn wait for the next
  struct TurnEnd {
    RunLoop& loop;
    bool outer;  // a turn run from inside another (a nested loop) leaves the outer one in its turn
    ~TurnEnd() { loop.inTurn_ = outer; }
  } turnEnd{*this, inTurn_};
  inTurn_ = true;

  if (!readyFresh_ && !sources_.empty()) pollSources(0);
  readyFresh_ = false;
  bool ran = runReadySources();
  std::vector<Task> posted;
  std::vector<Task> queued;
  {
    std::lock_guard lock(mutex_);
    posted.swap(posted_);
    queued.swap(mainQueue_);
  }
  if (!posted.empty() || !queued.empty()) ran = true;
  for (auto& task : posted) task();
  for (auto& task : queued) task();
  if (mode_ == RunLoopMode::Default && runDueTimers(firstLater)) ran = true;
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

void RunLoop::runEndOfTurnTasks() {
  // A task may ask for another; it runs in this same ending.
  while (!endOfTurn_.empty()) {
    auto tasks = std::move(endOfTurn_);
    endOfTurn_.clear();
    for (auto& task : tasks) task();
  }
}

bool RunLoop::runReadySources() {
  auto ready = std::move(ready_);
  ready_.clear();
  bool ran = false;
  for (const Ready& entry : ready) {
    // Looked up again: an earlier callback may have removed or paused this source.
    auto found = sources_.find(entry.id);
    if (found == sources_.end() || found->second.events == 0) continue;
    if (entry.revents & POLLNVAL) found->second.events = 0;  // closed under us: would report forever
    auto onReady = found->second.onReady;
    (*onReady)(entry.revents);
    ran = true;
  }
  return ran;
}

void RunLoop::pollSources(double timeoutSeconds) {
  // Kept between polls: a wait allocates nothing.
  auto& fds = pollFds_;
  auto& ids = pollIds_;
  fds.clear();
  ids.clear();
  for (const auto& [id, source] : sources_) {
    if (source.events == 0) continue;  // paused: not even hang-ups are watched
    fds.push_back({source.fd, source.events, 0});
    ids.push_back(id);
  }
  const bool waiting = timeoutSeconds != 0;
  if (waiting) fds.push_back({wakeFd_, POLLIN, 0});
  if (fds.empty()) return;

  timespec timeout{};
  timespec* limit = nullptr;
  if (timeoutSeconds >= 0) {
    // Bounded so that a far-off deadline cannot overflow; the caller simply waits again.
    const double seconds = std::min(timeoutSeconds, 3600.0);
    timeout.tv_sec = static_cast<time_t>(seconds);
    timeout.tv_nsec = static_cast<long>((seconds - static_cast<double>(timeout.tv_sec)) * 1e9);
    limit = &timeout;
  }
  int count = ::ppoll(fds.data(), fds.size(), limit, nullptr);
  if (count <= 0) return;  // time is up, or a signal came: the caller looks again
  if (waiting && fds.back().revents != 0) {
    uint64_t drained;
    (void)!::read(wakeFd_, &drained, sizeof drained);
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    if (fds[i].revents != 0) ready_.push_back({ids[i], fds[i].revents});
  }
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
    if (runOnce()) {
      // Straight on when more is due; otherwise the wait's own poll finds the descriptors that
      // are ready, so a turn after a lone call costs no extra look.
      if (workDueNow()) continue;
    } else {
      std::lock_guard lock(mutex_);
      if (stopWhenIdle_ && posted_.empty() && mainQueue_.empty() && outsideWork_ == 0) stop_ = true;
    }
    waitForWork(std::numeric_limits<double>::infinity());
  }
}

bool RunLoop::workDueNow() {
  if (!endOfTurn_.empty()) return true;
  if (mode_ == RunLoopMode::Default && !timers_.empty() && timers_.begin()->first <= now()) return true;
  std::lock_guard lock(mutex_);
  return stop_ || !posted_.empty() || !mainQueue_.empty();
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

void RunLoop::waitForWork(double until) {
  double deadline = until;
  if (mode_ == RunLoopMode::Default && !timers_.empty()) deadline = std::min(deadline, timers_.begin()->first);
  double seconds = -1;  // no limit
  if (!std::isinf(deadline)) {
    seconds = deadline - now();
    if (!(seconds > 0)) return;
  }
  {
    std::lock_guard lock(mutex_);
    if (stop_ || !posted_.empty() || !mainQueue_.empty() || (stopWhenIdle_ && outsideWork_ == 0)) return;
    sleeping_ = true;  // from here on a post writes the wake-up descriptor
    wakeSent_ = false;
  }
  pollSources(seconds);
  readyFresh_ = true;
  std::lock_guard lock(mutex_);
  sleeping_ = false;
}

void RunLoop::stop() {
  changeAndWake([this] { stop_ = true; });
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
  auto endOfTurn = std::move(endOfTurn_);
  endOfTurn_.clear();
  ready_.clear();
  readyFresh_ = false;
  mode_ = RunLoopMode::Default;
}

}  // namespace foundation
