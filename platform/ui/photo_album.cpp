#include "ui/photo_album.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "foundation/run_loop.h"
#include "foundation/user_defaults.h"
#include "ui/image.h"

namespace ui {

namespace {

constexpr const char* kErrorDomain = "QVPhotoAlbumErrorDomain";
constexpr int64_t kEncodingFailed = -1;

std::optional<std::filesystem::path>& configuredDirectory() {
  static std::optional<std::filesystem::path> directory;
  return directory;
}

foundation::Error albumError(int64_t code, const std::string& reason) {
  return {kErrorDomain, code, "The picture could not be written to the album: " + reason};
}

foundation::Error systemError(int error) { return albumError(-static_cast<int64_t>(error), std::strerror(error)); }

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

int writeAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

int syncDirectory(const std::filesystem::path& directory) {
  Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return errno;
  if (::fsync(dir.get()) != 0) return errno;
  return dir.close();
}

// IMG_<local date and time>_<counter>.png, unique within the process.
std::string nextPictureName() {
  static unsigned long counter = 0;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  return "IMG_" + std::string(stamp) + "_" + std::to_string(++counter) + ".png";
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

std::optional<foundation::Error> writePicture(const std::vector<uint8_t>& png,
                                              const std::filesystem::path& directory) {
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec) return systemError(ec.value());

  std::string temporary = (directory / ".incoming-XXXXXX").string();
  Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return systemError(errno);

  int error = writeAll(file.get(), png);
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  if (error == 0) error = file.close();
  std::filesystem::path published;
  if (error == 0) error = publish(directory, temporary, published);
  if (error != 0) {
    ::unlink(temporary.c_str());
    return systemError(error);
  }
  if (int syncError = syncDirectory(directory); syncError != 0) {
    // The name may not survive a crash: take the picture back rather than report a doubtful save.
    ::unlink(published.c_str());
    return systemError(syncError);
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path savedPhotosAlbumDirectory() {
  if (configuredDirectory()) return *configuredDirectory();
  return foundation::UserDefaults::dataDirectory() / "Photos";
}

void setSavedPhotosAlbumDirectory(const std::filesystem::path& directory) {
  configuredDirectory() = directory;
}

// The write runs right here on the main thread: a picture is small, and the answer still comes
// later, from the main queue, as callers expect.
void writeImageToSavedPhotosAlbum(std::shared_ptr<Image> image, SaveCompletion completion) {
  std::optional<foundation::Error> error;
  std::optional<std::vector<uint8_t>> png = image ? image->pngData() : std::nullopt;
  if (!png) {
    error = albumError(kEncodingFailed, image ? "The picture could not be encoded" : "There is no picture");
  } else {
    error = writePicture(*png, savedPhotosAlbumDirectory());
  }
  if (!completion) return;
  foundation::RunLoop::main().dispatchAsync(
      [completion = std::move(completion), image = std::move(image), error = std::move(error)] {
        completion(image, error);
      });
}

}  // namespace ui
