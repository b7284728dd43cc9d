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
// nothing. A replace locks its record for the
// conversation until UNLOCK or CLOSE; a replace from another conversation meanwhile is answered "0".
// A conversation's cursors and locks end with it. Calls must not run concurrently.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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

  explicit CommandInterpreter(ContactDatabase& db, size_t maxSnapshotRows = kMaxSnapshotRows);
  ~CommandInterpreter();

  std::optional<std::string> Handle(ConversationId conversation, const std::string& item);
  void EndConversation(ConversationId conversation);

 private:
  struct Cursor;
  struct Conversation;

  std::optional<std::string> Open(Conversation& conv, std::string_view args);
  std::optional<std::string> Expr(Conversation& conv, std::string_view args);
  std::optional<std::string> Filter(Cursor& cursor, std::string_view args);
  std::optional<std::string> Move(Cursor& cursor, std::string_view args);
  std::optional<std::string> Read(Cursor& cursor, std::string_view args);
  std::optional<std::string> Replace(Conversation& conv, Cursor& cursor, std::string_view args);
  void Unlock(const Cursor& cursor);
  void Close(Conversation& conv, uint64_t handle);

  bool TakeSnapshot(Cursor& cursor);
  void DropSnapshot(Cursor& cursor);
  Cursor* FindCursor(Conversation& conv, std::string_view handle);

  ContactDatabase& db_;
  std::unordered_map<ConversationId, Conversation> conversations_;
  struct LockHolder {
    ConversationId conversation;
    uint64_t handle;
  };
  // Record locks: (table, row) -> the conversation and cursor holding it.
  std::map<std::pair<const TableDef*, RowId>, LockHolder> locks_;
  uint64_t nextHandle_ = 1;
  size_t maxSnapshotRows_;
  size_t snapshotRows_ = 0;  // held by all cursors
};

}  // namespace brimlode
