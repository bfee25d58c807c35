#include "webshell/host/stdio_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "foundation/log.h"
#include "foundation/run_loop.h"
#include "foundation/worker.h"
#include "webshell/host/stdio_lines.h"
#include "webshell/wire_format.h"

namespace webshell::host {

namespace {

using foundation::RunLoop;

// Bytes taken from standard input per turn: a few hundred small calls.
constexpr size_t kReadChunkBytes = 64 * 1024;

// Sets O_NONBLOCK on a descriptor for as long as it lives, then puts the flags back (the
// descriptors are shared with whoever started the app).
class NonBlocking {
 public:
  explicit NonBlocking(int fd) : fd_(fd), flags_(::fcntl(fd, F_GETFL)) {
    if (flags_ >= 0 && !(flags_ & O_NONBLOCK)) ::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
  }
  ~NonBlocking() {
    if (flags_ >= 0 && !(flags_ & O_NONBLOCK)) ::fcntl(fd_, F_SETFL, flags_);
  }
  NonBlocking(const NonBlocking&) = delete;
  NonBlocking& operator=(const NonBlocking&) = delete;

 private:
  const int fd_;
  const int flags_;
};

class StdioBridge final : public Bridge, public std::enable_shared_from_this<StdioBridge> {
 public:
  StdioBridge(int inFd, int outFd) : inFd_(inFd), outFd_(outFd), lines_(kMaxStdioLineBytes) {}
  ~StdioBridge() override { stop(); }

  void start() override {
    if (started_) return;
    started_ = true;
    ignoreBrokenPipes();
    // Output first: a turn that finds both ready writes what is due before it reads more.
    outNonBlocking_ = std::make_unique<NonBlocking>(outFd_);
    outSource_ = loop().addDescriptor(outFd_, 0, [this](short) { flush(); });
    inNonBlocking_ = std::make_unique<NonBlocking>(inFd_);
    inSource_ = loop().addDescriptor(inFd_, POLLIN, [this](short) { readInput(); });
    reading_ = true;
  }

  void send(const nlohmann::json& message) override {
    // The same text form as every transport; it cannot fail on invalid UTF-8.
    sendText(encodeBridgeMessage(message));
  }

  void sendText(std::string text) override {
    if (outputBroken_) return;
    if (out_.empty() && out_.capacity() <= text.size()) {
      out_ = std::move(text);  // a lone answer is not copied
    } else {
      out_ += text;
    }
    out_ += '\n';
    if (!outputDue_) outputDue_ = loop().beginOutsideWork();  // end of input waits for it
    if (flushAsked_ || writeBlocked_) return;
    flushAsked_ = true;
    std::weak_ptr<StdioBridge> self = weak_from_this();
    loop().atEndOfTurn([self] {
      if (auto bridge = self.lock()) bridge->flush();
    });
  }

  void stop() override {
    if (!started_ || stopped_) return;
    stopped_ = true;
    parser_.reset();  // waits for a picture's parse, which ends within milliseconds
    loop().removeDescriptor(inSource_);
    loop().removeDescriptor(outSource_);
    // What is left goes out if the page side takes it now; the app is ending, so no waiting.
    flush();
    outputDue_.reset();
    inNonBlocking_.reset();
    outNonBlocking_.reset();
  }

 private:
  static RunLoop& loop() { return RunLoop::main(); }

  // A page side that goes away must not kill the app through SIGPIPE; the write reports it.
  static void ignoreBrokenPipes() {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      ::signal(SIGPIPE, SIG_IGN);
    }
  }

  // Main loop: standard input is ready. It is read straight into the line buffer.
  void readInput() {
    std::span<char> space = lines_.readSpace(kReadChunkBytes);
    ssize_t count = ::read(inFd_, space.data(), space.size());
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) return;
      foundation::log(std::string("stdio bridge: cannot read from the page side: ") +
                      std::strerror(errno));
      count = 0;  // as good as the end of input
    }
    if (count == 0) {
      lines_.finish();
      inputEnded_ = true;
      loop().removeDescriptor(inSource_);
    } else {
      lines_.commit(static_cast<size_t>(count));
    }
    linesWaiting_ = true;
    handlePending();
  }

  // Main loop: handles the lines read so far, in order, while nothing holds them back. Each is
  // parsed where it lies in the line buffer.
  void handlePending() {
    // A stop (SIGTERM) is looked at between lines: the call in hand finishes, no other starts.
    while (linesWaiting_ && !parsing_ && backlog() < kStdioOutputBacklogBytes && !stopped_ &&
           !loop().stopped()) {
      std::optional<StdioLine> line = lines_.next();
      if (!line) {
        linesWaiting_ = false;
      } else if (line->overlong) {
        reportBridgeError("message longer than " + std::to_string(kMaxStdioLineBytes) + " bytes");
      } else if (line->text.size() > kStdioInlineParseBytes) {
        parseApart(std::string(line->text));
      } else {
        BridgeRouter::shared().dispatchParsed(BridgeRouter::parse(line->text));
      }
    }
    const bool read = !inputEnded_ && !stopped_ && !linesWaiting_ && !parsing_ &&
                      backlog() < kStdioOutputBacklogBytes;
    if (read != reading_) {
      reading_ = read;
      loop().updateDescriptor(inSource_, read ? POLLIN : 0);
    }
    if (inputEnded_ && !linesWaiting_ && !parsing_ && !endAnnounced_) {
      endAnnounced_ = true;
      loop().stopWhenIdle();  // once the accepted work is done and the output written
    }
  }

  // A long line is parsed on the bridge's worker; the lines after it wait until it is handled.
  void parseApart(std::string text) {
    parsing_ = true;
    if (!parser_) parser_ = std::make_unique<foundation::Worker>(1);
    std::weak_ptr<StdioBridge> self = weak_from_this();
    auto line = std::make_shared<std::string>(std::move(text));  // a job must be copyable
    // One line at a time is ever parsed apart (the next waits for its result), so it is accepted.
    (void)parser_->trySubmit([self, line] {
      // parse() answers every failure as an error; a failure to hand the result over must not
      // end the process either.
      try {
        auto parsed = std::make_shared<BridgeRouter::Parsed>(BridgeRouter::parseInPlace(*line));
        std::string().swap(*line);  // its memory goes back before the message is handled
        loop().post([self, parsed] {
          auto bridge = self.lock();
          if (!bridge || bridge->stopped_) return;
          bridge->parsing_ = false;
          BridgeRouter::shared().dispatchParsed(*parsed);
          bridge->handlePending();
        });
      } catch (...) {
        try {
          loop().post([self] {
            auto bridge = self.lock();
            if (!bridge || bridge->stopped_) return;
            bridge->parsing_ = false;
            reportBridgeError("malformed message: unreadable");
            bridge->handlePending();
          });
        } catch (...) {
          // Out of memory even for that: the input stays held back rather than the app ending.
        }
      }
    });
  }

  size_t backlog() const { return out_.size() - written_; }

  // Main loop: writes what is due, in one write when the page side takes it all.
  void flush() {
    flushAsked_ = false;
    while (written_ < out_.size()) {
      ssize_t count = ::write(outFd_, out_.data() + written_, out_.size() - written_);
      if (count >= 0) {
        written_ += static_cast<size_t>(count);
        continue;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // The rest goes when the page side reads. What it took is dropped once it is the larger
        // part, so a page side that keeps up only slowly never lets the buffer grow.
        if (written_ >= out_.size() - written_) {
          out_.erase(0, written_);
          written_ = 0;
        }
        setWriteBlocked(true);
        return;
      }
      outputBroken_ = true;
      foundation::log(std::string("stdio bridge: cannot write to the page side: ") +
                      std::strerror(errno));
      break;
    }
    const bool wasHeldBack = !reading_ || linesWaiting_;
    if (out_.capacity() > kStdioOutputBacklogBytes) {
      std::string().swap(out_);  // a burst's memory goes back
    } else {
      out_.clear();  // kept for the next turn's answers
    }
    written_ = 0;
    outputDue_.reset();
    setWriteBlocked(false);
    // Input held back by the backlog goes on, on a turn of its own (never inside a send).
    if (wasHeldBack && !resumeAsked_ && !stopped_) {
      resumeAsked_ = true;
      std::weak_ptr<StdioBridge> self = weak_from_this();
      loop().post([self] {
        auto bridge = self.lock();
        if (!bridge) return;
        bridge->resumeAsked_ = false;
        bridge->handlePending();
      });
    }
  }

  void setWriteBlocked(bool blocked) {
    if (blocked == writeBlocked_) return;
    writeBlocked_ = blocked;
    if (!stopped_) loop().updateDescriptor(outSource_, blocked ? POLLOUT : 0);
  }

  const int inFd_, outFd_;
  bool started_ = false, stopped_ = false;
  std::unique_ptr<NonBlocking> inNonBlocking_, outNonBlocking_;
  RunLoop::SourceId inSource_ = 0, outSource_ = 0;

  // Input (main loop).
  StdioLineBuffer lines_;
  bool linesWaiting_ = false;  // the buffer may hold complete lines not yet handled
  bool reading_ = false;
  bool parsing_ = false;                        // a long line is being parsed apart
  std::unique_ptr<foundation::Worker> parser_;  // made for the first long line
  bool inputEnded_ = false, endAnnounced_ = false;
  bool resumeAsked_ = false;

  // Output (main loop).
  std::string out_;
  size_t written_ = 0;  // bytes of out_ already taken by the page side
  bool flushAsked_ = false, writeBlocked_ = false, outputBroken_ = false;
  RunLoop::WorkToken outputDue_;
};

}  // namespace

std::shared_ptr<Bridge> makeStdioBridge(int inFd, int outFd) {
  return std::make_shared<StdioBridge>(inFd, outFd);
}

void registerStdioTransport() {
  registerBridgeTransport("stdio", [] { return makeStdioBridge(); });
}

}  // namespace webshell::host
