// The contact database: one SQLite file holding the tables of schema.h. Every statement is
// prepared from the names in schema.h, and every value from outside is bound, never spliced.
//
// One ContactDatabase is one connection, to be used by one thread at a time. Several connections
// to the same file work side by side (WAL journal): reads never wait for each other, a write waits
// for another connection's write to end, and a committed write is seen by every connection's next
// read (see ReadField). A step that SQLite ends with an error (a damaged page, a full disk, a lock
// not given in time) is logged to the error output and reported as Outcome::kFailed, never taken
// for the end of the rows.
//
// The write-ahead log stays bounded: after a commit that leaves it over kLogBytes, the writer
// copies it into the database and has it start over (see KeepLogBounded), which needs every reader
// off it; and a log that grew larger meanwhile is cut back to kLogBytes when it starts over.
//
// A read that a connection keeps open between calls (a row stood on, see ReadField) lasts at most
// about kLongestRead, whatever its user asks meanwhile: a thread of the process lets go of it from
// outside while no call of the connection runs, and makes the next call let go of it otherwise.
// So a write of another process is seen soon, and no reader keeps the log from starting over.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schema.h"

struct sqlite3;
struct sqlite3_file;
struct sqlite3_stmt;

namespace brimlode {

using RowId = int64_t;

class WriteTurns;  // the turns in which the connections of this process write

// How a read or write ended: done; nothing there (no such row, nothing written, over a bound);
// or SQLite failed.
enum class Outcome { kDone, kNone, kFailed };

class ContactDatabase {
 public:
  // The size of the write-ahead log past which a commit checkpoints it, and to which a larger
  // log is cut back.
  static constexpr int64_t kLogBytes = int64_t{4} << 20;
  // The longest a read stays open between calls, give or take one call.
  static constexpr std::chrono::milliseconds kLongestRead{2};

  enum class Creation {
    kCreate,        // a new file, or one without tables, gets the schema
    kExistingOnly,  // only a file that already holds a contact database is opened
  };
  // Opens the file. Returns nullptr with a message in *error when the file is no SQLite database,
  // is a database of something else, lacks a field, or cannot be written; with kExistingOnly also
  // when there is no file or it holds no tables (nothing is created then; *absent is set).
  static std::unique_ptr<ContactDatabase> Open(const std::string& path, std::string* error,
                                               Creation creation = Creation::kCreate, bool* absent = nullptr);
  // Another connection to the same file, which this one has opened and checked.
  std::unique_ptr<ContactDatabase> Connect(std::string* error) const;
  ~ContactDatabase();
  ContactDatabase(const ContactDatabase&) = delete;
  ContactDatabase& operator=(const ContactDatabase&) = delete;

  const std::string& Path() const { return path_; }

  // The number of rows, or -1 when the table cannot be read.
  int64_t Count(const TableDef& table);
  bool IsEmpty();

  // The row ids of the table in record order, or ordered by ACCOUNTNO when byAccount, that
  // pass `keep`, which sees the values of `fields` (indexes into table.fields) of each row.
  using RowTest = std::function<bool(const std::vector<std::string>& values)>;
  std::vector<RowId> Snapshot(const TableDef& table, bool byAccount, const std::vector<int>& fields,
                              const RowTest& keep);
  // Asked for room once `rows` holds as many rows as it may; how many more it may hold (0: none).
  using MoreRoom = std::function<size_t()>;
  // The same into `rows`, which may hold `most` rows and then as many more as `more` grants:
  // kNone (and `rows` emptied) as soon as one more row passes than that. kFailed (logged) also
  // when the rows walked are not as many as the table and its index each count, in the same read:
  // a damaged leaf page can lose rows without an error from SQLite.
  Outcome Snapshot(const TableDef& table, bool byAccount, const std::vector<int>& fields, const RowTest& keep,
                   size_t most, const MoreRoom& more, std::vector<RowId>& rows);

  // One field of one row into `value`, read from the row where the last read stood when it is the
  // same row and nothing has been written since (by any connection of this process), so a walk
  // reading several fields finds its row once. A step onto a row takes only the fields this
  // connection has read from the table so far (a walk reads the same few of many); a field the
  // row was taken without is read by a second step onto it, as it stood, that takes every field.
  // kNone when the row no longer exists.
  Outcome ReadField(const TableDef& table, RowId row, int field, std::string& value);
  // Lets go of the row where the last ReadField stood. A row stood on keeps the connection's
  // read open: its writes would wait for the read to end, and other connections' writes stay
  // unseen. So every write lets go first, and so does a reader that takes a new snapshot.
  void ReleaseRow();

  // All fields of one row, in schema order; false when the row no longer exists or cannot be read.
  bool ReadRow(const TableDef& table, RowId row, std::vector<std::string>& values);

  // The first row (in record order) whose ACCOUNTNO equals the account number exactly.
  Outcome FindAccount(const TableDef& table, std::string_view account, RowId& row);

  // Logs damage that SQLite reads past without an error (a row that an index names is missing,
  // a table and its index count different rows), in the form of SQLite's own failures; kFailed.
  Outcome Damaged(const char* doing, const TableDef& table, const std::string& what);

  // Writes one field of one row and commits; kNone when there is no such row. The write is made
  // in the process's turn to write; the writes to the same file that wait for the turn meanwhile
  // are made and committed together, through the connection of whichever of them gets it. Then
  // the log is kept bounded (KeepLogBounded).
  Outcome Update(const TableDef& table, RowId row, int field, std::string_view value);

  // Appends a row: values by field index, the rest empty. For filling and for tests. 0 on failure.
  RowId Insert(const TableDef& table, const std::vector<std::pair<int, std::string>>& values);

  // Groups many inserts into one transaction.
  bool Begin();
  bool Commit();
  void Rollback();

  // Ends what this connection has under way (a row stood on, a statement not reset, a
  // transaction), so that it serves its next user as a new connection would, with the pages it
  // has read still at hand. False when something could not be ended.
  bool Settle();
  // Whether the name this connection opened still names the file it has open: false once the
  // file was replaced, moved or deleted.
  bool StillNamed() const;

  // Raised after every write of any connection in this process, and every kLongestRead while reads
  // are open; readers use it to drop rows they stand on.
  static uint64_t WriteGeneration();

  // Cuts short what every connection of the process is doing: statements end with an error, and
  // waits for another process's locks end at once. A transaction cut short is rolled back whole.
  // For a server that is stopping; safe in a signal handler.
  static void StopAll();

 private:
  ContactDatabase(sqlite3* db, std::string path);
  static std::unique_ptr<ContactDatabase> OpenConnection(const std::string& path, bool create, std::string* error);
  // Puts the connection, made and prepared, in the process's list of connections.
  void Register();
  // A connection to `file`, a name SQLite resolved for a connection that opened it as `path`.
  static std::unique_ptr<ContactDatabase> ConnectTo(const std::string& file, const std::string& path,
                                                    std::string* error);
  sqlite3_stmt* Prepare(const std::string& sql);
  bool Exec(const char* sql, std::string* error);
  // The settings each connection makes for itself: commits that survive a crash of the program,
  // the file mapped for reading, and the log kept bounded after its commits.
  bool PrepareConnection(std::string* error);
  // SQLite's call after each commit of this connection, with the log's length in frames.
  static int Committed(void* self, sqlite3* db, const char* schema, int frames);
  // Once the write-ahead log that the last commit to the file left holds kLogBytes, copies it into
  // the database, mostly while other connections go on writing, and has it start over once no
  // reader is on it (see the comments inside). A checkpoint that cannot finish is tried again once
  // the log has grown by a quarter of kLogBytes. After a write, with no transaction open.
  void KeepLogBounded();
  // SQLite's busy handler while the log starts over, in the turn to write (see KeepLogBounded).
  struct RestartWait;
  // One checkpoint in `mode` (SQLITE_CHECKPOINT_...), tried again while another process's
  // checkpoint holds the lock; SQLite's code. `wait` is the busy handler's, when it has one.
  int CheckpointOnce(int mode, int* frames, int* copied, const RestartWait* wait = nullptr);
  static int WaitInTurn(void* checkpoint, int looks);
  bool CheckSchema(std::string* error);
  // Logs what SQLite said about the failed `doing`; kFailed.
  Outcome Failed(const char* doing, const TableDef* table);
  // Lets go of the standing row when a write has been made since it was read: when the write
  // generation, as taken by the caller, is no longer the row's.
  void DropStaleRow(uint64_t generation);
  // Lets go of the standing row, and with it the read it keeps open.
  void LetGoOfRow();

  // Who uses the connection: its own thread in a call (kInCall, or kInLongCall for one that reads
  // many rows in one read); nobody (kFree), or nobody while a row is stood on (kStanding); or
  // another thread letting go of that row (kTaken).
  enum Use : uint32_t { kFree, kStanding, kInCall, kInLongCall, kTaken };
  // What a call does: reads one row or a few (kShortRead), reads many rows in one read
  // (kLongRead), or no reading at all (kNoRead).
  enum class CallKind { kNoRead, kShortRead, kLongRead };
  class Call;  // a call of the connection's own thread, from BeginCall to EndCall
  // Marks the connection in a call. A call that reads many rows waits first while a checkpoint
  // has the log start over (see KeepLogBounded).
  void BeginCall(CallKind kind);
  void EndCall();
  // From another thread: lets go of the row a connection stands on between calls. False when a
  // call runs, or another thread is letting go of it.
  bool TakeRowAway();
  // The thread that keeps reads short (kLongestRead).
  [[noreturn]] static void KeepReadsShort();
  // Until `until` at most, waits until no other connection to the file is in a call that reads
  // many rows (`longOnly`), or else in any call and none stands on a row (rows stood on between
  // calls are taken away at once); whether that came.
  bool ReadersLetGo(bool longOnly, std::chrono::steady_clock::time_point until);
  // This process's turn to write, for one statement; held already while a transaction is open.
  std::unique_lock<WriteTurns> WriteTurn();
  // Gives the turn that Begin took back once its transaction has ended.
  void EndTransactionTurn();
  struct PendingWrite;
  // In the turn: makes every write to the file that waits for it, and tells each how it went.
  void WritePending();
  // One write, in the turn or in a transaction of this connection.
  Outcome UpdateRow(const TableDef& table, RowId row, int field, std::string_view value);
  // Steps a statement of its own (prepared from `sql` on first use) to its end; whether it got there.
  bool Step(sqlite3_stmt*& st, const char* sql);

  // Two statements that read the same fields of a row by its rowid; ReadField alternates between
  // them, stepping onto the next row before letting go of the last. `column` maps a field to its
  // place in their rows: -1 for a field they do not read; empty when they read every field.
  struct RowReads {
    sqlite3_stmt* read[2] = {nullptr, nullptr};
    std::vector<int> column;
    int ColumnOf(int field) const { return column.empty() ? field : column[static_cast<size_t>(field)]; }
  };
  struct TableStatements {
    sqlite3_stmt* count = nullptr;
    RowReads allFields;        // every field; the first also for ReadRow
    std::vector<bool> wanted;  // the fields ReadField has been asked for
    bool wantedGrew = false;   // since the last of `wantedReads` was prepared
    // Pairs reading the wanted fields alone: the last one those wanted now; the earlier ones stay
    // for a row that may still stand on them (the wanted fields only ever grow, one pair a row).
    std::vector<std::unique_ptr<RowReads>> wantedReads;
    sqlite3_stmt* findAccount = nullptr;
    sqlite3_stmt* insert = nullptr;
    std::vector<sqlite3_stmt*> update;  // by field index
  };
  TableStatements& StatementsOf(const TableDef& table);
  // The statements reading just the wanted fields of the table, prepared anew once more are
  // wanted; nullptr when they cannot be prepared.
  const RowReads* WantedFieldReads(const TableDef& table, TableStatements& statements);

  sqlite3* db_;
  std::string path_;
  std::string file_;  // the file as SQLite resolved it at the open
  dev_t device_ = 0;  // and which file that was
  ino_t inode_ = 0;
  std::vector<TableStatements> statements_;
  std::vector<sqlite3_stmt*> owned_;
  int64_t frameBytes_ = 4096 + 24;   // one page in the log, with its frame header
  sqlite3_stmt* markEnd_ = nullptr;  // a read that begins and ends at once, before a checkpoint
  std::unique_lock<WriteTurns> transaction_;  // the turn to write, while Begin's transaction is open
  struct FileWrites;
  static FileWrites& WritesOf(dev_t device, ino_t inode);
  FileWrites* writes_ = nullptr;  // shared with the process's other connections to the file
  std::unique_ptr<FileWrites> ownWrites_;  // for a file not known by device and inode
  sqlite3_stmt* begin_ = nullptr;             // the statements of transactions: Begin's, and the
                                              // writes made together
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  std::atomic<uint32_t> use_{kFree};
  bool registered_ = false;  // in the process's list of connections
  sqlite3_file* mainFile_ = nullptr;  // the database file as SQLite opened it
  struct StandingRow {
    sqlite3_stmt* statement = nullptr;  // stepped onto the row; nullptr when none
    const RowReads* reads = nullptr;    // the pair it is one of
    const TableDef* table = nullptr;
    RowId row = 0;
    uint64_t generation = 0;
  } standing_;
};

}  // namespace brimlode
