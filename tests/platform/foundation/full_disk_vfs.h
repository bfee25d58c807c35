#pragma once
// A disk that fills up, for SQLite: while the scope says the disk is full, no file may grow
// (a write past its end or a truncate to a larger size fails with SQLITE_FULL, and the index of a
// write-ahead log cannot be made or grown), while writes inside a file's current size still
// succeed, as on a real full file system. Installed as
// SQLite's default file system for the scope's lifetime.
#include <sqlite3.h>

namespace testing_support {

class FullDiskScope {
 public:
  FullDiskScope();
  ~FullDiskScope();
  FullDiskScope(const FullDiskScope&) = delete;
  FullDiskScope& operator=(const FullDiskScope&) = delete;

  void setFull(bool full);

 private:
  sqlite3_vfs vfs_{};
};

}  // namespace testing_support
