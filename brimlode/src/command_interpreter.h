// The contact manager's command set, as the toolkit's programs send it over a conversation:
//
//   [OPEN(table)]                        the cursor handle
//   [EXPR("reccount()")]                 the record count of the table last opened, in decimal
//   [FILTER(handle,"expression")]        "1", or an error text when the expression is refused
//   [MOVE(handle,TOP)] / [MOVE(handle,SKIP)]          "1", or "3" when there is no such record
//   [MOVE(handle,SETORDER,CONTACC|CONTACT2)]          "1"
//   [MOVE(handle,SEEK,"account number")]              "1", or "3" when not found
//   [READ(handle,field)]                 the value ("" when there is no current record)
//   [REPLACE(handle,field,"value")]      "1" when written and committed, otherwise "0"
//   [UNLOCK(handle)] / [CLOSE(handle)]   "1"
//
// Verbs, table names, fields and order tags are read in any letter case. Anything malformed, an
// unknown verb, table, handle, field or order is answered with nothing. A replace value and a seek
// account number run from the first double quote after the preceding comma to the last double
// quote before the closing ")]", so quotes, commas and brackets inside arrive whole.
//
// A cursor takes, at its first-record move, a snapshot of the ordered row ids that pass its filter;
// moves walk that list and reads see the rows' current values. The snapshots of all cursors
// together hold at most a fixed number of rows; a move that would need more is answered with
// nothing. A replace locks its record for the conversation until UNLOCK or CLOSE; a replace from
// another conversation meanwhile is answered "0". A conversation's cursors and locks end with it.
// A command that meets a database error (a damaged page, a lock not given in time) is answered with
// nothing, and the error goes to the error output.
//
// Each conversation reads and writes through a connection of its own to the database's file, opened
// at its first command that needs one, so that one conversation's long filter never holds up
// another's requests. Calls for different conversations may run concurrently; calls for one
// conversation never do, and EndConversation comes after its last call. What the conversations
// share (the conversation table, the record locks, the snapshot bound) is kept under locks held
// only for a few lookups, never across database work.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "contact_database.h"
#include "filter.h"

namespace brimlode {

using ConversationId = uint64_t;

class CommandInterpreter {
 public:
  // The most cursors one conversation may hold open; further opens are answered with nothing.
  static constexpr size_t kMaxCursorsPerConversation = 64;

  // The most row ids that the snapshots of all cursors may hold together (8 bytes each, 16 more
  // for a snapshot that has been sought in).
  static constexpr size_t kMaxSnapshotRows = size_t{1} << 24;

  // `db` names the file every conversation opens; it must be a database in a file, and outlive
  // the interpreter.
  explicit CommandInterpreter(ContactDatabase& db, size_t maxSnapshotRows = kMaxSnapshotRows);
  ~CommandInterpreter();

  // Answers one command into `answer` (given empty; its buffer is reused); false when the
  // command is answered with nothing.
  bool Handle(ConversationId conversation, std::string_view item, std::string& answer);
  std::optional<std::string> Handle(ConversationId conversation, const std::string& item);
  // Lets go of what the conversation's connection keeps open between requests (the row its last
  // read stood on, and with it a read of the database), so that a conversation that waits keeps
  // no checkpoint from starting the log over; its next read finds the row again. For a
  // conversation that has paused; never called while a call for it runs.
  void Idle(ConversationId conversation);
  void EndConversation(ConversationId conversation);

 private:
  struct Cursor;
  struct Conversation;

  bool Open(Conversation& conv, std::string_view args, std::string& answer);
  bool Expr(Conversation& conv, std::string_view args, std::string& answer);
  bool Filter(Cursor& cursor, std::string_view args, std::string& answer);
  bool Move(Conversation& conv, Cursor& cursor, std::string_view args, std::string& answer);
  bool Read(Conversation& conv, Cursor& cursor, std::string_view args, std::string& answer);
  bool Replace(Conversation& conv, Cursor& cursor, std::string_view args, std::string& answer);
  void Unlock(const Cursor& cursor);
  void Close(Conversation& conv, uint64_t handle);

  // The conversation's own connection, opened on first use; nullptr (logged) when it cannot be.
  ContactDatabase* Connection(Conversation& conv);
  Conversation& ConversationOf(ConversationId id);
  // kNone, with no snapshot taken, when it would hold more rows than the bound leaves.
  Outcome TakeSnapshot(ContactDatabase& db, Cursor& cursor);
  void DropSnapshot(Cursor& cursor);
  // Takes up to `want` rows of the snapshot bound (all or nothing when `exactly`); how many.
  size_t TakeRows(size_t want, bool exactly);
  void GiveRows(size_t rows);

  ContactDatabase& db_;
  const size_t maxSnapshotRows_;
  std::atomic<uint64_t> nextHandle_{1};

  // Every request looks its conversation up: readers of the table never wait for each other.
  std::shared_mutex conversationsMutex_;
  std::unordered_map<ConversationId, std::unique_ptr<Conversation>> conversations_;

  std::mutex mutex_;  // guards what follows
  struct LockHolder {
    ConversationId conversation;
    uint64_t handle;
  };
  // Record locks: (table, row) -> the conversation and cursor holding it.
  std::map<std::pair<const TableDef*, RowId>, LockHolder> locks_;
  size_t snapshotRows_ = 0;  // held by all cursors
  // Connections of ended conversations, kept for the next ones: a new connection reads every
  // page it needs afresh (a count or the first walk of a large table takes several times longer).
  std::vector<std::unique_ptr<ContactDatabase>> idle_;
  static constexpr size_t kIdleConnections = 2;
};

}  // namespace brimlode
