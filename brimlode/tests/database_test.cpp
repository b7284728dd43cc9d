#include "contact_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "test_database.h"

namespace brimlode {
namespace {

std::string OpenError(const std::string& path) {
  std::string error;
  auto db = ContactDatabase::Open(path, &error);
  EXPECT_EQ(db, nullptr);
  return error;
}

TEST(DatabaseTest, NewFileGetsTheSchemaAndReopens) {
  testing::TempFolder folder;
  {
    auto db = testing::OpenNew(folder);
    ASSERT_TRUE(db);
    for (const TableDef& t : AllTables()) EXPECT_EQ(db->Count(t), 0) << t.name;
    testing::Put(*db, "CONTACT1", {{"ACCOUNTNO", "A1"}});
  }
  auto again = testing::OpenNew(folder);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Count(*FindTable("CONTACT1")), 1);
}

TEST(DatabaseTest, RefusesFilesThatAreNoContactDatabase) {
  testing::TempFolder folder;
  std::string text = folder.path() + "/notes.txt";
  std::ofstream(text) << "This is a letter, not a database. It goes on for a while to fill a page or so.\n";
  EXPECT_NE(OpenError(text).find("not a contact database"), std::string::npos);

  // A database of something else.
  std::string other = folder.path() + "/other.db";
  sqlite3* raw = nullptr;
  sqlite3_open(other.c_str(), &raw);
  sqlite3_exec(raw, "CREATE TABLE invoices (id INTEGER)", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  EXPECT_NE(OpenError(other).find("not a contact database"), std::string::npos);

  // A contact database missing a field.
  std::string partial = folder.path() + "/partial.db";
  sqlite3_open(partial.c_str(), &raw);
  std::string schema = SchemaSql();
  const std::string key5 = ", KEY5 TEXT NOT NULL DEFAULT ''";
  schema.replace(schema.find(key5), key5.size(), "");
  sqlite3_exec(raw, schema.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  EXPECT_NE(OpenError(partial).find("KEY5"), std::string::npos);
}

TEST(DatabaseTest, RefusesAReadOnlyFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write to any file";
  testing::TempFolder folder;
  std::string path = folder.path() + "/contacts.db";
  testing::OpenNew(folder).reset();
  ::chmod(path.c_str(), 0444);
  EXPECT_NE(OpenError(path).find("read-only"), std::string::npos);
}

TEST(DatabaseTest, UpdateIsCommittedAtOnce) {
  testing::TempFolder folder;
  auto db = testing::OpenNew(folder);
  const TableDef& contact1 = *FindTable("CONTACT1");
  RowId row = testing::Put(*db, "CONTACT1", {{"ACCOUNTNO", "A1"}});
  ASSERT_EQ(db->Update(contact1, row, FindField(contact1, "KEY1"), "K'); DROP TABLE CONTACT1;--"), Outcome::kDone);

  // A second connection sees the value while the first is still open.
  sqlite3* raw = nullptr;
  sqlite3_open((folder.path() + "/contacts.db").c_str(), &raw);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw, "SELECT KEY1 FROM CONTACT1", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "K'); DROP TABLE CONTACT1;--");
  sqlite3_finalize(st);
  sqlite3_close(raw);
  EXPECT_EQ(db->Update(contact1, row + 1, 0, "x"), Outcome::kNone);  // no such row
}

// A walk reads a few fields of each row: whatever the fields asked for, row by row and back
// again, each read gives the field of that row, and a write is seen by the next read.
TEST(DatabaseTest, ReadsGiveEachFieldOfEachRowWhateverWasReadBefore) {
  testing::TempFolder folder;
  auto db = testing::OpenNew(folder);
  const TableDef& contact1 = *FindTable("CONTACT1");
  const char* const fields[] = {"COMPANY", "CITY", "ZIP", "MERGECODES"};
  std::vector<RowId> rows;
  for (int r = 0; r < 3; ++r) {
    std::vector<std::pair<int, std::string>> values;
    for (const char* f : fields) values.emplace_back(FindField(contact1, f), std::string(f) + std::to_string(r));
    rows.push_back(db->Insert(contact1, values));
  }
  const std::pair<int, int> reads[] = {
      {0, 0}, {0, 1},          // the first fields of a row
      {0, 2},                  // a field the row was read without
      {1, 0}, {1, 2}, {1, 1},  // the next row, the fields in another order
      {2, 3},                  // a field no row was read with yet
      {0, 3}, {0, 0},          // back to the first row
      {2, 1}, {1, 3},
  };
  std::string value;
  for (const auto& [r, f] : reads) {
    ASSERT_EQ(db->ReadField(contact1, rows[r], FindField(contact1, fields[f]), value), Outcome::kDone);
    EXPECT_EQ(value, std::string(fields[f]) + std::to_string(r)) << "row " << r << ", " << fields[f];
  }
  ASSERT_EQ(db->Update(contact1, rows[1], FindField(contact1, "ZIP"), "changed"), Outcome::kDone);
  ASSERT_EQ(db->ReadField(contact1, rows[1], FindField(contact1, "ZIP"), value), Outcome::kDone);
  EXPECT_EQ(value, "changed");
  ASSERT_EQ(db->ReadField(contact1, rows[1] + 100, FindField(contact1, "ZIP"), value), Outcome::kNone);
}

}  // namespace
}  // namespace brimlode
