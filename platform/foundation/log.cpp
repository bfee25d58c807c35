#include "foundation/log.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "foundation/fd_io.h"

namespace foundation {
namespace {

std::mutex captureMutex;
LogCapture* activeCapture = nullptr;  // guarded by captureMutex

// The whole line goes out in one write() so lines from several threads never interleave.
void writeLine(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  writeAll(STDERR_FILENO, text);  // a broken standard error has nowhere else to be reported
}

}  // namespace

void log(std::string_view line) {
  {
    std::lock_guard lock(captureMutex);
    if (activeCapture) {
      activeCapture->lines_.emplace_back(line);
      return;
    }
  }
  writeLine(line);
}

LogCapture::LogCapture() {
  std::lock_guard lock(captureMutex);
  previous_ = activeCapture;
  activeCapture = this;
}

LogCapture::~LogCapture() {
  std::lock_guard lock(captureMutex);
  activeCapture = previous_;
}

bool LogCapture::contains(std::string_view line) const {
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

}  // namespace foundation
