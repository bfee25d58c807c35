#include "webshell/host/http_sessions.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "foundation/directories.h"
#include "foundation/fd_io.h"
#include "webshell/host/http_access.h"

namespace webshell::host {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFirstLine = "quilvorenta browser sessions, sha256 of each key\n";
constexpr size_t kDigestLine = 2 * std::tuple_size_v<SessionDigest> + 1;
// Far more than a file of ours can hold; a larger one is not read.
constexpr size_t kMostFileBytes = 4096;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<SessionDigest> parseDigestLine(std::string_view line) {
  if (line.size() != kDigestLine || line.back() != '\n') return std::nullopt;
  SessionDigest digest{};
  for (size_t i = 0; i < digest.size(); ++i) {
    const int high = hexValue(line[2 * i]);
    const int low = hexValue(line[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return digest;
}

std::string withErrno(std::string_view what, int error) {
  return std::string(what) + " (" + std::strerror(error) + ")";
}

struct FileText {
  std::optional<std::string> text;     // nullopt: there is no file
  std::optional<std::string> refused;  // why what is there is not trusted
};

// The bytes of an open file, if it is a plain file of this user that no one else may open.
FileText readIfOwn(int fd) {
  struct stat facts {};
  if (::fstat(fd, &facts) != 0) return {std::nullopt, withErrno("cannot be read", errno)};
  if (!S_ISREG(facts.st_mode)) return {std::nullopt, "is not a plain file"};
  if (facts.st_uid != ::geteuid()) return {std::nullopt, "belongs to another user"};
  if ((facts.st_mode & 077) != 0) return {std::nullopt, "is open to other users"};
  std::string text(kMostFileBytes + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {std::nullopt, withErrno("cannot be read", errno)};
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > kMostFileBytes) return {std::nullopt, "is too large to be ours"};
  text.resize(got);
  return {std::move(text), std::nullopt};
}

// Not followed through a symbolic link, and a FIFO in the file's place does not block the open.
FileText readOwnFile(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    if (errno == ELOOP) return {std::nullopt, "is a symbolic link"};
    return {std::nullopt, withErrno("cannot be read", errno)};
  }
  FileText read = readIfOwn(fd);
  ::close(fd);
  return read;
}

// 0 or the errno of the first step that failed.
int writeAndFlush(int fd, std::string_view text) {
  if (!foundation::writeAll(fd, text) || ::fsync(fd) != 0) return errno;
  return 0;
}

// Written to a new file beside it (mode 0600 from the start), flushed and renamed into place, so
// that the file is always whole, old or new, and replaces whatever stood under its name.
std::optional<std::string> writeAtomically(const fs::path& file, std::string_view text) {
  const fs::path directory = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // The folder's own reason (a file in its way, a dangling link, no permission), not mkstemp's.
  if (auto whyNot = foundation::createDirectories(directory); !whyNot.empty())
    return "cannot be written: " + whyNot;
  std::string temporary = file.string() + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return withErrno("cannot be written", errno);
  int error = writeAndFlush(fd, text);
  if (::close(fd) != 0 && error == 0) error = errno;  // a failed close can report a failed write
  if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return withErrno("cannot be written", error);
  }
  // The rename itself must outlive a power cut too.
  if (error = foundation::syncDirectory(directory); error != 0)
    return withErrno("may not be kept", error);
  return std::nullopt;
}

}  // namespace

SessionDigest digestOfSessionKey(std::string_view key) {
  SessionDigest digest{};
  unsigned int size = 0;
  if (EVP_Digest(key.data(), key.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size()) {
    throw std::runtime_error("cannot compute SHA-256");
  }
  return digest;
}

std::string formatSessionFile(const std::vector<SessionDigest>& digests) {
  std::string text(kFirstLine);
  for (const auto& digest : digests) text += lowercaseHex(digest.data(), digest.size()) + "\n";
  return text;
}

std::optional<std::vector<SessionDigest>> parseSessionFile(std::string_view text, size_t limit) {
  if (!text.starts_with(kFirstLine)) return std::nullopt;
  text.remove_prefix(kFirstLine.size());
  if (text.size() % kDigestLine != 0 || text.size() / kDigestLine > limit) return std::nullopt;
  std::vector<SessionDigest> digests;
  for (; !text.empty(); text.remove_prefix(kDigestLine)) {
    auto digest = parseDigestLine(text.substr(0, kDigestLine));
    if (!digest) return std::nullopt;
    digests.push_back(*digest);
  }
  return digests;
}

SessionStore::SessionStore(fs::path file) : file_(std::move(file)) {}

std::optional<std::string> SessionStore::load() {
  if (file_.empty()) return std::nullopt;
  FileText read = readOwnFile(file_);
  if (!read.text && !read.refused) return std::nullopt;  // the first launch
  if (read.text) {
    if (auto digests = parseSessionFile(*read.text, kMaxSessions)) {
      std::lock_guard lock(mutex_);
      digests_ = std::move(*digests);
      return std::nullopt;
    }
    read.refused = "is not in the form this app writes";
  }
  // Nothing of it is kept: not even a key in the clear that an older launch may have left there.
  std::lock_guard writing(writing_);
  if (auto failure = store({})) return *read.refused + ", and " + *failure;
  return read.refused;
}

SessionStore::Minted SessionStore::mint() {
  Minted minted{makeLaunchSecret(), std::nullopt};
  const SessionDigest digest = digestOfSessionKey(minted.key);
  std::lock_guard writing(writing_);
  std::vector<SessionDigest> kept;
  {
    std::lock_guard lock(mutex_);
    digests_.push_back(digest);
    if (digests_.size() > kMaxSessions)
      digests_.erase(digests_.begin(), digests_.end() - kMaxSessions);
    kept = digests_;
  }
  if (!file_.empty()) minted.notStored = store(kept);
  return minted;
}

bool SessionStore::accepts(std::string_view key) const {
  SessionDigest given{};
  try {
    given = digestOfSessionKey(key);
  } catch (const std::runtime_error&) {
    return false;
  }
  std::lock_guard lock(mutex_);
  bool found = false;
  for (const auto& digest : digests_)
    found |= CRYPTO_memcmp(given.data(), digest.data(), digest.size()) == 0;
  return found;
}

std::optional<std::string> SessionStore::store(const std::vector<SessionDigest>& digests) const {
  return writeAtomically(file_, formatSessionFile(digests));
}

}  // namespace webshell::host
