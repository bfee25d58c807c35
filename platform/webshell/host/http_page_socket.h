#pragma once
// One page's bridge socket, apart from the library that carries it: the pieces of its frames put
// together into whole messages under a size limit, and the messages waiting to be written to it,
// bounded in bytes. Loop thread only.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace webshell::host {

// Pieces of a page's frames into whole messages. The library hands over a message's payload in
// pieces as it reads them, each with how much of its frame is still to come, so that a frame
// declared larger than the limit is refused at its first piece, before its payload is read.
class MessageAssembler {
 public:
  explicit MessageAssembler(size_t limit) : limit_(limit) {}

  struct Piece {
    std::string_view data;
    bool firstOfMessage = true;  // the first piece of a message's first frame
    bool lastOfMessage = true;   // the last piece of a message's last frame
    size_t restOfFrame = 0;      // payload bytes of this frame still to come
  };
  enum class Step { More, Complete, TooLarge };
  Step add(const Piece& piece);
  // The message after Step::Complete; the buffer starts afresh.
  std::string take() { return std::exchange(message_, {}); }
  // Bytes held for the message being put together.
  size_t heldBytes() const { return message_.size(); }

 private:
  size_t limit_;
  std::string message_;
};

// Native-to-page messages waiting for the page's socket to take them, oldest first, written in
// chunks as the socket takes them. Past `pauseBytes` the page's own socket is no longer read (it
// asks for no more answers until it reads those it has); a page that lets more than `limitBytes`
// pile up has stopped reading and is cut off. One message alone is always taken.
class OutgoingQueue {
 public:
  using Text = std::shared_ptr<const std::string>;
  OutgoingQueue(size_t pauseBytes, size_t limitBytes)
      : pauseBytes_(pauseBytes), limitBytes_(limitBytes) {}

  // False when the message would pass the limit: the page is to be cut off.
  bool push(Text text);
  bool empty() const { return queue_.empty(); }
  size_t queuedBytes() const { return queuedBytes_; }
  bool overPauseBound() const { return queuedBytes_ > pauseBytes_; }

  struct Chunk {
    std::string_view data;
    bool firstOfMessage = false;
    bool lastOfMessage = false;
  };
  // The next at most `most` bytes of the oldest message, left in place until consume().
  Chunk next(size_t most) const;
  void consume(size_t bytes);
  void clear();

 private:
  struct Entry {
    Text text;
    size_t sent = 0;
  };
  size_t pauseBytes_;
  size_t limitBytes_;
  std::deque<Entry> queue_;
  size_t queuedBytes_ = 0;
};

}  // namespace webshell::host
