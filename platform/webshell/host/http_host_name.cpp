/*
 * Gives an installation a lasting host name made of the prefix, 16 lowercase hex digits and the
 * suffix. A name read back from the file is reused only while it still has exactly that form.
 * Otherwise a fresh name is cut from a launch secret and written back through a temporary file and
 * a rename. The result reports why writing failed instead of failing itself.
 */
#include "webshell/host/http_host_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/fd_io.h"
#include "webshell/host/http_access.h"

namespace webshell::host {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "q-";
constexpr std::string_view kSuffix = ".localhost";
constexpr size_t kDigits = 16;  // 64 random bits: not to be guessed by another local user

std::optional<std::string> readSmallFile(const fs::path& file) {
  // O_NOFOLLOW refuses a symbolic link standing where the file should be. One read of up to 128
  // bytes is enough, since a valid name with its newline is 29 bytes.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  char bytes[128];
  const ssize_t got = ::read(fd, bytes, sizeof bytes);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  return std::string(bytes, static_cast<size_t>(got));
}

std::optional<std::string> store(const fs::path& file, const std::string& name) {
  std::error_code problem;
  // A directory that cannot be made is not reported here. The open below then fails and returns
  // the reason.
  fs::create_directories(file.parent_path(), problem);
  // Writing to a ".new" sibling and then renaming it means the kept file is either the old one or
  // the whole new one.
  const fs::path temporary = file.string() + ".new";
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::string("cannot be written (") + std::strerror(errno) + ")";
  const std::string text = name + "\n";
  const bool written = foundation::writeAll(fd, text);
  ::close(fd);
  // A short write or a failed rename removes the temporary file, so no partial name is left
  // behind.
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return std::string("cannot be written");
  }
  return std::nullopt;
}

}  // namespace

bool isInstallationHostName(std::string_view name) {
  // The length is checked first, and must be 2 + 16 + 10 = 28 characters. This also keeps the
  // substr of the digits below in range.
  if (name.size() != kPrefix.size() + kDigits + kSuffix.size()) return false;
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  for (char c : name.substr(kPrefix.size(), kDigits)) {
    // Only lowercase hex passes, so a name with an uppercase digit is treated as damaged and
    // replaced.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

InstallationHostName installationHostName(const fs::path& file) {
  if (!file.empty()) {
    if (auto text = readSmallFile(file)) {
      std::string_view kept = *text;
      // One trailing newline, as store() writes it, is dropped before the check.
      if (kept.ends_with('\n')) kept.remove_suffix(1);
      if (isInstallationHostName(kept)) return {std::string(kept), std::nullopt};
    }
  }
  const std::string name =
      std::string(kPrefix) + makeLaunchSecret().substr(0, kDigits) + std::string(kSuffix);
  // An empty path never touches the disk, so every call gives a different name.
  if (file.empty()) return {name, std::nullopt};
  return {name, store(file, name)};
}

}  // namespace webshell::host
