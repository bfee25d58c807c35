#include "webshell/host/stdio_lines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace webshell::host {

std::span<char> StdioLineBuffer::readSpace(size_t minimum) {
  if (begin_ == end_) begin_ = scan_ = end_ = 0;  // everything was handed out: start over
  if (begin_ > 0 && capacity_ - end_ < minimum) {
    // The lines before begin_ are done: the unfinished one moves to the front.
    std::memmove(data_.get(), data_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    scan_ -= begin_;
    begin_ = 0;
  }
  if (capacity_ - end_ < minimum) {
    const size_t grown = std::max(end_ + minimum, capacity_ * 2);
    // realloc: a large block grows by remapping its pages, so a long line is not copied as it
    // grows.
    void* bigger = std::realloc(data_.get(), grown);
    if (!bigger) throw std::bad_alloc();
    (void)data_.release();
    data_.reset(static_cast<char*>(bigger));
    capacity_ = grown;
  }
  return {data_.get() + end_, capacity_ - end_};
}

void StdioLineBuffer::commit(size_t count) {
  end_ += count;
  if (skipping_) dropSkipped();
}

void StdioLineBuffer::feed(std::string_view bytes) {
  std::memcpy(readSpace(bytes.size()).data(), bytes.data(), bytes.size());
  commit(bytes.size());
}

void StdioLineBuffer::finish() {
  ended_ = true;
}

void StdioLineBuffer::dropSkipped() {
  const auto* newline =
      static_cast<const char*>(std::memchr(data_.get() + begin_, '\n', end_ - begin_));
  if (!newline) {
    end_ = scan_ = begin_;  // all of it belongs to the overlong line
    return;
  }
  skipping_ = false;
  begin_ = scan_ = static_cast<size_t>(newline - data_.get()) + 1;
}

std::optional<StdioLine> StdioLineBuffer::next() {
  for (;;) {
    if (skipping_) return std::nullopt;  // the rest of an overlong line has not come yet
    const char* start = data_.get() + begin_;
    const auto* newline =
        static_cast<const char*>(std::memchr(data_.get() + scan_, '\n', end_ - scan_));
    size_t length;
    if (newline) {
      length = static_cast<size_t>(newline - start);
      begin_ = scan_ = begin_ + length + 1;
    } else {
      scan_ = end_;
      if (end_ - begin_ > maxLineBytes_) {
        skipping_ = true;
        end_ = scan_ = begin_;  // its bytes are never kept
        return StdioLine{{}, true};
      }
      if (!ended_ || end_ == begin_) return std::nullopt;
      length = end_ - begin_;  // the last line, without its newline
      begin_ = scan_ = end_;
    }
    if (length > 0 && start[length - 1] == '\r') --length;
    if (length > maxLineBytes_) return StdioLine{{}, true};
    if (length > 0) return StdioLine{std::string_view(start, length), false};
  }
}

}  // namespace webshell::host
