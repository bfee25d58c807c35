/*
 * Creates folders and explains why that failed: createDirectories tries the library call first and
 * only on error asks obstacle for the cause. obstacle first looks for a dangling symbolic link
 * with danglingLinkOn, then walks the path from its root for a part that exists but is not a
 * folder. makeWritableDirectory adds a check that the folder can be written in and entered, and
 * printablePath escapes every path put in a message.
 */
#include "foundation/directories.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/printable.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;

// The first part of the path, from its root down, that stands where a folder must be.
std::string obstacle(const fs::path& directory) {
  std::error_code error;
  // A dangling link is checked first, since status() through it reports nothing there and the walk
  // below would find no cause.
  if (auto link = danglingLinkOn(directory)) {
    const auto target = fs::read_symlink(*link, error);
    return printablePath(*link) + " is a symbolic link to " + printablePath(target) +
           ", which does not exist";
  }
  fs::path prefix;
  for (const auto& part : directory) {
    prefix /= part;
    const auto status = fs::status(prefix, error);
    // A missing part ends the walk: everything below it is missing too, so nothing stands in the
    // way.
    if (error || !fs::exists(status)) return {};
    if (!fs::is_directory(status)) return printablePath(prefix) + " is not a folder";
  }
  return {};
}

}  // namespace

std::string printablePath(const fs::path& path) {
  return printableText(path.string(), PATH_MAX);
}

std::optional<fs::path> danglingLinkOn(const fs::path& directory) {
  fs::path prefix;
  for (const auto& part : directory) {
    prefix /= part;
    std::error_code error;
    const auto own = fs::symlink_status(prefix, error);
    // symlink_status does not follow a link, so a part that is missing, not a link, ends the
    // search with no finding.
    if (error || !fs::exists(own)) return std::nullopt;
    if (fs::is_symlink(own) && !fs::exists(fs::status(prefix, error))) return prefix;
  }
  return std::nullopt;
}

std::string createDirectories(const fs::path& directory) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (!error) return {};
  // When no cause is found, the library's own message is given with the path.
  if (auto cause = obstacle(directory); !cause.empty()) return "cannot create the folder: " + cause;
  return "cannot create the folder " + printablePath(directory) + ": " + error.message();
}

std::string makeWritableDirectory(const fs::path& directory) {
  if (auto whyNot = createDirectories(directory); !whyNot.empty()) return whyNot;
  // Write permission alone would not let files be made inside; entering the folder (X_OK) is
  // needed too.
  if (access(directory.c_str(), W_OK | X_OK) != 0) {
    return "cannot write in the folder " + printablePath(directory) + ": " + std::strerror(errno);
  }
  return {};
}

std::optional<fs::path> makePrivateTemporaryDirectory(const std::string& prefix) {
  std::error_code error;
  auto base = fs::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the six X's in place, which is why the pattern is a writable string.
  if (!mkdtemp(pattern.data())) return std::nullopt;  // made with mode 0700
  return fs::path(pattern);
}

}  // namespace foundation
