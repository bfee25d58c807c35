/*
 * Starts the app binary as a child process, with its three standard streams on pipes, and gathers
 * what it prints as lines. Every read and wait goes through pumpUntil. It polls standard output,
 * standard error and a pidfd until a condition holds or a deadline passes. It hands readable pipes
 * to readAvailable, which splits the bytes into lines: standard output into a queue that readLine
 * consumes, standard error into a list that is kept whole. When the pidfd becomes readable,
 * pumpUntil reaps the child into exitCode_. Once exitCode_ is set, reap, kill and the destructor
 * leave the process id alone. readMessage, waitForMessage and call build on readLine for JSON
 * messages.
 */
#include "app_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "foundation/fd_io.h"
#include "support/test_support.h"

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Closes only a valid descriptor and then marks it -1, so a second call does nothing. Other code
// tests `fd >= 0` to know whether a stream is still open.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Copies the parent's environ into a map by name and lets `extra` add or replace entries. It
// returns the result sorted as "NAME=value". For example, TMPDIR=/tmp with extra {TMPDIR: /x}
// gives "TMPDIR=/x". Entries without '=' are dropped.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string text = *entry;
    auto equals = text.find('=');
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : extra) merged[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
  return result;
}

// Returns a null-terminated array of pointers into `texts`. The pointers stay valid only while
// `texts` lives and is not resized, so both vectors must outlive the posix_spawn call.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

AppProcess::AppProcess(std::vector<std::string> args, std::map<std::string, std::string> extraEnv) {
  // Writing to an app that has gone must fail the write, not kill the test.
  ::signal(SIGPIPE, SIG_IGN);

  int in[2], out[2], err[2];
  // Close-on-exec keeps the child from inheriting the test's ends. Without it, the child would
  // hold its own stdin write end and never see end of input after closeStdin. The dup2 copies onto
  // 0, 1 and 2 do survive exec.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  // argv[0] is the binary path itself, followed by the test's arguments.
  std::vector<std::string> argv{QV_APP_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  auto env = environmentWith(extraEnv);
  auto argvPointers = pointersTo(argv);
  auto envPointers = pointersTo(env);
  int failed = ::posix_spawn(&pid_, QV_APP_BINARY, &actions, nullptr, argvPointers.data(),
                             envPointers.data());
  // The parent drops the child's ends whether or not the start worked. A write end left open here
  // would keep end of output from ever arriving.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  stdin_ = in[1];
  stdout_ = out[0];
  stderr_ = err[0];
  // Resetting pid_ keeps the destructor from killing or reaping a process that never started.
  if (failed != 0) {
    pid_ = -1;
    closeFd(stdin_);
    closeFd(stdout_);
    closeFd(stderr_);
    throw std::runtime_error(std::string("cannot start " QV_APP_BINARY ": ") +
                             std::strerror(failed));
  }
  // This makes the child's exit pollable next to the pipes. On failure it is -1, pumpUntil leaves
  // it out, and wait relies on both pipes ending.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  ::fcntl(stdout_, F_SETFL, O_NONBLOCK);
  ::fcntl(stderr_, F_SETFL, O_NONBLOCK);
}

AppProcess::~AppProcess() {
  closeFd(stdin_);
  // A set exit code means the child is already reaped. Its id may belong to another process by
  // now, so it must not be signalled.
  if (pid_ > 0 && !exitCode_) {
    ::kill(pid_, SIGKILL);
    reap(/*block=*/true);
  }
  closeFd(stdout_);
  closeFd(stderr_);
  closeFd(pidfd_);
}

bool AppProcess::writeLine(const nlohmann::json& messageOrText) {
  std::string line =
      messageOrText.is_string() ? messageOrText.get<std::string>() : messageOrText.dump();
  line += '\n';
  // Fails once standard input has been closed, without trying to write.
  return stdin_ >= 0 && foundation::writeAll(stdin_, line);
}

std::optional<nlohmann::json> AppProcess::call(const std::string& service,
                                               const std::string& action,
                                               const nlohmann::json& args,
                                               const std::string& callbackId,
                                               double timeoutSeconds) {
  // Waits for a "result" message with the same callback id. Messages before it are discarded.
  if (!writeLine(execMessage(service, action, args, callbackId))) return std::nullopt;
  return waitForMessage(
      [&](const nlohmann::json& m) {
        return m.value("type", "") == "result" && m.value("callbackId", "") == callbackId;
      },
      timeoutSeconds);
}

void AppProcess::closeStdin() {
  closeFd(stdin_);
}

// Reads until the pipe would block, retrying reads cut short by a signal. Any other error closes
// the descriptor. Complete lines are passed on without their newline, and the rest waits in
// `partial`. Reading "a\nb" then "c\n" gives "a", then "bc". At end of output, leftover text
// without a newline becomes a last line and the descriptor is closed.
void AppProcess::readAvailable(int& fd, std::string& partial,
                               const std::function<void(std::string)>& onLine) {
  char chunk[64 * 1024];
  for (;;) {
    ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) closeFd(fd);
      return;
    }
    if (count == 0) {
      if (!partial.empty()) onLine(std::move(partial));
      partial.clear();
      closeFd(fd);
      return;
    }
    partial.append(chunk, static_cast<size_t>(count));
    size_t newline;
    while ((newline = partial.find('\n')) != std::string::npos) {
      onLine(partial.substr(0, newline));
      partial.erase(0, newline + 1);
    }
  }
}

void AppProcess::reap(bool block) {
  if (pid_ <= 0 || exitCode_) return;
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done != pid_) return;
  // A normal exit gives its status; a signal gives 128 plus its number, so SIGKILL gives 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool AppProcess::pumpUntil(const std::function<bool()>& done, double timeoutSeconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    // Checked before each poll, so a condition that already holds returns without reading.
    if (done()) return true;
    std::vector<pollfd> fds;
    if (stdout_ >= 0) fds.push_back({stdout_, POLLIN, 0});
    if (stderr_ >= 0) fds.push_back({stderr_, POLLIN, 0});
    // The pidfd is polled only until reaping. Afterwards it stays readable and would wake every
    // poll at once.
    if (pidfd_ >= 0 && !exitCode_) fds.push_back({pidfd_, POLLIN, 0});
    // Nothing is left open to wait on, so the condition cannot change any more.
    if (fds.empty()) return done();
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) return done();
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return done();
    for (const auto& entry : fds) {
      if (entry.revents == 0) continue;
      if (entry.fd == stdout_) {
        readAvailable(stdout_, stdoutPartial_,
                      [this](std::string line) { stdoutLines_.push_back(std::move(line)); });
      } else if (entry.fd == stderr_) {
        readAvailable(stderr_, stderrPartial_,
                      [this](std::string line) { stderrLines_.push_back(std::move(line)); });
      } else if (entry.fd == pidfd_) {
        // Blocking is brief here, since a readable pidfd means the child has already ended.
        reap(/*block=*/true);
      }
    }
    if (ready == 0 && Clock::now() >= deadline) return done();
  }
}

std::optional<std::string> AppProcess::readLine(double timeoutSeconds) {
  // Stops when a line is queued or standard output has ended; nullopt when nothing is queued.
  pumpUntil([this] { return !stdoutLines_.empty() || stdout_ < 0; }, timeoutSeconds);
  if (stdoutLines_.empty()) return std::nullopt;
  std::string line = std::move(stdoutLines_.front());
  stdoutLines_.pop_front();
  return line;
}

std::optional<nlohmann::json> AppProcess::readMessage(double timeoutSeconds) {
  auto line = readLine(timeoutSeconds);
  if (!line) return std::nullopt;
  // Parsed without exceptions: a non-JSON line adds a test failure but does not throw.
  auto message = nlohmann::json::parse(*line, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) {
    ADD_FAILURE() << "standard output line is not JSON: " << *line;
    return std::nullopt;
  }
  return message;
}

std::optional<nlohmann::json> AppProcess::waitForMessage(
    const std::function<bool(const nlohmann::json&)>& predicate, double timeoutSeconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    // Each read gets only the time still left; once it is used up, 0 still allows one poll for
    // data already waiting.
    auto message = readMessage(left > 0 ? left : 0);
    if (!message) return std::nullopt;
    if (predicate(*message)) return message;
  }
}

int AppProcess::wait(double timeoutSeconds) {
  // Without a pidfd, the end of both pipes stands for the end of the process.
  pumpUntil([this] { return exitCode_.has_value() || (pidfd_ < 0 && stdout_ < 0 && stderr_ < 0); },
            timeoutSeconds);
  // Without a pidfd, closed pipes are taken as the end, and the child is reaped blocking.
  if (!exitCode_ && pidfd_ < 0 && stdout_ < 0 && stderr_ < 0) reap(/*block=*/true);
  return exitCode_.value_or(-1);
}

void AppProcess::kill(int signal) {
  if (pid_ > 0 && !exitCode_) ::kill(pid_, signal);
}

std::vector<std::string> AppProcess::stderrLines() {
  // A zero timeout reads what is ready now and never waits for more.
  pumpUntil([] { return false; }, 0);
  return stderrLines_;
}

bool AppProcess::waitForStderr(const std::string& substring, double timeoutSeconds) {
  return pumpUntil(
      [&] {
        // Lines gathered by earlier calls count too, not only those arriving during this wait.
        for (const auto& line : stderrLines_) {
          if (line.find(substring) != std::string::npos) return true;
        }
        return false;
      },
      timeoutSeconds);
}

}  // namespace testing_support
