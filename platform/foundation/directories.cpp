#include "foundation/directories.h"

#include "foundation/printable.h"

namespace foundation {
namespace {

namespace fs = std::filesystem;

// The first part of the path, from its root down, that stands where a folder must be.
std::string obstacle(const fs::path& directory) {
  fs::path prefix;
  for (const auto& part : directory) {
    prefix /= part;
    std::error_code error;
    const auto own = fs::symlink_status(prefix, error);
    if (error || !fs::exists(own)) return {};
    const auto target = fs::status(prefix, error);
    if (fs::is_symlink(own) && !fs::exists(target)) {
      const auto link = fs::read_symlink(prefix, error);
      return prefix.string() + " is a symbolic link to " + printableText(link.string()) + ", which does not exist";
    }
    if (!fs::is_directory(target)) return prefix.string() + " is not a folder";
  }
  return {};
}

}  // namespace

std::string createDirectories(const fs::path& directory) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (!error) return {};
  if (auto cause = obstacle(directory); !cause.empty()) return "cannot create the folder: " + cause;
  return "cannot create the folder " + directory.string() + ": " + error.message();
}

}  // namespace foundation
