#include "ui/photo_album_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "foundation/directories.h"
#include "foundation/fd_io.h"
#include "foundation/printable.h"

namespace ui::album_files {

namespace {

constexpr const char* kErrorDomain = "QVPhotoAlbumErrorDomain";
constexpr std::string_view kTemporaryPrefix = ".incoming-";

std::string temporaryName(unsigned long n) {
  return std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" + std::to_string(n);
}

// Digits only, no sign, no leading zero; nullopt otherwise or when too large.
std::optional<long> decimal(std::string_view text) {
  if (text.empty() || text.size() > 9 || text[0] == '0') return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A process with this id exists (one we may not signal exists too).
bool processRuns(long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

foundation::Error systemError(int error) {
  return albumError(-static_cast<int64_t>(error), std::strerror(error));
}

// Closes a descriptor once, keeping errno of the failure that matters.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Answers 0 or the errno of a failed close (which can report a failed delayed write).
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// IMG_<local date and time>_<counter>.png, unique within the process.
std::string nextPictureName() {
  static std::atomic<unsigned long> counter = 0;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  return "IMG_" + std::string(stamp) + "_" + std::to_string(++counter) + ".png";
}

// A new temporary file with the mode of any picture a user saves, 0644 less the umask (the kernel
// applies the umask; mkstemp would make it 0600, unreadable to the user's other programs).
int createTemporary(const std::filesystem::path& directory, std::string& path) {
  static std::atomic<unsigned long> counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    path = (directory / temporaryName(++counter)).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Moves the finished temporary file to a name that no picture has yet; never replaces one.
int publish(const std::filesystem::path& directory, const std::string& temporary,
            std::filesystem::path& published) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::filesystem::path target = directory / nextPictureName();
    if (::link(temporary.c_str(), target.c_str()) == 0) {
      ::unlink(temporary.c_str());
      published = target;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

std::optional<foundation::Error> makeFolder(const std::filesystem::path& directory) {
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (!ec) return std::nullopt;
  // A dangling link on the way fails with "File exists", which would hide the real cause.
  if (auto link = foundation::danglingLinkOn(directory)) {
    return albumError(-static_cast<int64_t>(ENOENT),
                      foundation::printablePath(*link) + " is a dangling symbolic link");
  }
  return systemError(ec.value());
}

}  // namespace

foundation::Error albumError(int64_t code, const std::string& reason) {
  return {kErrorDomain, code, "The picture could not be written to the album: " + reason};
}

std::optional<long> temporaryOwner(const std::string& fileName) {
  const std::string_view name(fileName);
  if (!name.starts_with(kTemporaryPrefix)) return std::nullopt;
  const std::string_view rest = name.substr(kTemporaryPrefix.size());
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !decimal(rest.substr(dash + 1))) return std::nullopt;
  return decimal(rest.substr(0, dash));
}

void removeAbandonedTemporaries(const std::filesystem::path& directory) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    const auto owner = temporaryOwner(it->path().filename().string());
    if (!owner || processRuns(*owner)) continue;
    std::error_code ignored;  // not a regular file (never made by a save): left alone
    if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) ::unlink(it->path().c_str());
  }
}

std::optional<foundation::Error> writePictureFile(const std::vector<uint8_t>& png,
                                                  const std::filesystem::path& directory) {
  if (auto error = makeFolder(directory)) return error;

  std::string temporary;
  Descriptor file(createTemporary(directory, temporary));
  if (file.get() < 0) return systemError(errno);

  const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
  int error = foundation::writeAll(file.get(), bytes) ? 0 : errno;
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  if (error == 0) error = file.close();
  std::filesystem::path published;
  if (error == 0) error = publish(directory, temporary, published);
  if (error != 0) {
    ::unlink(temporary.c_str());
    return systemError(error);
  }
  if (int syncError = foundation::syncDirectory(directory); syncError != 0) {
    // The name may not survive a crash: take the picture back rather than report a doubtful save.
    ::unlink(published.c_str());
    return systemError(syncError);
  }
  return std::nullopt;
}

}  // namespace ui::album_files
