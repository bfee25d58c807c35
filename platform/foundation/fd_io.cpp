/*
 * Wraps write, open, fsync and close with the retry and error rules the header states.
 */
#include "foundation/fd_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace foundation {

bool writeAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // write may take fewer bytes than asked; the loop advances past what was taken, and EINTR
    // repeats the same call.
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

int syncDirectory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ::fsync(fd) == 0 ? 0 : errno;
  // A close failure is reported only when fsync succeeded, so the errno of the first failing step
  // is the one returned.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace foundation
