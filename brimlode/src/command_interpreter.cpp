#include "command_interpreter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace brimlode {
namespace {

constexpr size_t kMaxItem = 1 << 20;

// Rows of the snapshot bound that a growing snapshot takes at a time.
constexpr size_t kSnapshotChunk = size_t{1} << 16;

// The most spellings of field names a cursor remembers.
constexpr size_t kMaxFieldSpellings = 64;

constexpr std::string_view kDone = "1";
constexpr std::string_view kNoRecord = "3";
constexpr std::string_view kNotWritten = "0";

// Splits "head,rest" at the first comma; false when there is none.
bool SplitFirst(std::string_view text, std::string_view& head, std::string_view& rest) {
  size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  head = text.substr(0, comma);
  rest = text.substr(comma + 1);
  return true;
}

// The text between a leading and a trailing double quote: the quoted argument runs from the first
// quote to the last, so everything inside is taken as it stands.
std::optional<std::string_view> Unquote(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  return text.substr(1, text.size() - 2);
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Puts a fixed answer in place (assigned through append: GCC 12 warns wrongly about an overlap in
// the inlined assignment).
void Say(std::string& answer, std::string_view text) {
  answer.clear();
  answer.append(text);
}

template <typename Number>
void AssignNumber(std::string& answer, Number n) {
  char text[24];
  auto [end, ec] = std::to_chars(text, text + sizeof text, n);
  answer.assign(text, end);
}

}  // namespace

struct CommandInterpreter::Cursor {
  uint64_t handle = 0;
  const TableDef* table = nullptr;
  bool byAccount = false;
  std::unique_ptr<FilterExpression> filter;
  bool filterRefused = false;  // the last filter did not parse: no record passes

  bool hasSnapshot = false;
  std::vector<RowId> rows;
  size_t position = 0;  // == rows.size(): no current record
  // (row id, position) sorted by row id, built at the first seek of a snapshot.
  std::vector<std::pair<RowId, size_t>> positionOfRow;
  size_t heldRows = 0;  // taken from the interpreter's snapshot bound

  // The field names as this cursor's reads and replaces spell them. A walk reads the same
  // fields in the same turn for every record, so the next name is looked for first where the
  // last one was found.
  struct Spelling {
    std::string name;
    int field;
  };
  std::vector<Spelling> spellings;
  size_t nextSpelling = 0;

  // The index of the named field, or -1.
  int FieldOf(std::string_view name) {
    const size_t n = spellings.size();
    for (size_t k = 0; k < n; ++k) {
      size_t i = nextSpelling + k;
      if (i >= n) i -= n;
      if (spellings[i].name == name) {
        nextSpelling = i + 1;
        return spellings[i].field;
      }
    }
    const int field = FindField(*table, name);
    if (field >= 0 && n < kMaxFieldSpellings) {
      spellings.push_back({std::string(name), field});
      nextSpelling = n + 1;
    }
    return field;
  }
};

struct CommandInterpreter::Conversation {
  ConversationId id = 0;
  std::map<uint64_t, Cursor> cursors;
  const TableDef* lastOpened = nullptr;
  std::unique_ptr<ContactDatabase> db;  // this conversation's own connection, once needed
};

CommandInterpreter::CommandInterpreter(ContactDatabase& db, size_t maxSnapshotRows)
    : db_(db), maxSnapshotRows_(maxSnapshotRows) {}
CommandInterpreter::~CommandInterpreter() = default;

std::optional<std::string> CommandInterpreter::Handle(ConversationId id, const std::string& item) {
  std::string answer;
  if (!Handle(id, std::string_view(item), answer)) return std::nullopt;
  return answer;
}

bool CommandInterpreter::Handle(ConversationId id, std::string_view item, std::string& answer) {
  answer.clear();
  if (item.size() < 5 || item.size() > kMaxItem) return false;
  if (item.front() != '[' || item[item.size() - 1] != ']' || item[item.size() - 2] != ')') return false;
  size_t paren = item.find('(');
  if (paren == std::string_view::npos || paren > item.size() - 2) return false;
  std::string_view verb = item.substr(1, paren - 1);
  std::string_view args = item.substr(paren + 1, item.size() - 2 - (paren + 1));

  Conversation& conv = ConversationOf(id);
  if (EqualsIgnoreCase(verb, "OPEN")) return Open(conv, args, answer);
  if (EqualsIgnoreCase(verb, "EXPR")) return Expr(conv, args, answer);

  std::string_view handleText = args;
  std::string_view rest;
  bool hasRest = SplitFirst(args, handleText, rest);
  uint64_t handle = 0;
  auto [end, ec] = std::from_chars(handleText.data(), handleText.data() + handleText.size(), handle);
  if (ec != std::errc() || end != handleText.data() + handleText.size() || handleText.empty()) return false;
  auto found = conv.cursors.find(handle);
  if (found == conv.cursors.end()) return false;
  Cursor& cursor = found->second;

  if (EqualsIgnoreCase(verb, "CLOSE") || EqualsIgnoreCase(verb, "UNLOCK")) {
    if (hasRest) return false;
    if (EqualsIgnoreCase(verb, "CLOSE"))
      Close(conv, handle);
    else
      Unlock(cursor);
    Say(answer, kDone);
    return true;
  }
  if (!hasRest) return false;
  if (EqualsIgnoreCase(verb, "READ")) return Read(conv, cursor, rest, answer);
  if (EqualsIgnoreCase(verb, "MOVE")) return Move(conv, cursor, rest, answer);
  if (EqualsIgnoreCase(verb, "FILTER")) return Filter(cursor, rest, answer);
  if (EqualsIgnoreCase(verb, "REPLACE")) return Replace(conv, cursor, rest, answer);
  return false;
}

CommandInterpreter::Conversation& CommandInterpreter::ConversationOf(ConversationId id) {
  {
    std::shared_lock lock(conversationsMutex_);
    auto it = conversations_.find(id);
    if (it != conversations_.end()) return *it->second;
  }
  std::unique_lock lock(conversationsMutex_);
  std::unique_ptr<Conversation>& conv = conversations_[id];
  if (!conv) {
    conv = std::make_unique<Conversation>();
    conv->id = id;
  }
  return *conv;
}

void CommandInterpreter::Idle(ConversationId id) {
  Conversation* conv = nullptr;
  {
    std::shared_lock lock(conversationsMutex_);
    auto it = conversations_.find(id);
    if (it != conversations_.end()) conv = it->second.get();
  }
  if (conv && conv->db) conv->db->ReleaseRow();
}

void CommandInterpreter::EndConversation(ConversationId id) {
  std::unique_ptr<Conversation> ended;
  {
    std::unique_lock lock(conversationsMutex_);
    auto conv = conversations_.find(id);
    if (conv != conversations_.end()) {
      ended = std::move(conv->second);
      conversations_.erase(conv);
    }
  }
  {
    std::lock_guard lock(mutex_);
    for (auto it = locks_.begin(); it != locks_.end();) {
      it = it->second.conversation == id ? locks_.erase(it) : std::next(it);
    }
    if (ended)
      for (const auto& [handle, cursor] : ended->cursors) snapshotRows_ -= cursor.heldRows;
  }
  if (!ended || !ended->db) return;
  ended->cursors.clear();
  if (!ended->db->Settle()) return;
  std::lock_guard lock(mutex_);
  if (idle_.size() < kIdleConnections) idle_.push_back(std::move(ended->db));
  // The rest goes here, outside the lock.
}

ContactDatabase* CommandInterpreter::Connection(Conversation& conv) {
  if (!conv.db) {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        conv.db = std::move(idle_.back());
        idle_.pop_back();
      }
    }
    // A database file put in the old one's place is what a new connection would open.
    if (conv.db && !conv.db->StillNamed()) conv.db.reset();
  }
  if (!conv.db) {
    std::string error;
    conv.db = db_.Connect(&error);
    if (!conv.db) std::fprintf(stderr, "brimapp: %s\n", error.c_str());
  }
  return conv.db.get();
}

size_t CommandInterpreter::TakeRows(size_t want, bool exactly) {
  std::lock_guard lock(mutex_);
  const size_t left = maxSnapshotRows_ - snapshotRows_;
  const size_t granted = want <= left ? want : (exactly ? 0 : left);
  snapshotRows_ += granted;
  return granted;
}

void CommandInterpreter::GiveRows(size_t rows) {
  if (rows == 0) return;
  std::lock_guard lock(mutex_);
  snapshotRows_ -= rows;
}

bool CommandInterpreter::Open(Conversation& conv, std::string_view args, std::string& answer) {
  const TableDef* table = FindTable(args);
  if (!table || conv.cursors.size() >= kMaxCursorsPerConversation) return false;
  const uint64_t handle = nextHandle_.fetch_add(1, std::memory_order_relaxed);
  Cursor& cursor = conv.cursors[handle];
  cursor.handle = handle;
  cursor.table = table;
  conv.lastOpened = table;
  AssignNumber(answer, handle);
  return true;
}

bool CommandInterpreter::Expr(Conversation& conv, std::string_view args, std::string& answer) {
  std::optional<std::string_view> expr = Unquote(args);
  if (!expr || !EqualsIgnoreCase(*expr, "reccount()") || !conv.lastOpened) return false;
  ContactDatabase* db = Connection(conv);
  const int64_t count = db ? db->Count(*conv.lastOpened) : -1;
  if (count < 0) return false;
  AssignNumber(answer, count);
  return true;
}

bool CommandInterpreter::Filter(Cursor& cursor, std::string_view args, std::string& answer) {
  // The expression normally comes enclosed in double quotes; a bare one is read as it stands.
  std::string_view text = Unquote(args).value_or(args);
  cursor.filter.reset();
  cursor.filterRefused = false;
  Say(answer, kDone);
  if (IsBlank(text)) return true;
  std::string error;
  cursor.filter = FilterExpression::Parse(text, *cursor.table, &error);
  if (!cursor.filter) {
    // A walk already under way stops too: no record passes a filter that cannot be used.
    cursor.filterRefused = true;
    const bool walking = cursor.hasSnapshot;
    DropSnapshot(cursor);
    cursor.hasSnapshot = walking;
    Say(answer, "Invalid filter expression: ");
    answer += error;
  }
  return true;
}

void CommandInterpreter::DropSnapshot(Cursor& cursor) {
  GiveRows(cursor.heldRows);
  cursor.heldRows = 0;
  cursor.rows = {};
  cursor.positionOfRow = {};
  cursor.position = 0;
  cursor.hasSnapshot = false;
}

Outcome CommandInterpreter::TakeSnapshot(ContactDatabase& db, Cursor& cursor) {
  DropSnapshot(cursor);
  if (!cursor.filterRefused) {
    // The snapshot takes its rows from the bound as it grows, so that snapshots taken at the same
    // time by other conversations can never hold more together than the bound.
    cursor.heldRows = TakeRows(kSnapshotChunk, false);
    const ContactDatabase::MoreRoom more = [this, &cursor] {
      const size_t granted = TakeRows(kSnapshotChunk, false);
      cursor.heldRows += granted;
      return granted;
    };
    Outcome outcome;
    if (cursor.filter) {
      const FilterExpression& filter = *cursor.filter;
      outcome = db.Snapshot(
          *cursor.table, cursor.byAccount, filter.Fields(),
          [&filter](const std::vector<std::string>& values) { return filter.Matches(values); }, cursor.heldRows,
          more, cursor.rows);
    } else {
      outcome = db.Snapshot(*cursor.table, cursor.byAccount, {}, nullptr, cursor.heldRows, more, cursor.rows);
    }
    GiveRows(cursor.heldRows - cursor.rows.size());
    cursor.heldRows = cursor.rows.size();
    if (outcome != Outcome::kDone) return outcome;
  }
  cursor.hasSnapshot = true;
  return Outcome::kDone;
}

bool CommandInterpreter::Move(Conversation& conv, Cursor& cursor, std::string_view args, std::string& answer) {
  std::string_view op = args;
  std::string_view rest;
  bool hasRest = SplitFirst(args, op, rest);

  if (EqualsIgnoreCase(op, "SETORDER") && hasRest) {
    if (cursor.table->accountOrder.empty() || !EqualsIgnoreCase(rest, cursor.table->accountOrder)) return false;
    cursor.byAccount = true;
    DropSnapshot(cursor);  // the next move walks in the new order
    Say(answer, kDone);
    return true;
  }
  const bool top = EqualsIgnoreCase(op, "TOP") && !hasRest;
  const bool skip = EqualsIgnoreCase(op, "SKIP") && !hasRest;
  const bool seek = EqualsIgnoreCase(op, "SEEK") && hasRest;
  if (!top && !skip && !seek) return false;
  std::optional<std::string_view> account;
  if (seek && (!(account = Unquote(rest)) || !cursor.byAccount)) return false;
  ContactDatabase* db = Connection(conv);
  if (!db) return false;
  // A cursor that was never moved stands on its first record.
  if ((top || !cursor.hasSnapshot) && TakeSnapshot(*db, cursor) != Outcome::kDone) return false;

  if (top) {
    Say(answer, cursor.rows.empty() ? kNoRecord : kDone);
    return true;
  }
  if (skip) {
    if (cursor.position < cursor.rows.size()) ++cursor.position;
    Say(answer, cursor.position < cursor.rows.size() ? kDone : kNoRecord);
    return true;
  }
  // A failed seek leaves no current record, so a following replace can never hit another contact.
  cursor.position = cursor.rows.size();
  RowId row = 0;
  const Outcome found = db->FindAccount(*cursor.table, *account, row);
  if (found == Outcome::kFailed) return false;
  Say(answer, kNoRecord);
  if (found == Outcome::kNone) return true;
  auto& index = cursor.positionOfRow;
  const size_t indexRows = 2 * cursor.rows.size();
  if (index.empty() && TakeRows(indexRows, true) == indexRows) {
    cursor.heldRows += indexRows;
    index.reserve(cursor.rows.size());
    for (size_t i = 0; i < cursor.rows.size(); ++i) index.emplace_back(cursor.rows[i], i);
    std::sort(index.begin(), index.end());
  }
  size_t position;
  if (!index.empty()) {
    auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(row, size_t{0}));
    if (it == index.end() || it->first != row) return true;  // filtered out
    position = it->second;
  } else {
    // No room for an index: look through the snapshot itself.
    auto it = std::find(cursor.rows.begin(), cursor.rows.end(), row);
    if (it == cursor.rows.end()) return true;
    position = static_cast<size_t>(it - cursor.rows.begin());
  }
  // The account number's index named the row: the table must hold it, under that account number,
  // or the next replace would write to a contact that is not there, or to another one.
  std::string stored;
  const Outcome there = db->ReadField(*cursor.table, row, FindField(*cursor.table, "ACCOUNTNO"), stored);
  if (there == Outcome::kFailed) return false;
  if (there == Outcome::kNone || stored != *account) {
    db->Damaged("searching", *cursor.table,
                "the index names row " + std::to_string(row) + " for account " + std::string(*account) + ", which " +
                    (there == Outcome::kNone ? "is missing" : "holds " + stored));
    return false;
  }
  cursor.position = position;
  Say(answer, kDone);
  return true;
}

bool CommandInterpreter::Read(Conversation& conv, Cursor& cursor, std::string_view args, std::string& answer) {
  const int field = cursor.FieldOf(args);
  if (field < 0) return false;
  if (!cursor.hasSnapshot || cursor.position >= cursor.rows.size()) return true;  // no current record: ""
  ContactDatabase* db = Connection(conv);
  if (!db) return false;
  const RowId row = cursor.rows[cursor.position];
  switch (db->ReadField(*cursor.table, row, field, answer)) {
    case Outcome::kDone:
      return true;
    case Outcome::kNone:
      // Nothing here deletes a row: one the snapshot holds but the table lacks was lost to damage
      // (an index entry left without its row), and a walk must not go on over it as a blank record.
      db->Damaged("reading", *cursor.table, "row " + std::to_string(row) + " of the walk is missing");
      break;
    case Outcome::kFailed:
      break;
  }
  answer.clear();
  return false;
}

bool CommandInterpreter::Replace(Conversation& conv, Cursor& cursor, std::string_view args, std::string& answer) {
  std::string_view fieldName;
  std::string_view quoted;
  if (!SplitFirst(args, fieldName, quoted)) return false;
  const int field = cursor.FieldOf(fieldName);
  std::optional<std::string_view> value = Unquote(quoted);
  if (field < 0 || !value) return false;

  Say(answer, kNotWritten);
  if (value->size() > static_cast<size_t>(cursor.table->fields[static_cast<size_t>(field)].length)) return true;
  if (!cursor.hasSnapshot || cursor.position >= cursor.rows.size()) return true;
  ContactDatabase* db = Connection(conv);
  if (!db) return false;
  const RowId row = cursor.rows[cursor.position];
  const auto key = std::make_pair(cursor.table, row);
  // The lock is taken before the write, so a replace of the same record by another conversation
  // meanwhile is answered "0" as it would be after the write.
  bool claimed;
  {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = locks_.try_emplace(key, LockHolder{conv.id, cursor.handle});
    if (!inserted && it->second.conversation != conv.id) return true;
    claimed = inserted;
  }
  const Outcome written = db->Update(*cursor.table, row, field, *value);
  {
    std::lock_guard lock(mutex_);
    if (written == Outcome::kDone)
      locks_[key] = LockHolder{conv.id, cursor.handle};  // this cursor's UNLOCK lets it go
    else if (claimed)
      locks_.erase(key);
  }
  if (written == Outcome::kFailed) return false;
  if (written == Outcome::kNone) {
    // As for a read: the row under the cursor is missing, which only damage does.
    db->Damaged("writing to", *cursor.table, "row " + std::to_string(row) + " of the walk is missing");
    return false;
  }
  Say(answer, kDone);
  return true;
}

void CommandInterpreter::Unlock(const Cursor& cursor) {
  std::lock_guard lock(mutex_);
  for (auto it = locks_.begin(); it != locks_.end();) {
    it = it->second.handle == cursor.handle ? locks_.erase(it) : std::next(it);
  }
}

void CommandInterpreter::Close(Conversation& conv, uint64_t handle) {
  auto it = conv.cursors.find(handle);
  if (it == conv.cursors.end()) return;
  Unlock(it->second);
  DropSnapshot(it->second);
  if (conv.db) conv.db->ReleaseRow();
  conv.cursors.erase(it);
}

}  // namespace brimlode
