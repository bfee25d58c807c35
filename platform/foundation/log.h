#pragma once
// The platform log: one plain text line per call, written to standard error.
// log() is safe from any thread (the album's worker logs): each line goes out in one write.
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

void log(std::string_view line);

// While one of these lives, log lines are collected here instead of going to standard error.
// Used by tests to read what was logged. Not thread-safe; tests log from the main thread.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(std::string_view line) const;  // an exact whole line
  void clear() { lines_.clear(); }

 private:
  friend void log(std::string_view line);
  std::vector<std::string> lines_;
  LogCapture* previous_;
};

}  // namespace foundation
