#include "webshell/host/http_page_socket.h"

#include <algorithm>

namespace webshell::host {

MessageAssembler::Step MessageAssembler::add(const Piece& piece) {
  // A first piece starts a message, whatever was left unfinished (the library refuses a new
  // message in the middle of another before it gets here).
  if (piece.firstOfMessage) message_.clear();
  const size_t room = limit_ - std::min(limit_, message_.size());
  if (piece.data.size() > room || piece.restOfFrame > room - piece.data.size()) {
    message_ = {};
    return Step::TooLarge;
  }
  message_.append(piece.data);
  return piece.lastOfMessage ? Step::Complete : Step::More;
}

bool OutgoingQueue::push(Text text) {
  if (!queue_.empty() && text->size() > limitBytes_ - std::min(limitBytes_, queuedBytes_))
    return false;
  queuedBytes_ += text->size();
  queue_.push_back({std::move(text), 0});
  return true;
}

OutgoingQueue::Chunk OutgoingQueue::next(size_t most) const {
  if (queue_.empty()) return {};
  const Entry& front = queue_.front();
  const size_t left = front.text->size() - front.sent;
  const size_t size = std::min(left, most);
  return {std::string_view(*front.text).substr(front.sent, size), front.sent == 0, size == left};
}

void OutgoingQueue::consume(size_t bytes) {
  Entry& front = queue_.front();
  front.sent += bytes;
  queuedBytes_ -= bytes;
  if (front.sent == front.text->size()) queue_.pop_front();
}

void OutgoingQueue::clear() {
  queue_.clear();
  queuedBytes_ = 0;
}

}  // namespace webshell::host
