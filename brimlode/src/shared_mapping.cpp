#include "shared_mapping.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace brimlode {
namespace {

// The most of a file mapped, whatever a connection asks: SQLite's own bound on 64-bit systems.
constexpr sqlite3_int64 kMostMapped = 0x7fff0000;

// The locks of the log's read marks in its shared memory (the log's file format): a read of the
// database in write-ahead-log mode begins by taking one of them shared.
constexpr int kFirstReadLock = 3;
constexpr int kReadLocks = 5;

// One database file's mapping, shared by every connection of the process that has the file open.
struct FileMap {
  // Read-only, for the mapping and for the file's size. It stays open for as long as the process
  // runs: closing any descriptor of a file lets go of every POSIX lock the process holds on it,
  // those SQLite's connections hold included, and another process would then take itself for the
  // file's only user (and remove the write-ahead log under this one's feet).
  int fd = -1;
  int users = 0;
  std::mutex mutex;  // guards making the mapping and raising or lowering `size`
  char* base = nullptr;
  size_t reserved = 0;  // bytes of address space mapped from the file's start
  // How much of the file is known to exist: a page is handed out only below it, since a page of
  // the mapping past the end of the file cannot be touched. Raised when a page beyond it is asked
  // for; lowered before this process cuts the file, and when a read begins and finds it shorter.
  std::atomic<sqlite3_int64> size{0};
  // When the size was last taken afresh as a read began (steady clock, in nanoseconds).
  std::atomic<int64_t> measuredAt{0};
};

// How often at most the size is taken afresh as reads begin: a read begins after every commit
// of any connection, and a look at the file's size costs a system call.
constexpr int64_t kMeasureEveryNs = 1000000;

// Every file's map, by device and inode; guarded by registryMutex. Neither the maps nor the
// registry ever go: a connection may still close while the process ends.
std::mutex registryMutex;
std::map<std::pair<dev_t, ino_t>, FileMap*>& registry = *new std::map<std::pair<dev_t, ino_t>, FileMap*>;

sqlite3_vfs* lower = nullptr;  // the default VFS, to which everything else is passed on

// A file opened through this VFS: the default VFS's file follows it in the same allocation.
struct MappedFile {
  sqlite3_file base;
  sqlite3_file* real;
  FileMap* map;             // the database file's mapping; nullptr for its log and journals
  sqlite3_int64 limit = 0;  // how much of the file the connection's pager may have mapped
  // The first region of the log's index in shared memory, once the connection has mapped it: its
  // header (the log's file format) holds the number of frames in the log.
  std::atomic<const volatile char*> logIndex{nullptr};
};

// Where the log index's header keeps the number of frames in the log (a 32-bit word in the
// machine's order), and whether the file is one of this VFS's, told by its methods.
constexpr size_t kLoggedFramesAt = 16;
extern const sqlite3_io_methods kMethods;

MappedFile* Of(sqlite3_file* file) { return reinterpret_cast<MappedFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Of(file)->real; }

// The map of the file at `path`, shared with every other connection to the same file; nullptr
// when the file cannot be opened for reading here (the connection then reads without mapping).
// A descriptor is opened only for a file the process has not mapped before (see FileMap::fd).
FileMap* Attach(const char* path) {
  struct stat named {};
  if (::stat(path, &named) != 0) return nullptr;
  std::lock_guard lock(registryMutex);
  FileMap*& map = registry[{named.st_dev, named.st_ino}];
  if (map == nullptr) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat opened {};
    // The name may have been given to another file meanwhile: that one is left unmapped.
    if (fd < 0 || ::fstat(fd, &opened) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino ||
        (map = new (std::nothrow) FileMap) == nullptr) {
      if (fd >= 0) ::close(fd);
      registry.erase({named.st_dev, named.st_ino});
      return nullptr;
    }
    map->fd = fd;
  }
  ++map->users;
  return map;
}

void Detach(FileMap* map) {
  std::lock_guard lock(registryMutex);
  if (--map->users > 0) return;
  // No connection has the file open any more, so none holds a page of the mapping.
  std::lock_guard mapLock(map->mutex);
  if (map->base) ::munmap(map->base, map->reserved);
  map->base = nullptr;
  map->size.store(0, std::memory_order_release);
}

// Makes the mapping when there is none yet and takes the file's size afresh; whether the bytes up
// to `end` may be handed out.
bool Reaches(FileMap& map, sqlite3_int64 end) {
  std::lock_guard lock(map.mutex);
  if (map.base == nullptr) {
    // The whole bound is reserved at once, so the mapping never moves while pages of it are out.
    void* base = ::mmap(nullptr, static_cast<size_t>(kMostMapped), PROT_READ, MAP_SHARED, map.fd, 0);
    if (base == MAP_FAILED) return false;
    map.base = static_cast<char*>(base);
    map.reserved = static_cast<size_t>(kMostMapped);
  }
  struct stat info {};
  if (::fstat(map.fd, &info) != 0) return false;
  const sqlite3_int64 size = info.st_size < kMostMapped ? info.st_size : kMostMapped;
  map.size.store(size, std::memory_order_release);
  return end <= size;
}

// No page past `size` may be handed out from here on; the size is taken afresh when a page beyond
// it is asked for.
void Lower(FileMap& map, sqlite3_int64 size) {
  std::lock_guard lock(map.mutex);
  if (map.size.load(std::memory_order_relaxed) > size) map.size.store(size, std::memory_order_release);
}

// Takes the file's size afresh as a read begins, unless it was taken less than kMeasureEveryNs
// ago: another program may have cut the file short, and a page of the mapping past its end,
// handed out or copied from, would end the process.
void Remeasure(FileMap& map) {
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch()).count();
  if (now - map.measuredAt.load(std::memory_order_relaxed) < kMeasureEveryNs) return;
  map.measuredAt.store(now, std::memory_order_relaxed);
  struct stat info {};
  const sqlite3_int64 size = ::fstat(map.fd, &info) == 0 ? info.st_size : 0;
  if (size < map.size.load(std::memory_order_acquire)) Lower(map, size);
}

int Close(sqlite3_file* file) {
  MappedFile* f = Of(file);
  const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
  if (f->map) Detach(f->map);
  f->map = nullptr;
  return rc;
}

// A read of what the mapping holds is copied from it, as the default VFS does from its own mapping,
// rather than asked of the system.
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  const MappedFile* f = Of(file);
  if (f->map != nullptr && f->limit > 0 && offset + amount <= f->map->size.load(std::memory_order_acquire)) {
    std::memcpy(buffer, f->map->base + offset, static_cast<size_t>(amount));
    return SQLITE_OK;
  }
  return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  FileMap* map = Of(file)->map;
  if (map == nullptr) return Real(file)->pMethods->xTruncate(Real(file), size);
  Lower(*map, size);  // before the file is cut, so that a size taken meanwhile is the new one
  return Real(file)->pMethods->xTruncate(Real(file), size);
}
int Sync(sqlite3_file* file, int flags) { return Real(file)->pMethods->xSync(Real(file), flags); }
int FileSize(sqlite3_file* file, sqlite3_int64* size) { return Real(file)->pMethods->xFileSize(Real(file), size); }
int Lock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
int Unlock(sqlite3_file* file, int level) { return Real(file)->pMethods->xUnlock(Real(file), level); }
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  MappedFile* f = Of(file);
  if (f->map && op == SQLITE_FCNTL_MMAP_SIZE) {
    // The pager's bound on mapping, kept here: the default VFS is never told, so it never maps
    // the file itself.
    sqlite3_int64 limit = *static_cast<sqlite3_int64*>(arg);
    *static_cast<sqlite3_int64*>(arg) = f->limit;
    if (limit >= 0) f->limit = limit < kMostMapped ? limit : kMostMapped;
    return SQLITE_OK;
  }
  return f->real->pMethods->xFileControl(f->real, op, arg);
}
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) { return Real(file)->pMethods->xDeviceCharacteristics(Real(file)); }
int ShmMap(sqlite3_file* file, int page, int pageSize, int extend, void volatile** out) {
  const int rc = Real(file)->pMethods->xShmMap(Real(file), page, pageSize, extend, out);
  if (rc == SQLITE_OK && page == 0 && *out != nullptr)
    Of(file)->logIndex.store(static_cast<const volatile char*>(*out), std::memory_order_release);
  return rc;
}
// A read mark's lock taken shared is a read beginning; the pager says the file may have changed
// size (Unfetch without a page) only when the log changed since the connection's last read.
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  const int rc = Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
  FileMap* map = Of(file)->map;
  if (rc == SQLITE_OK && map != nullptr && flags == (SQLITE_SHM_LOCK | SQLITE_SHM_SHARED) && offset >= kFirstReadLock &&
      offset < kFirstReadLock + kReadLocks)
    Remeasure(*map);
  return rc;
}
void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  Of(file)->logIndex.store(nullptr, std::memory_order_release);
  return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}

// A page of the shared mapping, or none (*page nullptr) and the pager reads it the usual way.
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page) {
  MappedFile* f = Of(file);
  *page = nullptr;
  if (f->map == nullptr || f->limit <= 0) return SQLITE_OK;
  const sqlite3_int64 end = offset + amount;
  if (end > f->limit) return SQLITE_OK;
  if (end > f->map->size.load(std::memory_order_acquire) && !Reaches(*f->map, end)) return SQLITE_OK;
  *page = f->map->base + offset;
  return SQLITE_OK;
}
// A page given back, or (with none) the pager's word that the file may have changed size: the
// mapping stays either way, and its pages follow the file, but the size is taken afresh.
int Unfetch(sqlite3_file* file, sqlite3_int64, void* page) {
  if (page == nullptr && Of(file)->map != nullptr) Remeasure(*Of(file)->map);
  return SQLITE_OK;
}

}  // namespace

uint32_t LoggedFrames(sqlite3_file* file) {
  if (file == nullptr || file->pMethods != &kMethods) return 0;
  const volatile char* index = Of(file)->logIndex.load(std::memory_order_acquire);
  if (index == nullptr) return 0;
  uint32_t frames;
  std::memcpy(&frames, const_cast<const char*>(index) + kLoggedFramesAt, sizeof frames);
  return frames;
}

namespace {

const sqlite3_io_methods kMethods = {
    3,       Close,       Read,    Write,    Truncate, Sync,     FileSize,   Lock,  Unlock, CheckReservedLock,
    FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  MappedFile* f = Of(file);
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->map = nullptr;
  f->limit = 0;
  new (&f->logIndex) std::atomic<const volatile char*>(nullptr);
  f->base.pMethods = nullptr;
  const int rc = lower->xOpen(lower, name, f->real, flags, outFlags);
  if (rc != SQLITE_OK) return rc;
  // The mapping needs the default VFS's files to speak its version; one that does not is
  // passed on as it is, unmapped.
  if (f->real->pMethods == nullptr || f->real->pMethods->iVersion < 3) {
    if (f->real->pMethods) f->real->pMethods->xClose(f->real);
    return SQLITE_CANTOPEN;
  }
  if ((flags & SQLITE_OPEN_MAIN_DB) && name != nullptr) f->map = Attach(name);
  f->base.pMethods = &kMethods;
  return SQLITE_OK;
}

sqlite3_vfs vfs;

}  // namespace

const char* SharedMappingVfs() {
  static const char* const name = []() -> const char* {
    if (sqlite3_initialize() != SQLITE_OK) return nullptr;
    lower = sqlite3_vfs_find(nullptr);
    if (lower == nullptr || lower->iVersion < 1) return nullptr;
    vfs = *lower;  // every call but the open goes to the default VFS, which ignores which VFS it is given
    vfs.pNext = nullptr;
    vfs.zName = "brimlode-shared-mapping";
    vfs.szOsFile = static_cast<int>((sizeof(MappedFile) + 7) / 8 * 8) + lower->szOsFile;
    vfs.xOpen = Open;
    if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK) return nullptr;
    return vfs.zName;
  }();
  return name;
}

}  // namespace brimlode
