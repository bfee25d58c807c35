#pragma once
// Waiting for work on a condition variable, after a short spin.
//
// A thread put to sleep pays a wake-up latency (a tenth of a millisecond on the machines we run
// on) each time work arrives. A page call crosses two such hand-offs on its way back (server
// thread -> main loop -> socket writer), so a thread that has just worked first watches for the
// next piece of work for a moment before it sleeps.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace foundation {

inline constexpr std::chrono::microseconds kWorkSpin{1000};

// Waits until `ready()` holds (checked with `lock` held) or, when `deadline` is given, until then.
// Answers ready().
template <class Ready>
bool spinThenWait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, Ready ready,
                  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max()) {
  const auto spinEnd = std::min(std::chrono::steady_clock::now() + kWorkSpin, deadline);
  while (!ready()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= spinEnd) {
      if (deadline == std::chrono::steady_clock::time_point::max()) {
        wake.wait(lock, ready);
      } else {
        wake.wait_until(lock, deadline, ready);
      }
      break;
    }
    lock.unlock();
    std::this_thread::yield();
    lock.lock();
  }
  return ready();
}

}  // namespace foundation
