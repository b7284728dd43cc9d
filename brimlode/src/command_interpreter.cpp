#include "command_interpreter.h"

#include <algorithm>
#include <charconv>

namespace brimlode {
namespace {

constexpr size_t kMaxItem = 1 << 20;

const std::string kDone = "1";
const std::string kNoRecord = "3";
const std::string kNotWritten = "0";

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

  // The row ids this cursor holds, as counted against the interpreter's bound.
  size_t Held() const { return rows.size() + 2 * positionOfRow.size(); }
};

struct CommandInterpreter::Conversation {
  ConversationId id = 0;
  std::map<uint64_t, Cursor> cursors;
  const TableDef* lastOpened = nullptr;
};

CommandInterpreter::CommandInterpreter(ContactDatabase& db, size_t maxSnapshotRows)
    : db_(db), maxSnapshotRows_(maxSnapshotRows) {}
CommandInterpreter::~CommandInterpreter() = default;

std::optional<std::string> CommandInterpreter::Handle(ConversationId id, const std::string& item) {
  if (item.size() < 5 || item.size() > kMaxItem) return std::nullopt;
  if (item.front() != '[' || item[item.size() - 1] != ']' || item[item.size() - 2] != ')') return std::nullopt;
  size_t paren = item.find('(');
  if (paren == std::string::npos || paren > item.size() - 2) return std::nullopt;
  std::string_view verb(item.data() + 1, paren - 1);
  std::string_view args(item.data() + paren + 1, item.size() - 2 - (paren + 1));

  Conversation& conv = conversations_[id];
  conv.id = id;
  if (EqualsIgnoreCase(verb, "OPEN")) return Open(conv, args);
  if (EqualsIgnoreCase(verb, "EXPR")) return Expr(conv, args);

  std::string_view handleText = args;
  std::string_view rest;
  bool hasRest = SplitFirst(args, handleText, rest);
  Cursor* cursor = FindCursor(conv, handleText);
  if (!cursor) return std::nullopt;

  if (EqualsIgnoreCase(verb, "CLOSE") || EqualsIgnoreCase(verb, "UNLOCK")) {
    if (hasRest) return std::nullopt;
    if (EqualsIgnoreCase(verb, "CLOSE"))
      Close(conv, cursor->handle);
    else
      Unlock(*cursor);
    return kDone;
  }
  if (!hasRest) return std::nullopt;
  if (EqualsIgnoreCase(verb, "FILTER")) return Filter(*cursor, rest);
  if (EqualsIgnoreCase(verb, "MOVE")) return Move(*cursor, rest);
  if (EqualsIgnoreCase(verb, "READ")) return Read(*cursor, rest);
  if (EqualsIgnoreCase(verb, "REPLACE")) return Replace(conv, *cursor, rest);
  return std::nullopt;
}

void CommandInterpreter::EndConversation(ConversationId id) {
  for (auto it = locks_.begin(); it != locks_.end();) {
    it = it->second.conversation == id ? locks_.erase(it) : std::next(it);
  }
  auto conv = conversations_.find(id);
  if (conv == conversations_.end()) return;
  db_.ReleaseRow();
  for (auto& [handle, cursor] : conv->second.cursors) DropSnapshot(cursor);
  conversations_.erase(conv);
}

CommandInterpreter::Cursor* CommandInterpreter::FindCursor(Conversation& conv, std::string_view text) {
  uint64_t handle = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), handle);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return nullptr;
  auto it = conv.cursors.find(handle);
  return it == conv.cursors.end() ? nullptr : &it->second;
}

std::optional<std::string> CommandInterpreter::Open(Conversation& conv, std::string_view args) {
  const TableDef* table = FindTable(args);
  if (!table || conv.cursors.size() >= kMaxCursorsPerConversation) return std::nullopt;
  uint64_t handle = nextHandle_++;
  Cursor& cursor = conv.cursors[handle];
  cursor.handle = handle;
  cursor.table = table;
  conv.lastOpened = table;
  return std::to_string(handle);
}

std::optional<std::string> CommandInterpreter::Expr(Conversation& conv, std::string_view args) {
  std::optional<std::string_view> expr = Unquote(args);
  if (!expr || !EqualsIgnoreCase(*expr, "reccount()") || !conv.lastOpened) return std::nullopt;
  return std::to_string(db_.Count(*conv.lastOpened));
}

std::optional<std::string> CommandInterpreter::Filter(Cursor& cursor, std::string_view args) {
  // The expression normally comes enclosed in double quotes; a bare one is read as it stands.
  std::string_view text = Unquote(args).value_or(args);
  cursor.filter.reset();
  cursor.filterRefused = false;
  if (IsBlank(text)) return kDone;
  std::string error;
  cursor.filter = FilterExpression::Parse(text, *cursor.table, &error);
  if (!cursor.filter) {
    // A walk already under way stops too: no record passes a filter that cannot be used.
    cursor.filterRefused = true;
    const bool walking = cursor.hasSnapshot;
    DropSnapshot(cursor);
    cursor.hasSnapshot = walking;
    return "Invalid filter expression: " + error;
  }
  return kDone;
}

void CommandInterpreter::DropSnapshot(Cursor& cursor) {
  snapshotRows_ -= cursor.Held();
  cursor.rows = {};
  cursor.positionOfRow = {};
  cursor.position = 0;
  cursor.hasSnapshot = false;
}

// False, with no snapshot taken, when it would hold more rows than the bound leaves.
bool CommandInterpreter::TakeSnapshot(Cursor& cursor) {
  DropSnapshot(cursor);
  db_.ReleaseRow();  // a new snapshot sees every write committed so far, from any connection
  if (!cursor.filterRefused) {
    const size_t most = maxSnapshotRows_ - snapshotRows_;
    bool within;
    if (cursor.filter) {
      const FilterExpression& filter = *cursor.filter;
      within = db_.Snapshot(
          *cursor.table, cursor.byAccount, filter.Fields(),
          [&filter](const std::vector<std::string>& values) { return filter.Matches(values); }, most, cursor.rows);
    } else {
      within = db_.Snapshot(*cursor.table, cursor.byAccount, {}, nullptr, most, cursor.rows);
    }
    if (!within) return false;
  }
  snapshotRows_ += cursor.Held();
  cursor.hasSnapshot = true;
  return true;
}

std::optional<std::string> CommandInterpreter::Move(Cursor& cursor, std::string_view args) {
  std::string_view op = args;
  std::string_view rest;
  bool hasRest = SplitFirst(args, op, rest);

  if (EqualsIgnoreCase(op, "TOP") && !hasRest) {
    if (!TakeSnapshot(cursor)) return std::nullopt;
    return cursor.rows.empty() ? kNoRecord : kDone;
  }
  if (EqualsIgnoreCase(op, "SKIP") && !hasRest) {
    // A cursor that was never moved stands on its first record.
    if (!cursor.hasSnapshot && !TakeSnapshot(cursor)) return std::nullopt;
    if (cursor.position < cursor.rows.size()) ++cursor.position;
    return cursor.position < cursor.rows.size() ? kDone : kNoRecord;
  }
  if (EqualsIgnoreCase(op, "SETORDER") && hasRest) {
    if (cursor.table->accountOrder.empty() || !EqualsIgnoreCase(rest, cursor.table->accountOrder))
      return std::nullopt;
    cursor.byAccount = true;
    DropSnapshot(cursor);  // the next move walks in the new order
    return kDone;
  }
  if (EqualsIgnoreCase(op, "SEEK") && hasRest) {
    std::optional<std::string_view> account = Unquote(rest);
    if (!account || !cursor.byAccount) return std::nullopt;
    if (!cursor.hasSnapshot && !TakeSnapshot(cursor)) return std::nullopt;
    // A failed seek leaves no current record, so a following replace can never hit another contact.
    cursor.position = cursor.rows.size();
    std::optional<RowId> row = db_.FindAccount(*cursor.table, *account);
    if (!row) return kNoRecord;
    auto& index = cursor.positionOfRow;
    if (index.empty() && snapshotRows_ + 2 * cursor.rows.size() <= maxSnapshotRows_) {
      index.reserve(cursor.rows.size());
      for (size_t i = 0; i < cursor.rows.size(); ++i) index.emplace_back(cursor.rows[i], i);
      std::sort(index.begin(), index.end());
      snapshotRows_ += 2 * index.size();
    }
    if (!index.empty()) {
      auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(*row, size_t{0}));
      if (it == index.end() || it->first != *row) return kNoRecord;  // filtered out
      cursor.position = it->second;
    } else {
      // No room for an index: look through the snapshot itself.
      auto it = std::find(cursor.rows.begin(), cursor.rows.end(), *row);
      if (it == cursor.rows.end()) return kNoRecord;
      cursor.position = static_cast<size_t>(it - cursor.rows.begin());
    }
    return kDone;
  }
  return std::nullopt;
}

std::optional<std::string> CommandInterpreter::Read(Cursor& cursor, std::string_view args) {
  int field = FindField(*cursor.table, args);
  if (field < 0) return std::nullopt;
  std::string value;
  if (cursor.hasSnapshot && cursor.position < cursor.rows.size() &&
      !db_.ReadField(*cursor.table, cursor.rows[cursor.position], field, value))
    value.clear();  // the row has gone since the snapshot
  return value;
}

std::optional<std::string> CommandInterpreter::Replace(Conversation& conv, Cursor& cursor, std::string_view args) {
  std::string_view fieldName;
  std::string_view quoted;
  if (!SplitFirst(args, fieldName, quoted)) return std::nullopt;
  int field = FindField(*cursor.table, fieldName);
  std::optional<std::string_view> value = Unquote(quoted);
  if (field < 0 || !value) return std::nullopt;

  if (value->size() > static_cast<size_t>(cursor.table->fields[static_cast<size_t>(field)].length)) return kNotWritten;
  if (!cursor.hasSnapshot || cursor.position >= cursor.rows.size()) return kNotWritten;
  RowId row = cursor.rows[cursor.position];
  auto key = std::make_pair(cursor.table, row);
  auto lock = locks_.find(key);
  if (lock != locks_.end() && lock->second.conversation != conv.id) return kNotWritten;
  if (!db_.Update(*cursor.table, row, field, *value)) return kNotWritten;
  locks_[key] = LockHolder{conv.id, cursor.handle};
  return kDone;
}

void CommandInterpreter::Unlock(const Cursor& cursor) {
  for (auto it = locks_.begin(); it != locks_.end();) {
    it = it->second.handle == cursor.handle ? locks_.erase(it) : std::next(it);
  }
}

void CommandInterpreter::Close(Conversation& conv, uint64_t handle) {
  auto it = conv.cursors.find(handle);
  if (it == conv.cursors.end()) return;
  Unlock(it->second);
  DropSnapshot(it->second);
  db_.ReleaseRow();
  conv.cursors.erase(it);
}

}  // namespace brimlode
