#include "full_disk_vfs.h"

#include <atomic>
#include <cstddef>
#include <stdexcept>

namespace testing_support {
namespace {

std::atomic<bool> diskFull{false};
sqlite3_vfs* realVfs = nullptr;

// Our file record, with the real file's record right after it.
struct File {
  sqlite3_file base;
};
sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<File*>(file) + 1); }

bool wouldGrow(sqlite3_file* file, sqlite3_int64 end) {
  sqlite3_int64 size = 0;
  if (real(file)->pMethods->xFileSize(real(file), &size) != SQLITE_OK) return true;
  return end > size;
}

int xClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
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
int xSync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int xLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int xUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }

const sqlite3_io_methods kMethods = {
    2,     xClose,     xRead,        xWrite,
    xTruncate, xSync,  xFileSize,    xLock,
    xUnlock, xCheckReservedLock, xFileControl, xSectorSize,
    xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier,
    xShmUnmap, nullptr, nullptr,
};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  file->pMethods = nullptr;
  int rc = realVfs->xOpen(realVfs, name, real(file), flags, outFlags);
  if (real(file)->pMethods) file->pMethods = &kMethods;
  return rc;
}

}  // namespace

FullDiskScope::FullDiskScope() {
  realVfs = sqlite3_vfs_find(nullptr);
  if (!realVfs) throw std::runtime_error("no SQLite file system");
  vfs_ = *realVfs;
  vfs_.zName = "full-disk";
  vfs_.szOsFile = static_cast<int>(sizeof(File)) + realVfs->szOsFile;
  vfs_.xOpen = xOpen;
  vfs_.pNext = nullptr;
  diskFull = false;
  sqlite3_vfs_register(&vfs_, /*makeDflt=*/1);
}

FullDiskScope::~FullDiskScope() {
  sqlite3_vfs_unregister(&vfs_);
  sqlite3_vfs_register(realVfs, /*makeDflt=*/1);
  diskFull = false;
}

void FullDiskScope::setFull(bool full) { diskFull = full; }

}  // namespace testing_support
