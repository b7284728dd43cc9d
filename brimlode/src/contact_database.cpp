#include "contact_database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "shared_mapping.h"

namespace brimlode {
namespace {

// Raised after every write of every connection, so that a connection standing on a row read
// before a write lets go of it (and of its read) before it reads again; and while a checkpoint
// waits for readers to let go of the log.
std::atomic<uint64_t> writeGeneration{0};

void RaiseWriteGeneration() { writeGeneration.fetch_add(1, std::memory_order_acq_rel); }

using Clock = std::chrono::steady_clock;

// Set once the server stops: statements end at their next look, and lock waits at once.
std::atomic<bool> stopping{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// How long a write waits for another process's write to end, and how long between looks.
constexpr Clock::duration kWriteWait = std::chrono::seconds(5);
constexpr auto kLockLook = std::chrono::milliseconds(1);

// How long a checkpoint that has the log start over waits at most: for the calls of this
// process that read many rows in one read to end (new ones wait meanwhile); then, in the turn to
// write, for the calls under way that read a row or a few, and for the readers of other
// processes, whose reads last about kLongestRead where they are servers like this one. How long
// between the last's looks.
constexpr Clock::duration kLongReadsWait = std::chrono::milliseconds(100);
constexpr Clock::duration kCallsWait = std::chrono::milliseconds(1);
constexpr Clock::duration kOtherProcessesWait = std::chrono::milliseconds(5);
constexpr auto kCheckpointLook = std::chrono::microseconds(50);

// The log's length past which the thread that keeps reads short checkpoints it: this process's
// writers keep it nearer kLogBytes, so a longer one was written by another process.
constexpr int64_t kOtherProcessesLogBytes = 2 * ContactDatabase::kLogBytes;

// How many times at most a checkpoint copies the log outside the turn to write.
constexpr int kCopyPasses = 4;

// How many of SQLite's steps a statement takes between two looks at `stopping`.
constexpr int kStepsBetweenLooks = 1000;

// SQLite's look, every kStepsBetweenLooks steps of a statement, whether to go on.
int StopWhenStopping(void*) { return stopping.load(std::memory_order_relaxed) ? 1 : 0; }

// SQLite's busy handler: a lock held by another process is waited for, kWriteWait at most, and
// not at all once the server stops.
int WaitForLock(void*, int looks) {
  if (stopping.load(std::memory_order_relaxed) || looks * kLockLook >= kWriteWait) return 0;
  std::this_thread::sleep_for(kLockLook);
  return 1;
}

// Tells the processor that this thread spins, waiting for another one.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits for a moment, for another thread to change something this one looks at again.
void Pause() {
  CpuRelax();
  std::this_thread::yield();
}

// Reads a text column as the bytes stored, whatever they are, into `value` (its buffer reused).
void AssignColumn(std::string& value, sqlite3_stmt* st, int col) {
  const unsigned char* p = sqlite3_column_text(st, col);
  const int n = sqlite3_column_bytes(st, col);
  value.assign(p ? reinterpret_cast<const char*>(p) : "", p ? static_cast<size_t>(n) : 0);
}

std::string ColumnText(sqlite3_stmt* st, int col) {
  std::string value;
  AssignColumn(value, st, col);
  return value;
}

void BindText(sqlite3_stmt* st, int index, std::string_view text) {
  sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Resets a statement when it leaves scope, so no statement stays active after an early return.
struct ResetOnExit {
  sqlite3_stmt* st;
  ~ResetOnExit() {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
};

// The statement that reads `columns` (names joined by commas) of one row by its rowid.
std::string ReadByRowid(const std::string& columns, std::string_view table) {
  return "SELECT " + columns + " FROM " + std::string(table) + " WHERE rowid=?";
}

size_t TableIndex(const TableDef& table) {
  auto all = AllTables();
  return static_cast<size_t>(&table - all.data());
}

}  // namespace

// The connections of this process write in turns, taken here rather than at SQLite's write lock,
// whose busy wait sleeps a millisecond and more between its tries. A writer that finds the turn
// taken waits by spinning for a while, so that it starts as soon as the turn before it ends (a
// turn is some microseconds, and a thread woken from sleep takes tens of them to run); only after
// that does it sleep. A checkpoint's restart of the log takes a turn too. A writer in another
// process is still waited for by SQLite's busy wait.
class WriteTurns {
 public:
  void lock() {
    static const std::atomic<bool> never{false};
    lockUnless(never);
  }
  // Takes the turn before every writer that waits for it meanwhile: a checkpoint's restart of the
  // log, which holds back the snapshots of the process until it has had its turn.
  void lockFirst() {
    first_.fetch_add(1, std::memory_order_acq_rel);
    static const std::atomic<bool> never{false};
    lockUnless(never, false);
    first_.fetch_sub(1, std::memory_order_acq_rel);
  }
  // Takes the turn (true), or gives up waiting for it once `done` is set (false); gives way to a
  // lockFirst meanwhile unless it is that one.
  bool lockUnless(const std::atomic<bool>& done, bool givesWay = true) {
    const auto spinUntil = std::chrono::steady_clock::now() + kSpin;
    do {
      for (int i = 0; i < 64; ++i) {
        if (done.load(std::memory_order_acquire)) return false;
        if (givesWay && first_.load(std::memory_order_relaxed) > 0) break;
        uint32_t seen = kFree;
        if (state_.load(std::memory_order_relaxed) == kFree &&
            state_.compare_exchange_strong(seen, kTaken, std::memory_order_acquire))
          return true;
        CpuRelax();
      }
      std::this_thread::yield();  // a turn's holder waiting for this processor goes first
    } while (std::chrono::steady_clock::now() < spinUntil);
    // Asleep until the turn ends; a turn taken so is marked as having sleepers, so its end wakes them.
    for (;;) {
      if (done.load(std::memory_order_acquire)) return false;
      if (givesWay && first_.load(std::memory_order_relaxed) > 0) {
        std::this_thread::yield();
        continue;
      }
      if (state_.exchange(kTakenWithSleepers, std::memory_order_acquire) == kFree) return true;
      state_.wait(kTakenWithSleepers, std::memory_order_relaxed);
    }
  }
  // Every sleeper wakes: each has its write made already, or takes the turn.
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kTakenWithSleepers) state_.notify_all();
  }

 private:
  static constexpr uint32_t kFree = 0, kTaken = 1, kTakenWithSleepers = 2;
  static constexpr auto kSpin = std::chrono::microseconds(200);
  std::atomic<uint32_t> state_{kFree};
  std::atomic<uint32_t> first_{0};  // lockFirst calls waiting
};

namespace {
WriteTurns writeTurns;
}  // namespace

// What the process's connections to one file share: the writes that wait for the turn, and the
// log's length and checkpoints.
struct ContactDatabase::FileWrites {
  std::mutex mutex;  // guards pending
  std::vector<PendingWrite*> pending;
  std::atomic<int64_t> logBytes{0};       // the log's size after the last commit
  std::atomic<int64_t> retryBytes{0};     // after a checkpoint that did not finish: the size to try again at
  std::atomic<bool> checkpointing{false};  // one checkpoint at a time
  // While a checkpoint has the log start over: the calls that read many rows in one read wait
  // (kHoldLongReads), and, once it is in the turn to write, every call lets go of its read as it
  // ends (kLetGoOfReads).
  enum Hold : uint32_t { kHoldNone, kHoldLongReads, kLetGoOfReads };
  std::atomic<uint32_t> holding{kHoldNone};
};
namespace {

// Every connection of the process, for the thread that keeps reads short and for checkpoints.
struct Connections {
  std::mutex mutex;  // guards `all`; held while a row is taken away from one of them
  std::vector<ContactDatabase*> all;
  // Set by the thread that keeps reads short before it sleeps, as nothing was left to do; the
  // next call that may read wakes it.
  std::atomic<bool> keeperAsleep{false};
};
Connections& connections = *new Connections;  // never freed: that thread may outlive main

void WakeKeeper() {
  if (connections.keeperAsleep.exchange(false, std::memory_order_seq_cst)) connections.keeperAsleep.notify_one();
}

}  // namespace

// A call of a connection's own thread.
class ContactDatabase::Call {
 public:
  Call(ContactDatabase& db, CallKind kind) : db_(db) { db_.BeginCall(kind); }
  ~Call() { db_.EndCall(); }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

 private:
  ContactDatabase& db_;
};

void ContactDatabase::BeginCall(CallKind kind) {
  // A call that reads many rows in one read waits while a checkpoint has the log start over.
  const bool waits = kind == CallKind::kLongRead;
  std::atomic<uint32_t>& holding = writes_->holding;
  for (;;) {
    uint32_t held = waits ? holding.load(std::memory_order_acquire) : FileWrites::kHoldNone;
    if (held != FileWrites::kHoldNone) {
      holding.wait(held, std::memory_order_acquire);
      continue;
    }
    uint32_t use = use_.load(std::memory_order_relaxed);
    if (use == kTaken || !use_.compare_exchange_weak(use, waits ? kInLongCall : kInCall, std::memory_order_seq_cst)) {
      Pause();
      continue;
    }
    if (kind == CallKind::kNoRead) return;
    // The thread that keeps reads short sleeps while no connection reads; it may have fallen
    // asleep before this call began.
    if (connections.keeperAsleep.load(std::memory_order_seq_cst)) WakeKeeper();
    if (!waits || holding.load(std::memory_order_seq_cst) == FileWrites::kHoldNone) return;
    // A checkpoint began to hold such calls back meanwhile, and waits for this one: give way.
    use_.store(standing_.statement != nullptr ? kStanding : kFree, std::memory_order_release);
  }
}

void ContactDatabase::EndCall() {
  // A checkpoint in the turn waits for readers to let go; a row stood on now would keep it waiting.
  if (standing_.statement != nullptr &&
      writes_->holding.load(std::memory_order_relaxed) == FileWrites::kLetGoOfReads)
    LetGoOfRow();
  use_.store(standing_.statement != nullptr ? kStanding : kFree, std::memory_order_release);
}

bool ContactDatabase::TakeRowAway() {
  uint32_t use = use_.load(std::memory_order_acquire);
  if (use == kFree) return true;
  if (use != kStanding || !use_.compare_exchange_strong(use, kTaken, std::memory_order_acquire)) return false;
  LetGoOfRow();
  use_.store(kFree, std::memory_order_release);
  return true;
}

void ContactDatabase::KeepReadsShort() {
  for (;;) {
    std::this_thread::sleep_for(kLongestRead);
    // A call that reads next lets go of what it stands on, and every read kept open between
    // calls is let go of now.
    RaiseWriteGeneration();
    connections.keeperAsleep.store(true, std::memory_order_seq_cst);
    bool used = false;
    // A log that has grown past what this process's writers keep it to was written by another
    // process: it is checkpointed here, through a connection of this thread's own to the file.
    std::string logFile, logPath;
    FileWrites* logWrites = nullptr;  // never freed: those of a file known by device and inode
    int64_t logBytes = 0;
    {
      std::lock_guard lock(connections.mutex);
      for (ContactDatabase* db : connections.all) {
        if (db->use_.load(std::memory_order_seq_cst) != kFree) used = true;
        db->TakeRowAway();
        const int64_t bytes = int64_t{LoggedFrames(db->mainFile_)} * db->frameBytes_;
        if (logWrites == nullptr && !db->ownWrites_ && bytes >= kOtherProcessesLogBytes &&
            bytes >= db->writes_->retryBytes.load(std::memory_order_relaxed) &&
            !db->writes_->checkpointing.load(std::memory_order_relaxed)) {
          logFile = db->file_;
          logPath = db->path_;
          logWrites = db->writes_;
          logBytes = bytes;
        }
      }
    }
    if (logWrites != nullptr) {
      int64_t seen = logWrites->logBytes.load(std::memory_order_relaxed);
      while (seen < logBytes && !logWrites->logBytes.compare_exchange_weak(seen, logBytes)) {
      }
      std::string error;
      if (std::unique_ptr<ContactDatabase> own = ConnectTo(logFile, logPath, &error))
        own->KeepLogBounded();
      else  // looked at again once the log has grown further, as after a checkpoint that failed
        logWrites->retryBytes.store(logBytes + kLogBytes / 4, std::memory_order_relaxed);
    }
    if (used) {
      connections.keeperAsleep.store(false, std::memory_order_relaxed);
      continue;
    }
    // Nothing reads: asleep until a call begins.
    connections.keeperAsleep.wait(true, std::memory_order_seq_cst);
  }
}

bool ContactDatabase::ReadersLetGo(bool longOnly, Clock::time_point until) {
  for (;;) {
    bool quiet = true;
    {
      std::lock_guard lock(connections.mutex);
      for (ContactDatabase* db : connections.all) {
        if (db == this || db->writes_ != writes_) continue;
        if (longOnly ? db->use_.load(std::memory_order_seq_cst) == kInLongCall : !db->TakeRowAway()) quiet = false;
      }
    }
    if (quiet) return true;
    if (Clock::now() >= until || stopping.load(std::memory_order_relaxed)) return false;
    Pause();
  }
}

void ContactDatabase::StopAll() { stopping.store(true, std::memory_order_relaxed); }

ContactDatabase::FileWrites& ContactDatabase::WritesOf(dev_t device, ino_t inode) {
  // Never freed: a connection may still write while the process ends.
  static std::mutex mutex;
  static auto& files = *new std::map<std::pair<dev_t, ino_t>, std::unique_ptr<FileWrites>>;
  std::lock_guard lock(mutex);
  std::unique_ptr<FileWrites>& writes = files[{device, inode}];
  if (!writes) writes = std::make_unique<FileWrites>();
  return *writes;
}

ContactDatabase::ContactDatabase(sqlite3* db, std::string path)
    : db_(db), path_(std::move(path)), statements_(AllTables().size()) {}

ContactDatabase::~ContactDatabase() {
  if (registered_) {
    std::lock_guard lock(connections.mutex);
    std::erase(connections.all, this);
  }
  LetGoOfRow();
  for (sqlite3_stmt* st : owned_) sqlite3_finalize(st);
  sqlite3_close(db_);
}

uint64_t ContactDatabase::WriteGeneration() { return writeGeneration.load(std::memory_order_acquire); }

std::unique_ptr<ContactDatabase> ContactDatabase::OpenConnection(const std::string& path, bool create,
                                                                 std::string* error) {
  // SQLite keeps memory statistics under one process-wide mutex taken at every allocation, and a
  // step onto a row allocates: with conversations reading side by side, they would take turns at
  // it. The statistics are not used; they can only be turned off before SQLite starts.
  static const bool statisticsOff = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
  (void)statisticsOff;
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  // Every connection shares one mapping of the file (see shared_mapping.h).
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, SharedMappingVfs());
  if (rc != SQLITE_OK) {
    *error = "Cannot open the contact database " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory");
    sqlite3_close(raw);
    return nullptr;
  }
  std::unique_ptr<ContactDatabase> db(new ContactDatabase(raw, path));
  const char* file = sqlite3_db_filename(raw, "main");
  db->file_ = file ? file : "";
  struct stat opened {};
  if (!db->file_.empty() && ::stat(db->file_.c_str(), &opened) == 0) {
    db->device_ = opened.st_dev;
    db->inode_ = opened.st_ino;
    db->writes_ = &WritesOf(opened.st_dev, opened.st_ino);
  } else {
    db->ownWrites_ = std::make_unique<FileWrites>();
    db->writes_ = db->ownWrites_.get();
  }
  sqlite3_file_control(raw, "main", SQLITE_FCNTL_FILE_POINTER, &db->mainFile_);
  // A write waits for another process's write to end rather than fail at once.
  sqlite3_busy_handler(raw, WaitForLock, nullptr);
  sqlite3_progress_handler(raw, kStepsBetweenLooks, StopWhenStopping, nullptr);
  sqlite3_extended_result_codes(raw, 1);
  if (sqlite3_db_readonly(raw, "main") == 1) {
    *error = "The contact database " + path + " is read-only; the server needs to write to it.";
    return nullptr;
  }
  return db;
}

void ContactDatabase::Register() {
  // The thread that keeps reads short starts with the first connection; without it (no thread
  // to be had) reads are let go of only at a write or when the conversation pauses.
  static const bool keeper = [] {
    try {
      std::thread(KeepReadsShort).detach();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }();
  (void)keeper;
  std::lock_guard lock(connections.mutex);
  connections.all.push_back(this);
  registered_ = true;
}

std::unique_ptr<ContactDatabase> ContactDatabase::Open(const std::string& path, std::string* error,
                                                       Creation creation, bool* absent) {
  const bool create = creation == Creation::kCreate;
  struct stat info {};
  if (!create && ::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
    *error = "There is no contact database at " + path + ".";
    if (absent) *absent = true;
    return nullptr;
  }
  std::unique_ptr<ContactDatabase> db = OpenConnection(path, create, error);
  if (!db) return nullptr;
  std::string why;
  // The first read of the schema tells a file that is no database at all.
  if (!db->Exec("SELECT count(*) FROM sqlite_master", &why)) {
    *error = "The file " + path + " is not a contact database (" + why + ").";
    return nullptr;
  }
  const bool empty = db->IsEmpty();
  if (empty && !create) {
    *error = "The file " + path + " holds no contact database.";
    if (absent) *absent = true;
    return nullptr;
  }
  if (!db->Exec("PRAGMA journal_mode=WAL", &why) || !db->PrepareConnection(&why)) {
    *error = "Cannot prepare the contact database " + path + " for writing: " + why;
    return nullptr;
  }
  if (empty) {
    std::string sql = "BEGIN;\n" + SchemaSql() + "COMMIT;";
    if (!db->Exec(sql.c_str(), &why)) {
      *error = "Cannot create the contact database " + path + ": " + why;
      return nullptr;
    }
  } else if (!db->CheckSchema(&why)) {
    *error = "The file " + path + " is not a contact database: " + why;
    return nullptr;
  }
  db->Register();
  return db;
}

bool ContactDatabase::PrepareConnection(std::string* error) {
  if (!Exec("PRAGMA synchronous=NORMAL", error)) return false;
  // Walks read rows one at a time all over the file: map it rather than read each page with
  // a system call (a walk of 100,000 contacts takes half the time).
  Exec("PRAGMA mmap_size=1073741824", nullptr);
  // A log that grew while readers kept it from starting over shrinks back when it does.
  Exec(("PRAGMA journal_size_limit=" + std::to_string(kLogBytes)).c_str(), nullptr);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    frameBytes_ = sqlite3_column_int64(st, 0) + 24;
  sqlite3_finalize(st);
  // In place of SQLite's own checkpoint after a commit, which never waits for a reader.
  sqlite3_wal_hook(db_, &ContactDatabase::Committed, this);
  return true;
}

int ContactDatabase::Committed(void* self, sqlite3*, const char*, int frames) {
  auto& db = *static_cast<ContactDatabase*>(self);
  db.writes_->logBytes.store(frames * db.frameBytes_, std::memory_order_relaxed);
  return SQLITE_OK;  // the commit stands, whatever becomes of the checkpoint
}

// What the restart's busy handler keeps: the checkpointing connection and how long it waited.
struct ContactDatabase::RestartWait {
  ContactDatabase* db;
  Clock::duration waited{};
  int looks = 0;
};

void ContactDatabase::KeepLogBounded() {
  FileWrites& writes = *writes_;
  const int64_t bytes = writes.logBytes.load(std::memory_order_relaxed);
  if (bytes < kLogBytes) {
    writes.retryBytes.store(0, std::memory_order_relaxed);  // the log has started over
    return;
  }
  if (bytes < writes.retryBytes.load(std::memory_order_relaxed)) return;
  // One checkpoint at a time; a writer that finds one under way goes on, and the log is looked
  // at again after the next commit.
  if (writes.checkpointing.exchange(true, std::memory_order_acquire)) return;
  // Readers standing on a row let go of their read at their next one, and begin again where a
  // read of this connection begun now marks the log's end (a reader beginning again would
  // otherwise take the first place free, which may be the one a checkpoint would wait to clear).
  RaiseWriteGeneration();
  if (!markEnd_) markEnd_ = Prepare("SELECT 1 FROM sqlite_master LIMIT 1");
  if (markEnd_) {
    sqlite3_step(markEnd_);
    sqlite3_reset(markEnd_);
  }
  // The log is copied into the database outside the turn to write, the other writers going on
  // meanwhile, and copied again while they added much to it during the copy (a copy that found
  // nothing new to copy, held back by a reader, would only cost its time). Copying a log takes
  // longer than its writes took to make (a page written in the database file for each page
  // written in the log), so the copies shrink.
  int rc = SQLITE_OK;
  for (int pass = 0; pass < kCopyPasses && rc == SQLITE_OK; ++pass) {
    int frames = 0, copied = 0;
    rc = CheckpointOnce(SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
    const bool added = writes.logBytes.load(std::memory_order_relaxed) > frames * frameBytes_;
    if (!added || (frames - copied) * frameBytes_ <= kLogBytes / 16) break;
  }
  // The log starts over only once no reader is on it. A call that reads many rows in one read (a
  // snapshot) lasts long: those under way are waited for here, outside the turn, the writers going
  // on, and new ones wait until the log has started over. Then, in the turn, the restart copies
  // the little that is left and waits for the other readers to let go: the reads kept between
  // calls are taken away at once, and calls under way let go of theirs as they end, so it waits
  // for no reader of this process longer than a call takes; a reader that begins afresh after
  // the whole log is copied reads the database file alone. Readers of other processes are waited
  // for a little longer (see WaitInTurn).
  if (rc == SQLITE_OK) {
    std::atomic<uint32_t>& holding = writes.holding;
    holding.store(FileWrites::kHoldLongReads, std::memory_order_seq_cst);
    if (ReadersLetGo(true, Clock::now() + kLongReadsWait)) {
      writeTurns.lockFirst();
      std::unique_lock turn(writeTurns, std::adopt_lock);
      holding.store(FileWrites::kLetGoOfReads, std::memory_order_seq_cst);
      RestartWait wait{this};
      sqlite3_busy_handler(db_, WaitInTurn, &wait);
      rc = CheckpointOnce(SQLITE_CHECKPOINT_RESTART, nullptr, nullptr, &wait);
      sqlite3_busy_handler(db_, WaitForLock, nullptr);
    } else {
      rc = SQLITE_BUSY;
    }
    holding.store(FileWrites::kHoldNone, std::memory_order_seq_cst);
    holding.notify_all();
  }
  writes.checkpointing.store(false, std::memory_order_release);
  if (rc == SQLITE_OK) {
    writes.retryBytes.store(0, std::memory_order_relaxed);
    return;
  }
  // A reader that did not let go in time (a long request, another process's reader): tried again
  // once the log has grown by a quarter of the bound, rather than after every commit.
  writes.retryBytes.store(bytes + kLogBytes / 4, std::memory_order_relaxed);
  if ((rc & 0xff) != SQLITE_BUSY && !stopping.load(std::memory_order_relaxed)) Failed("checkpointing", nullptr);
}

int ContactDatabase::CheckpointOnce(int mode, int* frames, int* copied, const RestartWait* wait) {
  // Another process's checkpoint (a program that writes the file checkpoints after each of its
  // commits once its log is long) keeps the checkpoint lock for a moment, and SQLite waits for
  // none: tried again for kOtherProcessesWait at most. A checkpoint that waited for readers
  // (the busy handler looked) and gave up is not.
  const auto until = Clock::now() + kOtherProcessesWait;
  for (;;) {
    const int looks = wait ? wait->looks : 0;
    const int rc = sqlite3_wal_checkpoint_v2(db_, "main", mode, frames, copied);
    if (rc != SQLITE_BUSY || (wait && wait->looks != looks) || Clock::now() >= until ||
        stopping.load(std::memory_order_relaxed))
      return rc;
    std::this_thread::sleep_for(kCheckpointLook);
  }
}

int ContactDatabase::WaitInTurn(void* checkpoint, int) {
  auto& wait = *static_cast<RestartWait*>(checkpoint);
  ++wait.looks;
  if (stopping.load(std::memory_order_relaxed)) return 0;
  // Readers of this process that began before the whole log was copied let go: those between
  // calls now, those in a call as it ends, at the latest at their next one.
  RaiseWriteGeneration();
  const bool calling = !wait.db->ReadersLetGo(false, Clock::time_point{});
  if (wait.waited >= (calling ? kCallsWait : kOtherProcessesWait)) return 0;
  const auto start = Clock::now();
  if (calling) {
    Pause();
  } else {
    std::this_thread::sleep_for(kCheckpointLook);
  }
  wait.waited += Clock::now() - start;
  return 1;
}

std::unique_ptr<ContactDatabase> ContactDatabase::Connect(std::string* error) const {
  return ConnectTo(file_, path_, error);
}

std::unique_ptr<ContactDatabase> ContactDatabase::ConnectTo(const std::string& file, const std::string& path,
                                                            std::string* error) {
  // The name SQLite resolved when a connection opened the file, whatever the folder is now.
  if (file.empty()) {
    *error = "The contact database " + path + " is not a file; it cannot be opened twice.";
    return nullptr;
  }
  std::unique_ptr<ContactDatabase> db = OpenConnection(file, false, error);
  if (!db) return nullptr;
  // The journal mode lives in the file; the rest is each connection's own.
  std::string why;
  if (!db->PrepareConnection(&why)) {
    *error = "Cannot prepare the contact database " + path + " for writing: " + why;
    return nullptr;
  }
  db->path_ = path;
  db->Register();
  return db;
}

Outcome ContactDatabase::Failed(const char* doing, const TableDef* table) {
  // A statement cut short because the server stops is no failure worth telling.
  if (stopping.load(std::memory_order_relaxed) && (sqlite3_errcode(db_) == SQLITE_INTERRUPT)) return Outcome::kFailed;
  std::fprintf(stderr, "brimapp: %s %s in %s failed: %s (SQLite code %d)\n", doing,
               table ? std::string(table->name).c_str() : "the database", path_.c_str(), sqlite3_errmsg(db_),
               sqlite3_extended_errcode(db_));
  return Outcome::kFailed;
}

Outcome ContactDatabase::Damaged(const char* doing, const TableDef& table, const std::string& what) {
  std::fprintf(stderr, "brimapp: %s %s in %s failed: %s (%s)\n", doing, std::string(table.name).c_str(), path_.c_str(),
               sqlite3_errstr(SQLITE_CORRUPT), what.c_str());
  return Outcome::kFailed;
}

bool ContactDatabase::Exec(const char* sql, std::string* error) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    if (error) *error = msg ? msg : sqlite3_errstr(rc);
    sqlite3_free(msg);
    return false;
  }
  return true;
}

bool ContactDatabase::IsEmpty() {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr) != SQLITE_OK) return false;
  bool empty = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int64(st, 0) == 0;
  sqlite3_finalize(st);
  return empty;
}

bool ContactDatabase::CheckSchema(std::string* error) {
  for (const TableDef& t : AllTables()) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "SELECT name FROM pragma_table_info(?)", -1, &st, nullptr);
    BindText(st, 1, t.name);
    std::vector<std::string> columns;
    while (sqlite3_step(st) == SQLITE_ROW) columns.push_back(ColumnText(st, 0));
    sqlite3_finalize(st);
    if (columns.empty()) {
      *error = "it has no table " + std::string(t.name);
      return false;
    }
    for (const FieldDef& f : t.fields) {
      bool found = false;
      for (const std::string& c : columns) found = found || EqualsIgnoreCase(c, f.name);
      if (!found) {
        *error = "table " + std::string(t.name) + " has no field " + std::string(f.name);
        return false;
      }
    }
  }
  return true;
}

sqlite3_stmt* ContactDatabase::Prepare(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) return nullptr;
  owned_.push_back(st);
  return st;
}

// A statement that cannot be prepared stays nullptr; its users report the failure.
ContactDatabase::TableStatements& ContactDatabase::StatementsOf(const TableDef& table) {
  TableStatements& s = statements_[TableIndex(table)];
  if (s.update.empty()) {
    std::string name(table.name);
    std::string columns;
    std::string marks;
    for (size_t i = 0; i < table.fields.size(); ++i) {
      columns += (i ? "," : "") + std::string(table.fields[i].name);
      marks += i ? ",?" : "?";
    }
    s.count = Prepare("SELECT count(*) FROM " + name);
    for (sqlite3_stmt*& st : s.allFields.read) st = Prepare(ReadByRowid(columns, name));
    s.wanted.assign(table.fields.size(), false);
    s.findAccount = Prepare("SELECT rowid FROM " + name + " WHERE ACCOUNTNO=? ORDER BY rowid LIMIT 1");
    s.insert = Prepare("INSERT INTO " + name + " (" + columns + ") VALUES (" + marks + ")");
    s.update.assign(table.fields.size(), nullptr);
  }
  return s;
}

const ContactDatabase::RowReads* ContactDatabase::WantedFieldReads(const TableDef& table, TableStatements& s) {
  if (!s.wantedGrew && !s.wantedReads.empty()) return s.wantedReads.back().get();
  auto reads = std::make_unique<RowReads>();
  reads->column.assign(table.fields.size(), -1);
  std::string columns;
  int count = 0;
  for (size_t f = 0; f < table.fields.size(); ++f) {
    if (!s.wanted[f]) continue;
    columns += (count ? "," : "") + std::string(table.fields[f].name);
    reads->column[f] = count++;
  }
  for (sqlite3_stmt*& st : reads->read)
    if (!(st = Prepare(ReadByRowid(columns, table.name)))) return nullptr;  // tried again at the next row
  s.wantedGrew = false;
  s.wantedReads.push_back(std::move(reads));
  return s.wantedReads.back().get();
}

void ContactDatabase::DropStaleRow(uint64_t generation) {
  if (standing_.statement != nullptr && standing_.generation != generation) LetGoOfRow();
}

int64_t ContactDatabase::Count(const TableDef& table) {
  Call call(*this, CallKind::kLongRead);
  DropStaleRow(WriteGeneration());
  sqlite3_stmt* st = StatementsOf(table).count;
  if (!st) {
    Failed("counting", &table);
    return -1;
  }
  ResetOnExit reset{st};
  if (sqlite3_step(st) != SQLITE_ROW) {
    Failed("counting", &table);
    return -1;
  }
  return sqlite3_column_int64(st, 0);
}

std::vector<RowId> ContactDatabase::Snapshot(const TableDef& table, bool byAccount, const std::vector<int>& fields,
                                             const RowTest& keep) {
  std::vector<RowId> rows;
  Snapshot(table, byAccount, fields, keep, SIZE_MAX, nullptr, rows);
  return rows;
}

Outcome ContactDatabase::Snapshot(const TableDef& table, bool byAccount, const std::vector<int>& fields,
                                  const RowTest& keep, size_t most, const MoreRoom& more, std::vector<RowId>& rows) {
  Call call(*this, CallKind::kLongRead);
  rows.clear();
  LetGoOfRow();  // the snapshot sees every write committed so far, from any connection
  std::string sql = "SELECT rowid";
  for (int f : fields) sql += "," + std::string(table.fields[static_cast<size_t>(f)].name);
  sql += " FROM " + std::string(table.name);
  sql += byAccount ? " ORDER BY ACCOUNTNO, rowid" : " ORDER BY rowid";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return Failed("reading", &table);
  // A leaf page whose cell count is damaged is stepped through without an error, short of the rows
  // it no longer counts: a walk of the table loses them, and a walk of the index names rows the
  // table lacks. The table and its index hold one entry per row, so the walk must meet as many rows
  // as each counts (NOT INDEXED counts the table's own pages; else SQLite counts its smallest
  // index). The counts are taken first and their statement kept open, so the walk runs in their read.
  const std::string name(table.name);
  const std::string countSql =
      "SELECT (SELECT count(*) FROM " + name + " NOT INDEXED), (SELECT count(*) FROM " + name + ")";
  sqlite3_stmt* counts = nullptr;
  if (sqlite3_prepare_v2(db_, countSql.c_str(), -1, &counts, nullptr) != SQLITE_OK ||
      sqlite3_step(counts) != SQLITE_ROW) {
    Failed("counting", &table);
    sqlite3_finalize(counts);
    sqlite3_finalize(st);
    return Outcome::kFailed;
  }
  const int64_t tableRows = sqlite3_column_int64(counts, 0);
  const int64_t indexRows = sqlite3_column_int64(counts, 1);
  int64_t walked = 0;
  std::vector<std::string> values(fields.size());
  Outcome outcome = Outcome::kDone;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++walked;
    for (size_t i = 0; i < fields.size(); ++i) AssignColumn(values[i], st, static_cast<int>(i) + 1);
    if (keep && !keep(values)) continue;
    if (rows.size() == most) {
      const size_t room = more ? more() : 0;
      if (room == 0) {
        outcome = Outcome::kNone;
        break;
      }
      most += room;
    }
    rows.push_back(sqlite3_column_int64(st, 0));
  }
  // Anything but the end of the rows (a damaged page above all) must never pass for a shorter table.
  if (outcome == Outcome::kDone && rc != SQLITE_DONE) outcome = Failed("reading", &table);
  if (outcome == Outcome::kDone && (walked != tableRows || walked != indexRows))
    outcome = Damaged("reading", table,
                      "the walk met " + std::to_string(walked) + " rows; the table counts " +
                          std::to_string(tableRows) + " and its index " + std::to_string(indexRows));
  sqlite3_finalize(st);
  sqlite3_finalize(counts);
  if (outcome != Outcome::kDone) {
    rows.clear();
    rows.shrink_to_fit();
  }
  return outcome;
}

Outcome ContactDatabase::ReadField(const TableDef& table, RowId row, int field, std::string& value) {
  // The generation is taken once, before anything is read: the row stood on is let go when a
  // write was made since it was read, and a row stepped onto below, in the read that the one
  // stood on keeps open, is marked with it. Taken again for the step, a write committed after
  // the old read began and counted in between would mark a row of that old read as newer than
  // the write, and it would be read as it stood before the write from then on.
  Call call(*this, CallKind::kShortRead);
  const uint64_t generation = WriteGeneration();
  DropStaleRow(generation);
  TableStatements& statements = StatementsOf(table);
  const bool known = field >= 0 && static_cast<size_t>(field) < statements.wanted.size();
  if (known && !statements.wanted[static_cast<size_t>(field)]) {
    statements.wanted[static_cast<size_t>(field)] = true;
    statements.wantedGrew = true;
  }
  const bool onRow = standing_.statement != nullptr && standing_.table == &table && standing_.row == row;
  if (onRow && known && standing_.reads->ColumnOf(field) >= 0) {
    AssignColumn(value, standing_.statement, standing_.reads->ColumnOf(field));
    return Outcome::kDone;
  }
  // A new row is read with the wanted fields; a field the row stood on without, with every field.
  const RowReads* reads = onRow || !known ? nullptr : WantedFieldReads(table, statements);
  if (reads == nullptr) reads = &statements.allFields;
  // Step onto the row before letting go of the old one: the read stays open between the rows of
  // a walk instead of being begun and ended, with its file locks, for each row, and a row read
  // again is the row as it stood. The generation was taken before the step, so a write committed
  // meanwhile drops the row again.
  sqlite3_stmt* st = reads->read[0] == standing_.statement ? reads->read[1] : reads->read[0];
  if (!st) return Failed("reading", &table);
  sqlite3_bind_int64(st, 1, row);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) {
    const Outcome outcome = rc == SQLITE_DONE ? Outcome::kNone : Failed("reading", &table);
    sqlite3_reset(st);
    return outcome;
  }
  LetGoOfRow();
  standing_ = {st, reads, &table, row, generation};
  AssignColumn(value, st, reads->ColumnOf(field));
  return Outcome::kDone;
}

void ContactDatabase::ReleaseRow() {
  Call call(*this, CallKind::kNoRead);
  LetGoOfRow();
}

void ContactDatabase::LetGoOfRow() {
  if (standing_.statement == nullptr) return;
  sqlite3_reset(standing_.statement);
  standing_.statement = nullptr;
}

bool ContactDatabase::ReadRow(const TableDef& table, RowId row, std::vector<std::string>& values) {
  Call call(*this, CallKind::kShortRead);
  LetGoOfRow();
  sqlite3_stmt* st = StatementsOf(table).allFields.read[0];
  if (!st) {
    Failed("reading", &table);
    return false;
  }
  ResetOnExit reset{st};
  sqlite3_bind_int64(st, 1, row);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) {
    if (rc != SQLITE_DONE) Failed("reading", &table);
    return false;
  }
  values.resize(table.fields.size());
  for (size_t i = 0; i < values.size(); ++i) AssignColumn(values[i], st, static_cast<int>(i));
  return true;
}

Outcome ContactDatabase::FindAccount(const TableDef& table, std::string_view account, RowId& row) {
  Call call(*this, CallKind::kShortRead);
  DropStaleRow(WriteGeneration());
  sqlite3_stmt* st = StatementsOf(table).findAccount;
  if (!st) return Failed("searching", &table);
  ResetOnExit reset{st};
  BindText(st, 1, account);
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_DONE) return Outcome::kNone;
  if (rc != SQLITE_ROW) return Failed("searching", &table);
  row = sqlite3_column_int64(st, 0);
  return Outcome::kDone;
}

// A write waiting for the turn, on the stack of the thread that asked for it.
struct ContactDatabase::PendingWrite {
  const TableDef& table;
  RowId row;
  int field;
  std::string_view value;
  Outcome outcome = Outcome::kFailed;
  std::atomic<bool> done{false};  // set, once `outcome` holds, by whoever made the write
};

Outcome ContactDatabase::Update(const TableDef& table, RowId row, int field, std::string_view value) {
  if (transaction_.owns_lock()) return UpdateRow(table, row, field, value);
  ReleaseRow();  // a read left open would keep the checkpoint from starting the log over
  PendingWrite write{table, row, field, value};
  {
    std::lock_guard lock(writes_->mutex);
    writes_->pending.push_back(&write);
  }
  // Whoever gets the turn makes every write to the file that waits for it, so this one may be
  // made before its own turn comes.
  if (writeTurns.lockUnless(write.done)) {
    std::unique_lock turn(writeTurns, std::adopt_lock);
    if (!write.done.load(std::memory_order_acquire)) WritePending();
  }
  KeepLogBounded();
  return write.outcome;
}

void ContactDatabase::WritePending() {
  std::vector<PendingWrite*> batch;
  {
    std::lock_guard lock(writes_->mutex);
    batch.swap(writes_->pending);
  }
  // Several writes are committed together: each commit costs as much again as a write, and
  // readers begin their reads afresh after each. A write that fails undoes the whole
  // transaction, and the writes are then made one by one, each committed on its own.
  bool together = batch.size() > 1 && Step(begin_, "BEGIN");
  for (PendingWrite* w : batch) {
    if (!together) break;
    w->outcome = UpdateRow(w->table, w->row, w->field, w->value);
    together = w->outcome != Outcome::kFailed;
  }
  if (batch.size() > 1 && !(together && Step(commit_, "COMMIT"))) {
    if (!sqlite3_get_autocommit(db_)) Step(rollback_, "ROLLBACK");
    together = false;
  }
  if (!together)
    for (PendingWrite* w : batch) w->outcome = UpdateRow(w->table, w->row, w->field, w->value);
  RaiseWriteGeneration();
  // A write's thread may return, and its record go, as soon as it is done.
  for (PendingWrite* w : batch) w->done.store(true, std::memory_order_release);
}

bool ContactDatabase::Step(sqlite3_stmt*& st, const char* sql) {
  if (!st) st = Prepare(sql);
  if (!st) return false;
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  return rc == SQLITE_DONE;
}

Outcome ContactDatabase::UpdateRow(const TableDef& table, RowId row, int field, std::string_view value) {
  TableStatements& s = StatementsOf(table);
  sqlite3_stmt*& st = s.update[static_cast<size_t>(field)];
  if (!st)
    st = Prepare("UPDATE " + std::string(table.name) + " SET " +
                 std::string(table.fields[static_cast<size_t>(field)].name) + "=? WHERE rowid=?");
  if (!st) return Failed("writing to", &table);
  ResetOnExit reset{st};
  BindText(st, 1, value);
  sqlite3_bind_int64(st, 2, row);
  // Outside an explicit transaction the statement commits on its own before it returns.
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) return Failed("writing to", &table);
  return sqlite3_changes(db_) == 1 ? Outcome::kDone : Outcome::kNone;
}

RowId ContactDatabase::Insert(const TableDef& table, const std::vector<std::pair<int, std::string>>& values) {
  sqlite3_stmt* st = StatementsOf(table).insert;
  if (!st) {
    Failed("writing to", &table);
    return 0;
  }
  ReleaseRow();
  ResetOnExit reset{st};
  for (size_t i = 0; i < table.fields.size(); ++i) sqlite3_bind_text(st, static_cast<int>(i) + 1, "", 0, SQLITE_STATIC);
  for (const auto& [field, text] : values) BindText(st, field + 1, text);
  int rc;
  {
    auto turn = WriteTurn();
    rc = sqlite3_step(st);
  }
  RaiseWriteGeneration();
  if (rc != SQLITE_DONE) {
    Failed("writing to", &table);
    return 0;
  }
  const RowId inserted = sqlite3_last_insert_rowid(db_);
  if (sqlite3_get_autocommit(db_)) KeepLogBounded();
  return inserted;
}

std::unique_lock<WriteTurns> ContactDatabase::WriteTurn() {
  if (transaction_.owns_lock()) return {};  // the transaction holds the turn already
  return std::unique_lock(writeTurns);
}

bool ContactDatabase::Begin() {
  ReleaseRow();
  std::unique_lock turn = WriteTurn();
  if (!Step(begin_, "BEGIN")) return false;
  if (turn.owns_lock()) transaction_ = std::move(turn);
  return true;
}
bool ContactDatabase::Commit() {
  ReleaseRow();
  const bool committed = Step(commit_, "COMMIT");
  EndTransactionTurn();
  RaiseWriteGeneration();
  if (committed) KeepLogBounded();
  return committed;
}
void ContactDatabase::Rollback() {
  ReleaseRow();
  Step(rollback_, "ROLLBACK");
  EndTransactionTurn();
}
void ContactDatabase::EndTransactionTurn() {
  if (sqlite3_get_autocommit(db_) && transaction_.owns_lock()) transaction_.unlock();
}

bool ContactDatabase::Settle() {
  Call call(*this, CallKind::kNoRead);
  LetGoOfRow();
  for (sqlite3_stmt* st = sqlite3_next_stmt(db_, nullptr); st != nullptr; st = sqlite3_next_stmt(db_, st))
    if (sqlite3_stmt_busy(st)) sqlite3_reset(st);
  if (!sqlite3_get_autocommit(db_)) {
    Step(rollback_, "ROLLBACK");
    EndTransactionTurn();
  }
  return sqlite3_get_autocommit(db_) != 0;
}

bool ContactDatabase::StillNamed() const {
  struct stat now {};
  return !file_.empty() && ::stat(file_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_;
}

}  // namespace brimlode
