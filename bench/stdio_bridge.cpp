// The stdio bridge through the real app, each beside its floor in the same run:
// - pipelined getters per second, against `cat` moving the same bytes;
// - CPU per sparse call (400 getters 5 ms apart, as taps come), against `cat` passing the same
//   lines back one by one, and the app left idle as long;
// - the app's CPU per long line, from read to handler (a getter with one large extra argument,
//   as MB per CPU second), beside `cat` passing the same line.
// The app's start-up is not timed: every measurement begins once its "load" line has arrived.
// QV_APP=/path/to/quilvorenta measures another build of the app (for before/after tables).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fd_io.h"

extern char** environ;

namespace {

std::string appPath() {
  const char* other = std::getenv("QV_APP");
  return other ? other : QV_APP_PATH;
}

double seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A child process on two pipes. Output is read in chunks and cut into lines by the caller.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0)
      throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~Child() {
    closeStdin();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(stdout_);
  }

  void writeAll(const std::string& bytes) {
    if (!foundation::writeAll(stdin_, bytes)) throw std::runtime_error("write");
  }
  void closeStdin() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  // The next output line (without "\n"); empty at end of output.
  std::string readLine() {
    for (;;) {
      if (auto end = buffered_.find('\n', start_); end != std::string::npos) {
        std::string line = buffered_.substr(start_, end - start_);
        start_ = end + 1;
        return line;
      }
      buffered_.erase(0, start_);
      start_ = 0;
      char chunk[65536];
      ssize_t n = ::read(stdout_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return {};
      buffered_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Counts output lines up to end of output, checking that each result answers the next id.
  size_t countResultsInOrder() {
    size_t results = 0;
    for (std::string line; !(line = readLine()).empty();) {
      auto at = line.find(R"("callbackId":"c)");
      if (at == std::string::npos) continue;
      if (std::stoul(line.substr(at + 15)) != results)
        throw std::runtime_error("answer out of order: " + line);
      ++results;
    }
    return results;
  }
  double cpuSeconds() const {
    clockid_t clock;
    if (clock_getcpuclockid(pid_, &clock) != 0) throw std::runtime_error("cpu clock");
    return seconds(clock);
  }
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
  std::string buffered_;
  size_t start_ = 0;
};

std::string getter(size_t n) {
  return R"({"type":"exec","service":"SendCommand","action":"send","args":["getFavColors"],"callbackId":"c)" +
         std::to_string(n) + "\"}\n";
}

struct App {
  App()
      : data(std::filesystem::temp_directory_path() / ("qv-bench-" + std::to_string(::getpid()))),
        child({appPath(), "--bridge", "stdio", "--data-dir", data.string()}) {
    if (child.readLine().find(R"("type":"load")") == std::string::npos)
      throw std::runtime_error("no load line");
  }
  ~App() { std::filesystem::remove_all(data); }
  std::filesystem::path data;
  Child child;
};

constexpr size_t kPipelined = 100000;

// Writes every call at once (a writer thread) and reads the lines back as they come; answers the
// seconds from the first write to the last line.
double pipelined(Child& child, const std::string& calls, benchmark::State& state) {
  const double start = seconds(CLOCK_MONOTONIC);
  std::thread writer([&] {
    child.writeAll(calls);
    child.closeStdin();
  });
  const size_t answered = child.countResultsInOrder();
  const double elapsed = seconds(CLOCK_MONOTONIC) - start;
  writer.join();
  if (answered != kPipelined) state.SkipWithError("not every call came back");
  return elapsed;
}

std::string pipelinedCalls() {
  std::string calls;
  for (size_t n = 0; n < kPipelined; ++n) calls += getter(n);
  return calls;
}

void BM_StdioPipelinedGetters(benchmark::State& state) {
  const std::string calls = pipelinedCalls();
  for (auto _ : state) {
    App app;
    state.SetIterationTime(pipelined(app.child, calls, state));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPipelined));
}
BENCHMARK(BM_StdioPipelinedGetters)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: the same bytes through `cat`, counted as lines.
void BM_CatSameBytes(benchmark::State& state) {
  const std::string calls = pipelinedCalls();
  for (auto _ : state) {
    Child cat({"/bin/cat"});
    state.SetIterationTime(pipelined(cat, calls, state));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPipelined));
}
BENCHMARK(BM_CatSameBytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr int kSparseCalls = 400;
constexpr long kSparseGapNanos = 5'000'000;

void pause() {
  timespec gap{0, kSparseGapNanos};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &gap, &gap) == EINTR) {
  }
}

// Sends the calls one by one, 5 ms apart, each after the last answer; reports the child's CPU
// per call.
void sparseCalls(Child& child, benchmark::State& state) {
  const double cpuBefore = child.cpuSeconds();
  for (int n = 0; n < kSparseCalls; ++n) {
    child.writeAll(getter(static_cast<size_t>(n)));
    if (child.readLine().empty()) state.SkipWithError("no answer");
    pause();
  }
  const double perCall = (child.cpuSeconds() - cpuBefore) / kSparseCalls;
  state.counters["cpu_us_per_call"] = perCall * 1e6;
  state.SetIterationTime(perCall);
}

// CPU the app spends per call when calls come as taps do.
void BM_StdioSparseCallCpu(benchmark::State& state) {
  for (auto _ : state) {
    App app;
    sparseCalls(app.child, state);
  }
}
BENCHMARK(BM_StdioSparseCallCpu)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

// The floor: `cat` passing the same calls back.
void BM_CatSparseCallCpu(benchmark::State& state) {
  for (auto _ : state) {
    Child cat({"/bin/cat"});
    sparseCalls(cat, state);
  }
}
BENCHMARK(BM_CatSparseCallCpu)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

// The floor: the app left alone for the same time uses this much CPU per 5 ms period.
void BM_StdioIdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    App app;
    const double cpuBefore = app.child.cpuSeconds();
    for (int n = 0; n < kSparseCalls; ++n) pause();
    const double perPeriod = (app.child.cpuSeconds() - cpuBefore) / kSparseCalls;
    state.counters["cpu_us_per_period"] = perPeriod * 1e6;
    state.SetIterationTime(perPeriod);
  }
}
BENCHMARK(BM_StdioIdleCpu)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);

// A getter carrying one extra argument of `bytes` characters: the handler ignores it, so what is
// measured is the way from read to handler.
std::string longGetter(size_t bytes) {
  return R"({"type":"exec","service":"SendCommand","action":"send","args":["getFavColors",")" +
         std::string(bytes, 'x') + R"("],"callbackId":"c0"})" + "\n";
}

void longLine(Child& child, benchmark::State& state) {
  const std::string line = longGetter(static_cast<size_t>(state.range(0)));
  const double cpuBefore = child.cpuSeconds();
  std::thread writer([&] { child.writeAll(line); });
  const std::string answer = child.readLine();
  writer.join();
  if (answer.empty()) state.SkipWithError("no answer");
  const double cpu = child.cpuSeconds() - cpuBefore;
  state.counters["MB_per_cpu_s"] = static_cast<double>(line.size()) / cpu / 1e6;
  state.SetIterationTime(cpu);
}

void BM_StdioLongLineCpu(benchmark::State& state) {
  for (auto _ : state) {
    App app;
    longLine(app.child, state);
  }
}
BENCHMARK(BM_StdioLongLineCpu)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Arg(16 << 20)
    ->Arg(31 << 20);

void BM_CatLongLineCpu(benchmark::State& state) {
  for (auto _ : state) {
    Child cat({"/bin/cat"});
    longLine(cat, state);
  }
}
BENCHMARK(BM_CatLongLineCpu)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(64 << 10)
    ->Arg(16 << 20);

}  // namespace

BENCHMARK_MAIN();
