#pragma once
// The main run loop: posted tasks (the one door from other threads), delayed calls and descriptor
// sources, all against one clock. Everything of the app runs on the thread that drives the
// loop.
//
// The loop is a libuv loop: descriptor sources are uv_poll handles, the wake-up from other threads
// is a uv_async handle and the next delayed call's deadline a uv_timer, so other libraries that
// run on libuv (the page server) share the same loop and thread through uvLoop().
//
// Tests install a ManualClock and step it with runUntil()/runFor(); nothing ever sleeps there.
// The app uses the RealClock and run(), which blocks until stop(). A loop with nothing to do
// sleeps in libuv's wait on its descriptors and wake-up; it never spins.
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

typedef struct uv_loop_s uv_loop_t;  // the same declaration as <uv.h>

namespace foundation {

// Seconds of system up-time (the time base of touches and of ProcessInfo::systemUptime).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;
};

class RealClock final : public Clock {
 public:
  double now() const override;  // CLOCK_MONOTONIC
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(double start = 1000.0) : now_(start) {}
  double now() const override { return now_; }
  void set(double t) { now_ = t; }
  void advance(double seconds) { now_ += seconds; }

 private:
  double now_;
};

enum class RunLoopMode { Default, Tracking };

// Thread rules: every member is for the loop's thread (the thread that drives it: main() for the
// app) unless its comment says "any thread". The members for any thread are post(), stop(),
// stopped(), stopWhenIdle() and the WorkToken, so another thread reaches the app only by post().
class RunLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;
  using SourceId = uint64_t;
  using WorkToken = std::shared_ptr<void>;

  // The process-wide main loop. Starts with a RealClock. Any thread (the loop itself lives on).
  static RunLoop& main();

  explicit RunLoop(std::shared_ptr<Clock> clock = std::make_shared<RealClock>());
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // --- Running later -------------------------------------------------------------------------

  // Any thread: the one door to the loop's thread. Queues `task` on the loop's queue (main()'s is
  // the app's main queue) and wakes the loop; tasks run in
  // the order they were posted, in any mode, on a later turn (never inside the caller).
  void post(Task task);

  // A delayed call: runs once, `delay` seconds from now, in the default mode only (it waits while
  // the loop is in the tracking mode). The task holds what it captures until it has run or is
  // cancelled. Cancelling one that has run or was cancelled does nothing.
  TimerId performAfter(double delay, Task task);
  void cancel(TimerId id);

  // Runs `observer` at the end of every turn that ran anything, for as long as the loop lives
  // (one update per turn, such as the scene pushed to the pages).
  void addTurnObserver(Task observer);
  // Runs `task` once when the current turn ends, after the turn observers, so that a writer
  // gathers everything a turn produced into one write. Outside a turn it runs at once.
  void atEndOfTurn(Task task);

  // While the mode is Tracking, delayed calls wait; posted tasks and descriptors still run.
  void setMode(RunLoopMode mode) { mode_ = mode; }
  RunLoopMode mode() const { return mode_; }

  Clock& clock() const { return *clock_; }
  double now() const { return clock_->now(); }

  // --- Descriptors ---------------------------------------------------------------------------

  // `onReady` runs on a turn in which the descriptor reports one of `events` (POLLIN/POLLOUT
  // bits) or an error or hang-up; events 0 pauses the source. A source that reports POLLNVAL (its
  // descriptor was closed) is paused until updated. The owner removes its source before the
  // descriptor is closed.
  SourceId addDescriptor(int fd, short events, std::function<void(short revents)> onReady);
  void updateDescriptor(SourceId id, short events);
  void removeDescriptor(SourceId id);

  // The libuv loop under this one, for libraries that add their own handles (their callbacks run
  // inside a turn, before the queues, like descriptor sources).
  uv_loop_t* uvLoop();

  // --- Running and stopping ------------------------------------------------------------------

  // One turn: ready descriptors, then posted tasks, then delayed calls that are due, then the
  // turn observers and end-of-turn tasks. Answers whether anything ran. Tasks posted during a
  // turn run on the next one.
  bool runOnce();
  // Turns until nothing is due now.
  void runPending();
  // Manual clock: steps the clock to each due delayed call in time order (running the queues in
  // between) and finally to `time`. Delayed calls due at exactly `time` run. On a clock that
  // cannot be set, waits for `time` the way run() waits.
  void runUntil(double time);
  void runFor(double seconds) { runUntil(now() + seconds); }

  // Real clock: runs turns, sleeping until the next delayed call, post or ready descriptor, until
  // stop(). Returns at once when stop() came first; reset() clears the request.
  void run();
  // Any thread. The task in hand finishes; nothing more runs, not even the rest of the turn (what
  // is left stays queued). Owners of long batches check stopped() between their items too.
  void stop();
  bool stopped() const;  // any thread, and cheap

  // Any thread: work handed to another thread that will post its result back (a picture being
  // saved). The loop counts it as accepted work until the last copy of the token is gone; the
  // worker moves the token into the task it posts back, so the result has run by then.
  WorkToken beginOutsideWork();
  // Any thread: run() stops once nothing is posted or outstanding. Delayed calls are not waited
  // for (end of input must not wait for a simulated network's timers).
  void stopWhenIdle();

  // --- Tests only ----------------------------------------------------------------------------

  // A ManualClock to step, or a fresh RealClock between tests.
  void setClock(std::shared_ptr<Clock> clock);
  size_t pendingTimerCount() const;
  // Drops every posted task, delayed call, turn observer and end-of-turn task, clears a stop
  // request and returns to the default mode. Descriptor sources stay: their owners remove them.
  void reset();

 private:
  struct Timer {
    double due;
    TimerId id;
    Task task;
  };
  struct Uv;          // the libuv loop and the loop's own handles
  struct PollHandle;  // one descriptor source's uv_poll handle
  struct Source {
    int fd;
    short events;
    std::shared_ptr<std::function<void(short)>> onReady;  // shared: it may remove itself
    // Null for a descriptor that epoll cannot watch (a regular file, /dev/null): such a source is
    // always ready, as poll() reports it, and the loop does not wait while it is active.
    PollHandle* poll = nullptr;
    bool armed = false;  // (re)started since the last wait: checked to be open before libuv sees it
  };
  enum class Wait { No, UntilWork };
  // One turn; with Wait::UntilWork it first sleeps in libuv until something arrives, a delayed
  // call is due or the clock reaches `until` (unless work is due already).
  bool turn(Wait wait, double until);
  bool runDueTimers(TimerId firstLater);
  // Runs `tasks` in order until a stop; what is left goes back to the front of posted_. Answers
  // whether no stop came.
  bool runPosted(std::vector<Task>& tasks);
  // libuv's callbacks: one for the sources it watches, one pass for those it cannot.
  void pollReported(SourceId id, int status);
  bool runAlwaysReadySources();
  void startWatching(SourceId id, Source& source);
  static void closePoll(PollHandle* poll);
  // A started source whose descriptor was closed meanwhile is reported once as POLLNVAL and
  // paused, before libuv would hand the closed descriptor to epoll.
  void reportClosedDescriptors();
  // Whether the next turn has queued work or a due delayed call (descriptors not counted).
  bool workDueNow();
  void runEndOfTurnTasks();
  // Decides whether the loop may sleep now and, if so, marks it sleeping (under mutex_).
  bool prepareToSleep();
  // Other threads' door: applies `change` to the state under mutex_, then wakes the loop if it
  // sleeps (once per sleep), so that it looks at the change.
  template <typename Change>
  void changeAndWake(Change&& change);

  std::shared_ptr<Clock> clock_;
  RunLoopMode mode_ = RunLoopMode::Default;
  std::multimap<double, Timer> timers_;  // by due time; equal times keep their order
  TimerId nextTimerId_ = 1;
  std::vector<Task> turnObservers_;

  std::vector<Task> endOfTurn_;
  bool inTurn_ = false;
  bool inUvRun_ = false;    // libuv is running callbacks: a nested turn must not run it again
  bool sourceRan_ = false;  // a source's callback ran in this turn
  std::map<SourceId, Source> sources_;
  SourceId nextSourceId_ = 1;

  std::unique_ptr<Uv> uv_;
  mutable std::mutex mutex_;  // guards the members below
  bool sleeping_ = false;     // the loop is in (or about to enter) poll()
  bool wakeSent_ = false;     // the wake-up descriptor was written since the loop went to sleep
  std::vector<Task> posted_;
  // Set under mutex_ but read without it: tasks check it between one another, so that a stop
  // lets the task in hand finish and runs nothing more.
  std::atomic<bool> stop_ = false;
  bool stopWhenIdle_ = false;
  size_t outsideWork_ = 0;  // tokens alive
};

}  // namespace foundation
