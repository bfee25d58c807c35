#include "webshell/host/http_page_socket.h"

#include <civetweb.h>

#include "foundation/spin_wait.h"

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
      return Step::Ignored;  // ping, pong and close are CivetWeb's business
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

PageSocket::PageSocket(size_t maxMessageBytes, size_t maxQueuedBytes)
    : maxQueuedBytes_(maxQueuedBytes), incoming_(maxMessageBytes) {}

void PageSocket::start(mg_connection* connection) {
  connection_ = connection;
  writer_ = std::thread([this] { writeLoop(); });
}

PageSocket::~PageSocket() { shutdown(); }

void PageSocket::enqueue(Text text) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || closeCode_ != 0) return;
    queuedBytes_ += text->size();
    if (queuedBytes_ <= maxQueuedBytes_) {
      queue_.push_back(std::move(text));
    } else {
      closeCode_ = 1008;
      closeReason_ = "the page stopped reading";
    }
  }
  wake_.notify_one();
}

void PageSocket::requestClose(int code, std::string reason) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || closeCode_ != 0) return;
    closeCode_ = code;
    closeReason_ = std::move(reason);
  }
  wake_.notify_one();
}

void PageSocket::sendClose(int code, std::string_view reason) {
  if (connection_ == nullptr) return;
  std::string payload;
  payload += static_cast<char>((code >> 8) & 0xff);
  payload += static_cast<char>(code & 0xff);
  payload.append(reason.substr(0, 120));  // a close frame's payload stays under 126 bytes
  mg_websocket_write(connection_, MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, payload.data(), payload.size());
}

void PageSocket::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_one();
  if (writer_.joinable() && writer_.get_id() != std::this_thread::get_id()) writer_.join();
}

void PageSocket::writeLoop() {
  for (;;) {
    Text next;
    {
      std::unique_lock lock(mutex_);
      foundation::spinThenWait(lock, wake_,
                               [this] { return stopping_ || closeCode_ != 0 || !queue_.empty(); });
      if (stopping_) return;
      if (closeCode_ != 0) {
        queue_.clear();
        queuedBytes_ = 0;
        const int code = closeCode_;
        const std::string reason = closeReason_;
        lock.unlock();
        sendClose(code, reason);
        return;
      }
      next = std::move(queue_.front());
      queue_.pop_front();
      queuedBytes_ -= next->size();
    }
    if (mg_websocket_write(connection_, MG_WEBSOCKET_OPCODE_TEXT, next->data(), next->size()) <= 0) {
      return;  // the connection is going away; its close handler ends this socket
    }
  }
}

}  // namespace webshell::host
