#pragma once
// One page's WebSocket. Native-to-page messages go out at once from the thread that sends them,
// with one non-blocking send of frame header and payload together; only while the page's socket is
// backed up do they wait in a bounded queue that the socket's own writer drains, so that no
// caller ever blocks on a page. Page-to-native frames are put together into whole messages under a
// size limit, and the messages a page has sent that are not yet handled are bounded in bytes.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace webshell::host {

// Frames of one connection into whole messages (text or binary, possibly fragmented).
class MessageAssembler {
 public:
  explicit MessageAssembler(size_t limit) : limit_(limit) {}

  enum class Step { More, Complete, TooLarge, Ignored };
  // `bits` are the frame's first byte (FIN flag and opcode), as CivetWeb passes them.
  Step add(int bits, std::string_view data);
  // The message after Step::Complete.
  std::string take() { return std::exchange(message_, {}); }

 private:
  size_t limit_;
  std::string message_;
  bool inMessage_ = false;
};

// Page-to-native messages not yet handled, in bytes. The connection's thread waits for room
// before it hands on another message (back-pressure reaches the page through TCP); each message
// holds a credit until it has been handled.
class InboundBudget : public std::enable_shared_from_this<InboundBudget> {
 public:
  explicit InboundBudget(size_t limit) : limit_(limit) {}
  using Credit = std::shared_ptr<void>;
  // Waits until `bytes` fit (a message alone may always pass); nullptr once closed.
  Credit admit(size_t bytes);
  // Wakes every waiter for good: the connection is ending.
  void close();

 private:
  size_t limit_;
  std::mutex mutex_;
  std::condition_variable room_;
  size_t pending_ = 0;
  bool closed_ = false;
  void release(size_t bytes);
  friend struct InboundCredit;
};

class PageSocket {
 public:
  using Text = std::shared_ptr<const std::string>;

  struct Limits {
    size_t maxMessageBytes;  // page to native, one message
    size_t maxQueuedBytes;   // native to page, waiting while the page's socket is backed up
    size_t maxInboundBytes;  // page to native, waiting to be handled
  };
  // Messages queue up from the handshake on; start() sends them and everything after.
  explicit PageSocket(Limits limits);
  ~PageSocket();
  PageSocket(const PageSocket&) = delete;
  PageSocket& operator=(const PageSocket&) = delete;

  // After the handshake has been answered, on the connection's thread: `fd` is its socket.
  void start(int fd);

  // Thread-safe, never blocks on the page. A page that stops reading until more than the limit
  // waits for it is cut off; it reconnects and starts afresh.
  void send(Text text);
  // The answer to a page's ping. Thread-safe.
  void pong(std::string_view payload);
  // A close frame with a status code (1001 going away, 1009 too big, ...) after what is queued;
  // nothing is sent after it. Thread-safe.
  void sendClose(int code, std::string_view reason);
  // Stops the writer; what is still queued is dropped and waiting page messages are let go.
  // Called when the connection ends, before CivetWeb closes its socket.
  void shutdown();

  MessageAssembler& incoming() { return incoming_; }
  InboundBudget& inbound() { return *inbound_; }

 private:
  struct Outgoing;
  enum class Flush { Done, Blocked, Failed };
  void queueLocked(Outgoing frame);
  Flush flushLocked();
  void cutOffLocked();
  void writeLoop();

  size_t maxQueuedBytes_;
  MessageAssembler incoming_;
  std::shared_ptr<InboundBudget> inbound_;

  std::mutex mutex_;  // guards everything below, and every write to the socket
  std::condition_variable wake_;
  std::deque<Outgoing> queue_;
  size_t queuedBytes_ = 0;
  int fd_ = -1;
  int wakeFd_ = -1;           // an eventfd that ends the writer's wait for room
  bool closing_ = false;      // a close frame is queued or the page was cut off: nothing more
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace webshell::host
