#pragma once
// One page's WebSocket: native-to-page messages wait in a queue that the socket's own writer thread
// drains, so that the main thread never blocks on a page; page-to-native frames are put together
// into whole messages under a size limit.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

struct mg_connection;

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

class PageSocket {
 public:
  using Text = std::shared_ptr<const std::string>;

  // Messages queue up from the handshake on; start() begins sending once the handshake is answered.
  PageSocket(size_t maxMessageBytes, size_t maxQueuedBytes);
  void start(mg_connection* connection);
  ~PageSocket();
  PageSocket(const PageSocket&) = delete;
  PageSocket& operator=(const PageSocket&) = delete;

  // Thread-safe and never blocks on the page. A page that stops reading until its queue holds more
  // than the limit is sent a close frame; it reconnects and starts afresh.
  void enqueue(Text text);
  // Sends a close frame with a status code (1001 going away, 1009 too big, ...) at once, from the
  // connection's own thread.
  void sendClose(int code, std::string_view reason);
  // The same from any other thread: the writer sends it after the write under way, then stops.
  void requestClose(int code, std::string reason);
  // Stops the writer after the write under way; what is still queued is dropped. Called when the
  // connection ends, before CivetWeb reuses it.
  void shutdown();

  MessageAssembler& incoming() { return incoming_; }

 private:
  void writeLoop();

  mg_connection* connection_ = nullptr;
  size_t maxQueuedBytes_;
  MessageAssembler incoming_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Text> queue_;
  size_t queuedBytes_ = 0;
  int closeCode_ = 0;  // a close frame the writer is to send
  std::string closeReason_;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace webshell::host
