#include "foundation/log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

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
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere else to report a broken standard error
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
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
