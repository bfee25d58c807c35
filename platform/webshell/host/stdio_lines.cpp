#include "webshell/host/stdio_lines.h"

#include <cstring>

namespace webshell::host {

void StdioLineSplitter::feed(std::string_view bytes, std::deque<StdioLine>& lines) {
  while (!bytes.empty()) {
    const void* newline = std::memchr(bytes.data(), '\n', bytes.size());
    const size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - bytes.data()) : bytes.size();
    if (!skipping_) {
      if (partial_.size() + end > maxLineBytes_) {
        skipping_ = true;
        std::string().swap(partial_);  // its memory goes back at once
        lines.push_back({{}, true});
      } else {
        partial_.append(bytes.data(), end);
      }
    }
    if (!newline) return;
    complete(lines);
    bytes.remove_prefix(end + 1);
  }
}

void StdioLineSplitter::finish(std::deque<StdioLine>& lines) { complete(lines); }

void StdioLineSplitter::complete(std::deque<StdioLine>& lines) {
  if (!skipping_) {
    if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
    if (!partial_.empty()) lines.push_back({std::move(partial_), false});
  }
  partial_.clear();
  skipping_ = false;
}

}  // namespace webshell::host
