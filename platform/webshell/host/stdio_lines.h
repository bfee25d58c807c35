#pragma once
// Cuts the bytes read from standard input into message lines, in place: input is read straight
// into one buffer that is kept and reused, lines are found where they lie and handed out as views
// into it, so a line is never copied on its way to the parser.
// Not locked: the stdio bridge uses it on the main loop only.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace webshell::host {

struct StdioLine {
  std::string_view text;  // without its "\n" and one trailing "\r"; valid until the next read
  bool overlong = false;  // the line passed the limit: its text is empty and was never kept
};

class StdioLineBuffer {
 public:
  explicit StdioLineBuffer(size_t maxLineBytes) : maxLineBytes_(maxLineBytes) {}

  // Room at the end of the buffer to read into, at least `minimum` bytes; then commit() what was
  // read. Only the unfinished line moves to make room, and only when something before it is done.
  std::span<char> readSpace(size_t minimum);
  void commit(size_t count);
  // The same for bytes already in memory.
  void feed(std::string_view bytes);
  // End of input: a last line without its newline still counts.
  void finish();

  // The next complete line, in order, or nullopt when none is complete yet. Blank lines carry
  // nothing and are left out. A line longer than the limit comes out as one overlong entry as
  // soon as it passes the limit; its bytes are dropped, and the rest of it up to its newline too.
  std::optional<StdioLine> next();

 private:
  void dropSkipped();

  const size_t maxLineBytes_;
  struct Free {
    void operator()(char* data) const { std::free(data); }
  };
  std::unique_ptr<char, Free> data_;
  size_t capacity_ = 0;
  size_t begin_ = 0;       // start of the first line not handed out
  size_t scan_ = 0;        // bytes before this, from begin_ on, hold no newline
  size_t end_ = 0;         // bytes read
  bool skipping_ = false;  // inside an overlong line, up to its newline
  bool ended_ = false;
};

}  // namespace webshell::host
