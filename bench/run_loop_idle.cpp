// What an idle loop costs: CPU time of the loop's thread while it waits for its own delayed calls
// in real time. A loop that sleeps in the kernel uses a few microseconds a wait; one that watched
// for work before sleeping would use about a millisecond. Floor: under 100 µs of CPU a wait.
#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>

#include "foundation/run_loop.h"

namespace {

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_IdleWaitForDelayedCall(benchmark::State& state) {
  const double delay = static_cast<double>(state.range(0)) / 1000.0;
  constexpr int kWaits = 4;
  double cpu = 0;
  for (auto _ : state) {
    foundation::RunLoop loop;
    int waits = 0;
    std::function<void()> again = [&] {
      if (++waits == kWaits) return loop.stop();
      loop.performAfter(delay, again);
    };
    loop.performAfter(delay, again);
    const double before = threadCpuSeconds();
    loop.run();
    cpu += threadCpuSeconds() - before;
  }
  const double perWait = cpu / static_cast<double>(state.iterations() * kWaits);
  state.counters["cpu_us_per_wait"] = perWait * 1e6;
  state.counters["floor_cpu_us_per_wait"] = 100;
}
BENCHMARK(BM_IdleWaitForDelayedCall)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
