// The contact database: one SQLite file holding the tables of schema.h. Every statement is
// prepared from the names in schema.h, and every value from outside is bound, never spliced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schema.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brimlode {

using RowId = int64_t;

class ContactDatabase {
 public:
  // Opens the file, creating it with the schema when it is new or holds no tables. Returns
  // nullptr with a message in *error when the file is no SQLite database, is a database of
  // something else, lacks a field, or cannot be written.
  static std::unique_ptr<ContactDatabase> Open(const std::string& path, std::string* error);
  ~ContactDatabase();
  ContactDatabase(const ContactDatabase&) = delete;
  ContactDatabase& operator=(const ContactDatabase&) = delete;

  int64_t Count(const TableDef& table);
  bool IsEmpty();

  // The row ids of the table in record order, or ordered by ACCOUNTNO when byAccount, that
  // pass `keep`, which sees the values of `fields` (indexes into table.fields) of each row.
  using RowTest = std::function<bool(const std::vector<std::string>& values)>;
  std::vector<RowId> Snapshot(const TableDef& table, bool byAccount, const std::vector<int>& fields,
                              const RowTest& keep);
  // The same into `rows`, but false (and `rows` emptied) as soon as more than `most` rows pass.
  bool Snapshot(const TableDef& table, bool byAccount, const std::vector<int>& fields, const RowTest& keep,
                size_t most, std::vector<RowId>& rows);

  // One field of one row, read from the row where the last read stood when it is the same row
  // and nothing has been written since, so a walk reading several fields finds its row once and
  // decodes only the fields asked for. False when the row no longer exists.
  bool ReadField(const TableDef& table, RowId row, int field, std::string& value);
  // Lets go of the row where the last ReadField stood. A row stood on keeps the connection's
  // read open: its writes would wait for the read to end, and other connections' writes stay
  // unseen. So every write lets go first, and so does a reader that takes a new snapshot.
  void ReleaseRow();

  // All fields of one row, in schema order; false when the row no longer exists.
  bool ReadRow(const TableDef& table, RowId row, std::vector<std::string>& values);

  // The first row (in record order) whose ACCOUNTNO equals the account number exactly.
  std::optional<RowId> FindAccount(const TableDef& table, std::string_view account);

  // Writes one field of one row and commits. False when nothing was written.
  bool Update(const TableDef& table, RowId row, int field, std::string_view value);

  // Appends a row: values by field index, the rest empty. For filling and for tests.
  RowId Insert(const TableDef& table, const std::vector<std::pair<int, std::string>>& values);

  // Groups many inserts into one transaction.
  bool Begin();
  bool Commit();
  void Rollback();

  // Raises every write's counter; readers use it to drop cached rows.
  uint64_t WriteGeneration() const { return writeGeneration_; }

 private:
  explicit ContactDatabase(sqlite3* db);
  sqlite3_stmt* Prepare(const std::string& sql);
  bool Exec(const char* sql, std::string* error);
  bool CheckSchema(std::string* error);

  struct TableStatements {
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* readRow = nullptr;
    sqlite3_stmt* readRowNext = nullptr;  // the other of the two ReadField alternates between
    sqlite3_stmt* findAccount = nullptr;
    sqlite3_stmt* insert = nullptr;
    std::vector<sqlite3_stmt*> update;  // by field index
  };
  TableStatements& StatementsOf(const TableDef& table);

  sqlite3* db_;
  std::vector<TableStatements> statements_;
  std::vector<sqlite3_stmt*> owned_;
  uint64_t writeGeneration_ = 0;
  struct StandingRow {
    sqlite3_stmt* statement = nullptr;  // stepped onto the row; nullptr when none
    const TableDef* table = nullptr;
    RowId row = 0;
    uint64_t generation = 0;
  } standing_;
};

}  // namespace brimlode
