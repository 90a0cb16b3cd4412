/*
 * Puts a SQLite file system (VFS) over the default one that counts xSync calls and passes the work
 * on. The constructor closes the store's connections and registers the layer as default, so later
 * opens go through layerOpen, which wraps the real file and notes its kind. From then on layerSync
 * adds to the live DiskSyncCount, while the other file calls are plain forwarding. The destructor
 * undoes this in the order SQLite needs. The layer's state is global, so one DiskSyncCount may
 * live at a time.
 */
#include <tests/support/disk_sync_count.h>

#include <app/store/database.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace test_support {

namespace {

// The callbacks are plain functions with no object of their own, so they reach the live counter
// through this pointer; null means nothing is counted.
DiskSyncCount* counting = nullptr;
// The file system that was default before the layer; it does the real work and becomes default
// again at the end.
sqlite3_vfs* below = nullptr;

enum class Kind { database, wal, other };

// A file of the layer: the file of the system below it follows in memory.
struct LayerFile {
  // Must stay the first member: SQLite sees a LayerFile as a sqlite3_file and reads pMethods from
  // its start.
  sqlite3_file base;
  Kind kind;
  // Kept per file because the version it announces is taken from the real file, which can differ
  // from one file to another.
  sqlite3_io_methods methods;
  // Points just past this struct. The room is there because szOsFile asks SQLite for the size of a
  // LayerFile plus that of the file below.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

LayerFile* of(sqlite3_file* f) { return reinterpret_cast<LayerFile*>(f); }

// Counts before forwarding, so a flush that then fails is counted too. Files of the other kind,
// such as a rollback journal, are flushed but not counted.
int layerSync(sqlite3_file* f, int flags) {
  LayerFile* file = of(f);
  if (counting) {
    if (file->kind == Kind::wal) ++counting->wal_;
    if (file->kind == Kind::database) ++counting->database_;
  }
  return file->real()->pMethods->xSync(file->real(), flags);
}

// Every other call goes straight to the file below.
int layerClose(sqlite3_file* f) { return of(f)->real()->pMethods->xClose(of(f)->real()); }
int layerRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  return of(f)->real()->pMethods->xRead(of(f)->real(), b, n, o);
}
int layerWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  return of(f)->real()->pMethods->xWrite(of(f)->real(), b, n, o);
}
int layerTruncate(sqlite3_file* f, sqlite3_int64 n) {
  return of(f)->real()->pMethods->xTruncate(of(f)->real(), n);
}
int layerFileSize(sqlite3_file* f, sqlite3_int64* n) {
  return of(f)->real()->pMethods->xFileSize(of(f)->real(), n);
}
int layerLock(sqlite3_file* f, int l) { return of(f)->real()->pMethods->xLock(of(f)->real(), l); }
int layerUnlock(sqlite3_file* f, int l) { return of(f)->real()->pMethods->xUnlock(of(f)->real(), l); }
int layerCheckReserved(sqlite3_file* f, int* r) {
  return of(f)->real()->pMethods->xCheckReservedLock(of(f)->real(), r);
}
int layerFileControl(sqlite3_file* f, int op, void* arg) {
  return of(f)->real()->pMethods->xFileControl(of(f)->real(), op, arg);
}
int layerSectorSize(sqlite3_file* f) { return of(f)->real()->pMethods->xSectorSize(of(f)->real()); }
int layerDevice(sqlite3_file* f) { return of(f)->real()->pMethods->xDeviceCharacteristics(of(f)->real()); }
int layerShmMap(sqlite3_file* f, int i, int size, int extend, void volatile** p) {
  return of(f)->real()->pMethods->xShmMap(of(f)->real(), i, size, extend, p);
}
int layerShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return of(f)->real()->pMethods->xShmLock(of(f)->real(), offset, n, flags);
}
void layerShmBarrier(sqlite3_file* f) { of(f)->real()->pMethods->xShmBarrier(of(f)->real()); }
int layerShmUnmap(sqlite3_file* f, int drop) {
  return of(f)->real()->pMethods->xShmUnmap(of(f)->real(), drop);
}
int layerFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
  return of(f)->real()->pMethods->xFetch(of(f)->real(), o, n, p);
}
int layerUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
  return of(f)->real()->pMethods->xUnfetch(of(f)->real(), o, p);
}

// Opens the real file first, in the memory behind the LayerFile, and fills in the wrapper only
// when that worked.
int layerOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  LayerFile* file = of(f);
  // Hands over the file system below, not the layer, since its functions expect their own object.
  const int rc = below->xOpen(below, name, file->real(), flags, outFlags);
  if (rc != SQLITE_OK || !file->real()->pMethods) {
    // A null pMethods tells SQLite that there is no open file here, so it will not call xClose on
    // it.
    f->pMethods = nullptr;
    return rc;
  }
  file->kind = (flags & SQLITE_OPEN_MAIN_DB) ? Kind::database
               : (flags & SQLITE_OPEN_WAL)   ? Kind::wal
                                             : Kind::other;
  const sqlite3_io_methods* real = file->real()->pMethods;
  // SQLite decides by iVersion which methods it may call: shared memory from 2, fetch from 3.
  // Announcing no more than the real file has keeps the forwarders off missing methods; a real
  // version 2 stays 2 and layerFetch is not called. The cap of 3 matches the last method filled in
  // here.
  file->methods = sqlite3_io_methods{std::min(real->iVersion, 3),
                                     layerClose,
                                     layerRead,
                                     layerWrite,
                                     layerTruncate,
                                     layerSync,
                                     layerFileSize,
                                     layerLock,
                                     layerUnlock,
                                     layerCheckReserved,
                                     layerFileControl,
                                     layerSectorSize,
                                     layerDevice,
                                     layerShmMap,
                                     layerShmLock,
                                     layerShmBarrier,
                                     layerShmUnmap,
                                     layerFetch,
                                     layerUnfetch};
  // Points into the file object itself, so the table lives exactly as long as the memory SQLite
  // holds for the file.
  f->pMethods = &file->methods;
  return SQLITE_OK;
}

int layerDelete(sqlite3_vfs*, const char* name, int syncDir) { return below->xDelete(below, name, syncDir); }
int layerAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return below->xAccess(below, name, flags, out);
}
int layerFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return below->xFullPathname(below, name, n, out);
}
void* layerDlOpen(sqlite3_vfs*, const char* name) { return below->xDlOpen(below, name); }
void layerDlError(sqlite3_vfs*, int n, char* out) { below->xDlError(below, n, out); }
void (*layerDlSym(sqlite3_vfs*, void* h, const char* name))(void) { return below->xDlSym(below, h, name); }
void layerDlClose(sqlite3_vfs*, void* h) { below->xDlClose(below, h); }
int layerRandomness(sqlite3_vfs*, int n, char* out) { return below->xRandomness(below, n, out); }
int layerSleep(sqlite3_vfs*, int us) { return below->xSleep(below, us); }
int layerCurrentTime(sqlite3_vfs*, double* t) { return below->xCurrentTime(below, t); }
int layerLastError(sqlite3_vfs*, int n, char* out) { return below->xGetLastError(below, n, out); }
int layerCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return below->xCurrentTimeInt64(below, t); }

}  // namespace

DiskSyncCount::DiskSyncCount() {
  store::Database::closeForTesting();
  // Must be looked up before the layer is registered; afterwards the default would be the layer
  // itself and its calls would never end.
  below = sqlite3_vfs_find(nullptr);
  if (!below) throw std::runtime_error("no SQLite file system");
  layer_ = new sqlite3_vfs{};
  // Version 2 covers xCurrentTimeInt64, the last field set below; version 3 would promise the
  // system call methods, which are left null.
  layer_->iVersion = 2;
  layer_->szOsFile = int(sizeof(LayerFile)) + below->szOsFile;
  layer_->mxPathname = below->mxPathname;
  layer_->zName = "orbay_sync_count";
  layer_->xOpen = layerOpen;
  layer_->xDelete = layerDelete;
  layer_->xAccess = layerAccess;
  layer_->xFullPathname = layerFullPathname;
  layer_->xDlOpen = layerDlOpen;
  layer_->xDlError = layerDlError;
  layer_->xDlSym = layerDlSym;
  layer_->xDlClose = layerDlClose;
  layer_->xRandomness = layerRandomness;
  layer_->xSleep = layerSleep;
  layer_->xCurrentTime = layerCurrentTime;
  layer_->xGetLastError = layerLastError;
  layer_->xCurrentTimeInt64 = layerCurrentTimeInt64;
  // Set before the layer becomes default, so the first file opened through it is already counted.
  counting = this;
  sqlite3_vfs_register(layer_, 1);
}

// Connections are closed first because their open files point at the layer's methods. The layer is
// deleted last, once SQLite no longer has it in its list, and the earlier file system is default
// again by then.
DiskSyncCount::~DiskSyncCount() {
  store::Database::closeForTesting();
  sqlite3_vfs_unregister(layer_);
  sqlite3_vfs_register(below, 1);
  counting = nullptr;
  delete layer_;
}

}  // namespace test_support
