#pragma once
// Cuts the bytes read from standard input into message lines.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace webshell::host {

struct StdioLine {
  std::string text;       // without its "\n" and one trailing "\r"
  bool overlong = false;  // the line passed the limit: its text is empty and was never kept
};

class StdioLineSplitter {
 public:
  explicit StdioLineSplitter(size_t maxLineBytes) : maxLineBytes_(maxLineBytes) {}

  // Appends the lines `bytes` complete (they continue the bytes fed before). Blank lines carry
  // nothing and are left out. A line longer than the limit becomes one overlong entry as soon as
  // it passes the limit; the rest of it is skipped up to its newline.
  void feed(std::string_view bytes, std::deque<StdioLine>& lines);
  // End of input: a last line without its newline still counts.
  void finish(std::deque<StdioLine>& lines);

  // Bytes of the line not yet complete.
  size_t partialBytes() const { return partial_.size(); }

 private:
  void complete(std::deque<StdioLine>& lines);

  const size_t maxLineBytes_;
  std::string partial_;
  bool skipping_ = false;  // inside an overlong line
};

}  // namespace webshell::host
