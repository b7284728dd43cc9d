// Damage done on purpose to a contact database file, as a failing disk or a stray write would do
// it: the file is first made whole (every page in it, no write-ahead log beside it), then one leaf
// page in the middle of a table's or an index's b-tree is changed. Or a table changed behind its
// index's back, as a program that writes the file without knowing the index would leave it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace brimlode::testing {

enum class Damage {
  kOverwrittenPage,      // a middle leaf page is overwritten with garbage: SQLite reports it as malformed
  kHalvedLeaf,           // a middle leaf page's cell count is halved: SQLite steps through it without an
                         // error, only short of the rows whose cells it no longer counts
  kOverwrittenOverflow,  // the first overflow page of the first row too long for its leaf is overwritten:
                         // a walk over the b-tree never reads it, a read of a field stored past it does
};

inline const char* DamageName(Damage damage) {
  switch (damage) {
    case Damage::kOverwrittenPage:
      return "overwritten page";
    case Damage::kHalvedLeaf:
      return "halved leaf";
    case Damage::kOverwrittenOverflow:
      return "overwritten overflow page";
  }
  return "";
}

// Checkpoints the database at `path` into its file, leaves it in rollback-journal mode (so the
// next opener reads the damaged page from the file itself) and damages a page of `btree` as
// `damage` says. No connection may have the file open.
inline ::testing::AssertionResult DamagePage(const std::string& path, const std::string& btree, Damage damage) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return ::testing::AssertionFailure() << "cannot open " << path;
  }
  std::vector<std::pair<long, long>> pages;  // page number, page size
  std::string error;
  if (sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    error = sqlite3_errmsg(db);
  } else {
    sqlite3_stmt* st = nullptr;
    // dbstat's path of a row's first overflow page ends in "+000000".
    const char* const sql = damage == Damage::kOverwrittenOverflow
                                ? "SELECT pageno, pgsize FROM dbstat WHERE name=?1 AND pagetype='overflow' "
                                  "AND path LIKE '%+000000' ORDER BY pageno LIMIT 1"
                                : "SELECT pageno, pgsize FROM dbstat WHERE name=?1 AND pagetype='leaf' ORDER BY pageno";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db);
    } else {
      sqlite3_bind_text(st, 1, btree.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(st) == SQLITE_ROW) pages.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  if (!error.empty()) return ::testing::AssertionFailure() << error;
  if (pages.empty()) return ::testing::AssertionFailure() << btree << " has no page to damage";

  const auto [page, pageSize] = pages[pages.size() / 2];
  if (page == 1) return ::testing::AssertionFailure() << "page 1 holds the schema";
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  const std::streamoff start = static_cast<std::streamoff>(page - 1) * pageSize;
  if (damage != Damage::kHalvedLeaf) {
    const std::string garbage(static_cast<size_t>(pageSize), 'x');
    file.seekp(start);
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  } else {
    // Bytes 3 and 4 of a b-tree page's header: its number of cells, big-endian.
    unsigned char count[2] = {0, 0};
    file.seekg(start + 3);
    file.read(reinterpret_cast<char*>(count), 2);
    const unsigned cells = (count[0] << 8 | count[1]) / 2;
    count[0] = static_cast<unsigned char>(cells >> 8);
    count[1] = static_cast<unsigned char>(cells & 0xff);
    file.seekp(start + 3);
    file.write(reinterpret_cast<const char*>(count), 2);
  }
  file.flush();
  if (!file) return ::testing::AssertionFailure() << "cannot damage page " << page << " of " << path;
  return ::testing::AssertionSuccess();
}

// Runs `sql` on the database at `path` behind the back of the index `index`, as a program that
// wrote the file without knowing of the index would: the index pages the schema, `sql` runs, and
// the index comes back as it was, naming the rows that `sql` deleted and missing those it added.
// No connection may have the file open.
inline ::testing::AssertionResult ChangeBehindIndex(const std::string& path, const std::string& index,
                                                    const std::string& sql) {
  // Each step on a connection of its own, so that the next one reads the schema as the last left it.
  const auto exec = [&path](const std::string& statements) -> ::testing::AssertionResult {
    sqlite3* db = nullptr;
    const bool done = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    const std::string error = sqlite3_errmsg(db);
    sqlite3_close(db);
    if (!done) return ::testing::AssertionFailure() << error << " in: " << statements;
    return ::testing::AssertionSuccess();
  };
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  std::string definition;  // the index's row of the schema, as SQL values
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db,
                         "SELECT quote(type), quote(name), quote(tbl_name), rootpage, quote(sql) FROM sqlite_master "
                         "WHERE type='index' AND name=?1",
                         -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, index.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < 5; ++c)
        definition += (c ? "," : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (definition.empty()) return ::testing::AssertionFailure() << "no index " << index << " in " << path;
  const std::string schema = "PRAGMA writable_schema=ON; ";
  if (auto hidden = exec(schema + "DELETE FROM sqlite_master WHERE name='" + index + "'"); !hidden) return hidden;
  if (auto changed = exec(sql); !changed) return changed;
  return exec(schema + "INSERT INTO sqlite_master VALUES(" + definition + ")");
}

}  // namespace brimlode::testing
