#include "webshell/host/http_page_socket.h"

#include "webshell/host/http_frame_header.h"

#include <civetweb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace webshell::host {

namespace {
constexpr int kOpcodeMask = 0x0f;
constexpr int kFinalFrame = 0x80;
}  // namespace

MessageAssembler::Step MessageAssembler::add(int bits, std::string_view data) {
  const int opcode = bits & kOpcodeMask;
  const bool final = (bits & kFinalFrame) != 0;
  switch (opcode) {
    case MG_WEBSOCKET_OPCODE_TEXT:
    case MG_WEBSOCKET_OPCODE_BINARY:
      message_.clear();
      inMessage_ = true;
      break;
    case MG_WEBSOCKET_OPCODE_CONTINUATION:
      if (!inMessage_) return Step::Ignored;  // a continuation without a start frame
      break;
    default:
      return Step::Ignored;  // ping, pong and close are the connection's business
  }
  if (data.size() > limit_ - message_.size()) {
    message_.clear();
    inMessage_ = false;
    return Step::TooLarge;
  }
  message_.append(data);
  if (!final) return Step::More;
  inMessage_ = false;
  return Step::Complete;
}

// ---- page messages waiting to be handled

struct InboundCredit {
  InboundCredit(std::shared_ptr<InboundBudget> budget, size_t bytes) : budget(std::move(budget)), bytes(bytes) {}
  InboundCredit(const InboundCredit&) = delete;
  InboundCredit& operator=(const InboundCredit&) = delete;
  ~InboundCredit() { budget->release(bytes); }
  std::shared_ptr<InboundBudget> budget;
  size_t bytes;
};

InboundBudget::Credit InboundBudget::admit(size_t bytes) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return closed_ || pending_ == 0 || pending_ + bytes <= limit_; });
  if (closed_) return nullptr;
  pending_ += bytes;
  lock.unlock();
  return std::make_shared<InboundCredit>(shared_from_this(), bytes);
}

void InboundBudget::release(size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    pending_ -= bytes;
  }
  room_.notify_all();
}

void InboundBudget::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  room_.notify_all();
}

// ---- native-to-page frames

// One frame: its header and its payload, and how much of both has gone out.
struct PageSocket::Outgoing {
  FrameHeader header;
  Text payload;
  size_t sent = 0;

  Outgoing(int opcode, Text text) : header(opcode, text->size()), payload(std::move(text)) {}
  size_t size() const { return header.size + payload->size(); }

  // One non-blocking send of what is left of header and payload together.
  enum class Result { Done, Blocked, Failed };
  Result sendSome(int fd) {
    iovec parts[2];
    int count = 0;
    if (sent < header.size) parts[count++] = {header.bytes.data() + sent, header.size - sent};
    const size_t payloadSent = sent > header.size ? sent - header.size : 0;
    if (payloadSent < payload->size()) {
      parts[count++] = {const_cast<char*>(payload->data()) + payloadSent, payload->size() - payloadSent};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    for (;;) {
      const ssize_t written = ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (written >= 0) {
        sent += static_cast<size_t>(written);
        return sent == size() ? Result::Done : Result::Blocked;
      }
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? Result::Blocked : Result::Failed;
    }
  }
};

PageSocket::PageSocket(Limits limits)
    : maxQueuedBytes_(limits.maxQueuedBytes),
      incoming_(limits.maxMessageBytes),
      inbound_(std::make_shared<InboundBudget>(limits.maxInboundBytes)) {}

PageSocket::~PageSocket() {
  shutdown();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void PageSocket::start(int fd) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0 || wakeFd_ < 0) {
    stopping_ = true;  // nothing can be sent; the page sees no greeting and reconnects
    return;
  }
  fd_ = fd;
  writer_ = std::thread([this] { writeLoop(); });
  if (flushLocked() == Flush::Blocked) wake_.notify_one();
}

void PageSocket::send(Text text) {
  std::lock_guard lock(mutex_);
  if (stopping_ || closing_) return;
  queueLocked(Outgoing(MG_WEBSOCKET_OPCODE_TEXT, std::move(text)));
}

void PageSocket::pong(std::string_view payload) {
  auto text = std::make_shared<const std::string>(payload.substr(0, 125));
  std::lock_guard lock(mutex_);
  if (stopping_ || closing_) return;
  queueLocked(Outgoing(MG_WEBSOCKET_OPCODE_PONG, std::move(text)));
}

void PageSocket::sendClose(int code, std::string_view reason) {
  std::string payload;
  payload += static_cast<char>((code >> 8) & 0xff);
  payload += static_cast<char>(code & 0xff);
  payload.append(reason.substr(0, 120));  // a close frame's payload stays under 126 bytes
  std::lock_guard lock(mutex_);
  if (stopping_ || closing_) return;
  queueLocked(Outgoing(MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, std::make_shared<const std::string>(std::move(payload))));
  closing_ = true;
}

// With nothing waiting, the frame goes out here and now; otherwise behind what waits.
void PageSocket::queueLocked(Outgoing frame) {
  const bool wasEmpty = queue_.empty();
  queuedBytes_ += frame.size();
  queue_.push_back(std::move(frame));
  if (queuedBytes_ > maxQueuedBytes_) return cutOffLocked();
  if (!wasEmpty || fd_ < 0) return;  // the writer (or start) sends it in turn
  if (flushLocked() == Flush::Blocked) wake_.notify_one();
}

PageSocket::Flush PageSocket::flushLocked() {
  while (!queue_.empty()) {
    Outgoing& front = queue_.front();
    switch (front.sendSome(fd_)) {
      case Outgoing::Result::Done:
        queuedBytes_ -= front.size();
        queue_.pop_front();
        break;
      case Outgoing::Result::Blocked:
        return Flush::Blocked;
      case Outgoing::Result::Failed:
        // The connection is going away; its close handler ends this socket.
        queue_.clear();
        queuedBytes_ = 0;
        closing_ = true;
        return Flush::Failed;
    }
  }
  return Flush::Done;
}

// The page has stopped reading: nothing more is queued for it, and its connection is ended (a
// close frame could not reach it either), which ends the connection's thread and frees the slot.
void PageSocket::cutOffLocked() {
  queue_.clear();
  queuedBytes_ = 0;
  closing_ = true;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void PageSocket::shutdown() {
  inbound_->close();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    queuedBytes_ = 0;
    if (wakeFd_ >= 0) {
      const uint64_t one = 1;
      (void)!::write(wakeFd_, &one, sizeof one);
    }
  }
  wake_.notify_one();
  if (writer_.joinable() && writer_.get_id() != std::this_thread::get_id()) writer_.join();
}

// Runs only while the socket is backed up: waits for room, sends what it can, and sleeps again
// once the queue is empty (sends then go out directly from their callers again).
void PageSocket::writeLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    if (flushLocked() != Flush::Blocked) continue;
    pollfd waits[2] = {{fd_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
    lock.unlock();
    (void)::poll(waits, 2, -1);
    lock.lock();
  }
}

}  // namespace webshell::host
