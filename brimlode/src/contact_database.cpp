#include "contact_database.h"

#include <sqlite3.h>

#include <cstdint>

namespace brimlode {
namespace {

// Reads a text column as the bytes stored, whatever they are.
std::string ColumnText(sqlite3_stmt* st, int col) {
  const unsigned char* p = sqlite3_column_text(st, col);
  int n = sqlite3_column_bytes(st, col);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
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

size_t TableIndex(const TableDef& table) {
  auto all = AllTables();
  return static_cast<size_t>(&table - all.data());
}

}  // namespace

ContactDatabase::ContactDatabase(sqlite3* db) : db_(db), statements_(AllTables().size()) {}

ContactDatabase::~ContactDatabase() {
  ReleaseRow();
  for (sqlite3_stmt* st : owned_) sqlite3_finalize(st);
  sqlite3_close(db_);
}

std::unique_ptr<ContactDatabase> ContactDatabase::Open(const std::string& path, std::string* error) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    *error = "Cannot open the contact database " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory");
    sqlite3_close(raw);
    return nullptr;
  }
  std::unique_ptr<ContactDatabase> db(new ContactDatabase(raw));
  sqlite3_busy_timeout(raw, 5000);
  sqlite3_extended_result_codes(raw, 1);
  if (sqlite3_db_readonly(raw, "main") == 1) {
    *error = "The contact database " + path + " is read-only; the server needs to write to it.";
    return nullptr;
  }
  std::string why;
  // The first read of the schema tells a file that is no database at all.
  if (!db->Exec("SELECT count(*) FROM sqlite_master", &why)) {
    *error = "The file " + path + " is not a contact database (" + why + ").";
    return nullptr;
  }
  if (!db->Exec("PRAGMA journal_mode=WAL", &why) || !db->Exec("PRAGMA synchronous=NORMAL", &why)) {
    *error = "Cannot prepare the contact database " + path + " for writing: " + why;
    return nullptr;
  }
  // Walks read rows one at a time all over the file: map it rather than read each page with
  // a system call (a walk of 100,000 contacts takes half the time).
  db->Exec("PRAGMA mmap_size=1073741824", nullptr);
  if (db->IsEmpty()) {
    std::string sql = "BEGIN;\n" + SchemaSql() + "COMMIT;";
    if (!db->Exec(sql.c_str(), &why)) {
      *error = "Cannot create the contact database " + path + ": " + why;
      return nullptr;
    }
  } else if (!db->CheckSchema(&why)) {
    *error = "The file " + path + " is not a contact database: " + why;
    return nullptr;
  }
  return db;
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

ContactDatabase::TableStatements& ContactDatabase::StatementsOf(const TableDef& table) {
  TableStatements& s = statements_[TableIndex(table)];
  if (!s.count) {
    std::string name(table.name);
    std::string columns;
    std::string marks;
    for (size_t i = 0; i < table.fields.size(); ++i) {
      columns += (i ? "," : "") + std::string(table.fields[i].name);
      marks += i ? ",?" : "?";
    }
    s.count = Prepare("SELECT count(*) FROM " + name);
    s.readRow = Prepare("SELECT " + columns + " FROM " + name + " WHERE rowid=?");
    s.readRowNext = Prepare("SELECT " + columns + " FROM " + name + " WHERE rowid=?");
    s.findAccount = Prepare("SELECT rowid FROM " + name + " WHERE ACCOUNTNO=? ORDER BY rowid LIMIT 1");
    s.insert = Prepare("INSERT INTO " + name + " (" + columns + ") VALUES (" + marks + ")");
    s.update.assign(table.fields.size(), nullptr);
  }
  return s;
}

int64_t ContactDatabase::Count(const TableDef& table) {
  sqlite3_stmt* st = StatementsOf(table).count;
  ResetOnExit reset{st};
  return sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
}

std::vector<RowId> ContactDatabase::Snapshot(const TableDef& table, bool byAccount, const std::vector<int>& fields,
                                             const RowTest& keep) {
  std::vector<RowId> rows;
  Snapshot(table, byAccount, fields, keep, SIZE_MAX, rows);
  return rows;
}

bool ContactDatabase::Snapshot(const TableDef& table, bool byAccount, const std::vector<int>& fields,
                               const RowTest& keep, size_t most, std::vector<RowId>& rows) {
  rows.clear();
  std::string sql = "SELECT rowid";
  for (int f : fields) sql += "," + std::string(table.fields[static_cast<size_t>(f)].name);
  sql += " FROM " + std::string(table.name);
  sql += byAccount ? " ORDER BY ACCOUNTNO, rowid" : " ORDER BY rowid";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return true;
  std::vector<std::string> values(fields.size());
  bool within = true;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (size_t i = 0; i < fields.size(); ++i) values[i] = ColumnText(st, static_cast<int>(i) + 1);
    if (keep && !keep(values)) continue;
    if (rows.size() == most) {
      within = false;
      rows.clear();
      rows.shrink_to_fit();
      break;
    }
    rows.push_back(sqlite3_column_int64(st, 0));
  }
  sqlite3_finalize(st);
  return within;
}

bool ContactDatabase::ReadField(const TableDef& table, RowId row, int field, std::string& value) {
  if (standing_.statement == nullptr || standing_.table != &table || standing_.row != row ||
      standing_.generation != writeGeneration_) {
    // Step onto the new row before letting go of the old one: the read stays open between the
    // rows of a walk instead of being begun and ended, with its file locks, for each row.
    TableStatements& statements = StatementsOf(table);
    sqlite3_stmt* st = statements.readRow == standing_.statement ? statements.readRowNext : statements.readRow;
    sqlite3_bind_int64(st, 1, row);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    if (!found) {
      sqlite3_reset(st);
      return false;
    }
    ReleaseRow();
    standing_ = {st, &table, row, writeGeneration_};
  }
  const unsigned char* p = sqlite3_column_text(standing_.statement, field);
  const int n = sqlite3_column_bytes(standing_.statement, field);
  value.assign(p ? reinterpret_cast<const char*>(p) : "", p ? static_cast<size_t>(n) : 0);
  return true;
}

void ContactDatabase::ReleaseRow() {
  if (standing_.statement == nullptr) return;
  sqlite3_reset(standing_.statement);
  standing_.statement = nullptr;
}

bool ContactDatabase::ReadRow(const TableDef& table, RowId row, std::vector<std::string>& values) {
  ReleaseRow();
  sqlite3_stmt* st = StatementsOf(table).readRow;
  ResetOnExit reset{st};
  sqlite3_bind_int64(st, 1, row);
  if (sqlite3_step(st) != SQLITE_ROW) return false;
  values.resize(table.fields.size());
  for (size_t i = 0; i < values.size(); ++i) values[i] = ColumnText(st, static_cast<int>(i));
  return true;
}

std::optional<RowId> ContactDatabase::FindAccount(const TableDef& table, std::string_view account) {
  sqlite3_stmt* st = StatementsOf(table).findAccount;
  ResetOnExit reset{st};
  BindText(st, 1, account);
  if (sqlite3_step(st) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(st, 0);
}

bool ContactDatabase::Update(const TableDef& table, RowId row, int field, std::string_view value) {
  TableStatements& s = StatementsOf(table);
  sqlite3_stmt*& st = s.update[static_cast<size_t>(field)];
  if (!st)
    st = Prepare("UPDATE " + std::string(table.name) + " SET " +
                 std::string(table.fields[static_cast<size_t>(field)].name) + "=? WHERE rowid=?");
  if (!st) return false;
  ReleaseRow();
  ResetOnExit reset{st};
  BindText(st, 1, value);
  sqlite3_bind_int64(st, 2, row);
  ++writeGeneration_;
  // Outside an explicit transaction the statement commits on its own before it returns.
  return sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

RowId ContactDatabase::Insert(const TableDef& table, const std::vector<std::pair<int, std::string>>& values) {
  sqlite3_stmt* st = StatementsOf(table).insert;
  ReleaseRow();
  ResetOnExit reset{st};
  for (size_t i = 0; i < table.fields.size(); ++i) sqlite3_bind_text(st, static_cast<int>(i) + 1, "", 0, SQLITE_STATIC);
  for (const auto& [field, text] : values) BindText(st, field + 1, text);
  ++writeGeneration_;
  if (sqlite3_step(st) != SQLITE_DONE) return 0;
  return sqlite3_last_insert_rowid(db_);
}

bool ContactDatabase::Begin() {
  ReleaseRow();
  return Exec("BEGIN", nullptr);
}
bool ContactDatabase::Commit() {
  ReleaseRow();
  return Exec("COMMIT", nullptr);
}
void ContactDatabase::Rollback() {
  ReleaseRow();
  Exec("ROLLBACK", nullptr);
}

}  // namespace brimlode
