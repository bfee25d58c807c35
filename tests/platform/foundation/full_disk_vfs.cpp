/*
 * Wraps SQLite's default file system so a test can simulate a full disk. FullDiskScope copies the
 * real file system's record, enlarges each file record to a File header followed by the real
 * file's record, replaces only xOpen, and registers the copy as default. xOpen opens the real file
 * behind the header and installs kMethods, which pass each call through, except that while
 * diskFull is set, writes and truncates that would grow a file fail with SQLITE_FULL and xShmMap
 * refuses to extend a database's "-shm" index past the room setFull recorded. All state lives in
 * file-scope globals.
 */
#include "full_disk_vfs.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace testing_support {
namespace {

// Set only by setFull; the constructor and destructor clear it.
std::atomic<bool> diskFull{false};
// The default file system found at construction; every call forwards to it, and it is made default
// again on destruction.
sqlite3_vfs* realVfs = nullptr;
// The databases opened so far, and the room each one's "-shm" index held when the disk filled:
// SQLite truncates the index when the first connection opens it and grows it again, which a full
// disk allows up to the space the index already had.
std::set<std::string> databases;
// Filled by setFull(true) and emptied on every setFull call; the lookup in xShmMap inserts 0 for
// an unrecorded database, which leaves only the index's current size as room.
std::map<std::string, uintmax_t> indexRoomWhenFull;

// Size in bytes of the "-shm" file, or 0 when it cannot be read.
uintmax_t indexSize(const std::string& database) {
  std::error_code missing;
  const auto size = std::filesystem::file_size(database + "-shm", missing);
  return missing ? 0 : size;
}

// Our file record, with the real file's record right after it.
struct File {
  // Kept first so the sqlite3_file pointer SQLite hands over is also a File pointer.
  sqlite3_file base;
  const char* name;  // of a database (not a log or journal); SQLite keeps it valid until closed
};
// Adding one to a File pointer steps past the header to where szOsFile reserved the real record.
sqlite3_file* real(sqlite3_file* file) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<File*>(file) + 1);
}

// An unreadable size counts as growth, so the write is refused. Example: for a 4096-byte file,
// writing 100 bytes at 4000 ends at 4100 and fails; writing 4096 bytes at 0 ends at 4096 and
// passes.
bool wouldGrow(sqlite3_file* file, sqlite3_int64 end) {
  sqlite3_int64 size = 0;
  if (real(file)->pMethods->xFileSize(real(file), &size) != SQLITE_OK) return true;
  return end > size;
}

int xClose(sqlite3_file* f) {
  return real(f)->pMethods->xClose(real(f));
}
int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}
int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  if (diskFull && wouldGrow(f, offset + amount)) return SQLITE_FULL;
  return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  if (diskFull && wouldGrow(f, size)) return SQLITE_FULL;
  return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags) {
  return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
  return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int level) {
  return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file* f, int level) {
  return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
  return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
  return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f) {
  return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f) {
  return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
// The index of a write-ahead log lives in "<database>-shm", which grows region by region.
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  // Null for files that are not main databases, whose index maps are left alone.
  const char* name = reinterpret_cast<File*>(f)->name;
  if (diskFull && extend && name) {
    // Example: region 2 of 32768 bytes needs 98304 bytes; with 65536 bytes of room it is refused.
    // The wide casts keep the product from overflowing int.
    const auto room = std::max(indexSize(name), indexRoomWhenFull[name]);
    if (room < static_cast<uintmax_t>(region + 1) * static_cast<uintmax_t>(size))
      return SQLITE_IOERR_SHMSIZE;
  }
  return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) {
  real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
  return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}

// Version 2 makes SQLite use the four shared-memory entries; the two trailing nulls fill the
// version-3 xFetch and xUnfetch slots.
const sqlite3_io_methods kMethods = {
    2,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    xShmMap,
    xShmLock,
    xShmBarrier,
    xShmUnmap,
    nullptr,
    nullptr,
};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  // With no methods set, SQLite will not call xClose on a file whose open failed.
  file->pMethods = nullptr;
  reinterpret_cast<File*>(file)->name = (flags & SQLITE_OPEN_MAIN_DB) ? name : nullptr;
  if (name && (flags & SQLITE_OPEN_MAIN_DB)) databases.insert(name);
  int rc = realVfs->xOpen(realVfs, name, real(file), flags, outFlags);
  // The wrapper's methods go in only when the real open set its own, whatever rc says.
  if (real(file)->pMethods) file->pMethods = &kMethods;
  return rc;
}

}  // namespace

FullDiskScope::FullDiskScope() {
  realVfs = sqlite3_vfs_find(nullptr);
  if (!realVfs) throw std::runtime_error("no SQLite file system");
  // Copying keeps every other real entry, so only opening is intercepted.
  vfs_ = *realVfs;
  vfs_.zName = "full-disk";
  vfs_.szOsFile = static_cast<int>(sizeof(File)) + realVfs->szOsFile;
  vfs_.xOpen = xOpen;
  vfs_.pNext = nullptr;
  diskFull = false;
  databases.clear();
  // The final argument makes this file system SQLite's default.
  sqlite3_vfs_register(&vfs_, /*makeDflt=*/1);
}

FullDiskScope::~FullDiskScope() {
  sqlite3_vfs_unregister(&vfs_);
  sqlite3_vfs_register(realVfs, /*makeDflt=*/1);
  diskFull = false;
}

void FullDiskScope::setFull(bool full) {
  // Clearing here means each setFull(true) takes a fresh snapshot of every known database's index
  // size.
  indexRoomWhenFull.clear();
  if (full) {
    for (const auto& database : databases) indexRoomWhenFull[database] = indexSize(database);
  }
  diskFull = full;
}

}  // namespace testing_support
