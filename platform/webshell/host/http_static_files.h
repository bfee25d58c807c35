#pragma once
// Read-only files from one folder: a URL path is resolved to a regular file whose real path (links
// followed) lies inside the folder; nothing else is handed out.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace webshell::host {

struct ResolvedFile {
  enum class Outcome { Found, NotFound, Forbidden };
  Outcome outcome = Outcome::NotFound;
  std::filesystem::path path;  // the real path, when found
};

// `root` must be canonical already. `urlPath` is decoded and starts with "/". A path whose real
// location is outside the root is Forbidden; a missing file, a folder or anything that is not a
// regular file is NotFound.
ResolvedFile resolveInside(const std::filesystem::path& root, std::string_view urlPath);

// The Content-Type for a file, with the charset for text kinds.
std::string contentTypeFor(const std::filesystem::path& file);

// A regular file open for reading, to be sent in pieces; false when it cannot be opened.
class OpenFile {
 public:
  OpenFile() = default;
  explicit OpenFile(int fd, size_t size) : fd_(fd), size_(size) {}
  OpenFile(OpenFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
  OpenFile& operator=(OpenFile&& other) noexcept {
    OpenFile gone(std::move(*this));
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    return *this;
  }
  ~OpenFile();
  explicit operator bool() const { return fd_ >= 0; }
  size_t size() const { return size_; }
  // The next bytes, up to `capacity`; 0 at the end, negative on a failure.
  long read(char* into, size_t capacity);

 private:
  int fd_ = -1;
  size_t size_ = 0;
};
OpenFile openForReading(const std::filesystem::path& file);

}  // namespace webshell::host
