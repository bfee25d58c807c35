#pragma once
// The standard user-defaults store, kept in an SQLite file (WAL) in the data directory.
// Every setter is one committed transaction before it returns, so a value survives a kill of the
// process right after. A file that cannot be opened or is not ours is never overwritten: the store
// logs one clear error line and keeps the values of this run in memory only. A file that is ours
// but cannot be written (a full disk) still gives its stored values for the run. Values read from
// the file are held to the nesting limit of page messages (foundation/json_depth.h).
// Thread-safe: every member locks the store, and a setter holds the lock through its commit.
// The app uses it on the main thread; setDataDirectory comes before the first standard().
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace foundation {

// A setting's stored text may be this long at most: ample for any setting the pages keep, while
// a value the size of a picture would make every write and every launch's load slow.
inline constexpr size_t kMaxStoredValueBytes = 1024 * 1024;

class UserDefaults {
 public:
  // The process-wide store in the configured data directory (made on first use).
  static UserDefaults& standard();
  // Where standard() keeps its file; set before its first use (the launch does it).
  static void setDataDirectory(const std::filesystem::path& directory);
  static std::filesystem::path dataDirectory();
  // $XDG_DATA_HOME/quilvorenta, else ~/.local/share/quilvorenta.
  static std::filesystem::path defaultDataDirectory();
  // Tests: forget the process-wide store so the next standard() opens the file again.
  static void resetStandard();

  explicit UserDefaults(const std::filesystem::path& file);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  bool persistent() const;               // false when the file could not be used
  const std::string& openError() const;  // why not, empty when persistent

  // Reads. Unset keys: nullopt, false, 0.
  std::optional<nlohmann::json> objectForKey(const std::string& key) const;
  // Text values as they are; numbers as their decimal text; other kinds: nullopt.
  std::optional<std::string> stringForKey(const std::string& key) const;
  // Flags as they are; numbers non-zero; text through boolValue; other kinds: false.
  bool boolForKey(const std::string& key) const;
  // Integers as they are; other numbers truncated; text through intValue; flags 1/0; else 0.
  int64_t integerForKey(const std::string& key) const;

  // Writes; each is committed before it returns. Answers false when the write did not persist.
  // A value whose text is longer than kMaxStoredValueBytes is not kept, with one log line, and
  // the key keeps the value it had.
  bool setObject(const nlohmann::json& value, const std::string& key);  // null removes the key
  bool setBool(bool value, const std::string& key);
  bool setInteger(int64_t value, const std::string& key);
  bool removeObjectForKey(const std::string& key);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace foundation
