#include "webshell/host/stdio_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/fd_io.h"
#include "foundation/log.h"
#include "foundation/run_loop.h"
#include "webshell/wire_format.h"

namespace webshell::host {

namespace {

using foundation::RunLoop;

class StdioBridge final : public Bridge {
 public:
  StdioBridge(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {}
  ~StdioBridge() override { stop(); }

  void start() override {
    if (reader_.joinable()) return;
    ignoreBrokenPipes();
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
      foundation::log(std::string("stdio bridge: cannot make a wake pipe: ") + std::strerror(errno));
      return;
    }
    reader_ = std::thread([this] { readLines(); });
  }

  void send(const nlohmann::json& message) override {
    // The same text form as every transport; it cannot fail on invalid UTF-8.
    std::string line = encodeBridgeMessage(message);
    line += '\n';
    std::lock_guard lock(writeMutex_);
    if (outputBroken_) return;
    if (!foundation::writeAll(outFd_, line)) {
      outputBroken_ = true;
      foundation::log(std::string("stdio bridge: cannot write to the page side: ") + std::strerror(errno));
    }
  }

  void stop() override {
    if (reader_.joinable()) {
      const char wake = 1;
      while (::write(wake_[1], &wake, 1) < 0 && errno == EINTR) {
      }
      reader_.join();
    }
    for (int& fd : wake_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }

 private:
  // A page side that goes away must not kill the app through SIGPIPE; the write reports it.
  static void ignoreBrokenPipes() {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      ::signal(SIGPIPE, SIG_IGN);
    }
  }

  // Reader thread: hands each complete line to the main loop until end of input or stop().
  void readLines() {
    char chunk[64 * 1024];
    for (;;) {
      pollfd fds[2] = {{inFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        postLog(std::string("stdio bridge: poll failed: ") + std::strerror(errno));
        break;
      }
      if (fds[1].revents != 0) return;  // stop(): the app is ending anyway
      if (fds[0].revents == 0) continue;
      ssize_t count = (fds[0].revents & POLLNVAL) ? 0 : ::read(inFd_, chunk, sizeof chunk);
      if (count < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        postLog(std::string("stdio bridge: cannot read from the page side: ") + std::strerror(errno));
        break;
      }
      if (count == 0) break;
      takeBytes(chunk, static_cast<size_t>(count));
    }
    // End of input: a last line without its newline still counts, then the app stops.
    if (!discarding_) postLine(std::move(pending_));
    RunLoop::main().post([] { RunLoop::main().stop(); });
  }

  void takeBytes(const char* data, size_t size) {
    size_t start = 0;
    while (start < size) {
      const void* newline = std::memchr(data + start, '\n', size - start);
      size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - data) : size;
      if (!discarding_) {
        if (pending_.size() + (end - start) > kMaxStdioLineBytes) {
          discarding_ = true;
          std::string().swap(pending_);
          RunLoop::main().post([] {
            reportBridgeError("message longer than " + std::to_string(kMaxStdioLineBytes) + " bytes");
          });
        } else {
          pending_.append(data + start, end - start);
        }
      }
      if (!newline) break;
      if (!discarding_) postLine(std::move(pending_));
      pending_.clear();
      discarding_ = false;
      start = end + 1;
    }
  }

  static void postLine(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return;  // blank lines carry nothing
    // Parsed here, on the reader thread: a large picture must not hold the main thread.
    RunLoop::main().post(
        [parsed = BridgeRouter::parse(line)] { BridgeRouter::shared().dispatchParsed(parsed); });
  }

  static void postLog(std::string line) {
    RunLoop::main().post([line = std::move(line)] { foundation::log(line); });
  }

  const int inFd_, outFd_;
  int wake_[2] = {-1, -1};
  std::thread reader_;
  std::mutex writeMutex_;
  bool outputBroken_ = false;
  // Reader thread only.
  std::string pending_;
  bool discarding_ = false;
};

}  // namespace

std::shared_ptr<Bridge> makeStdioBridge(int inFd, int outFd) {
  return std::make_shared<StdioBridge>(inFd, outFd);
}

void registerStdioTransport() {
  registerBridgeTransport("stdio", [] { return makeStdioBridge(); });
}

}  // namespace webshell::host
