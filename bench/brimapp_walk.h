// What the benchmarks of the walk share: the walk of a match run over CONTACT1, and the floor it
// is measured against, one ordered SELECT of the same fields through the SQLite C API.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace walk_bench {

using Request = std::function<std::optional<std::string>(const std::string&)>;

inline const char* const kFields[] = {"ACCOUNTNO", "COMPANY", "CONTACT", "ADDRESS1", "ADDRESS2",
                                      "CITY",      "STATE",   "ZIP",     "PHONE1"};

// Twinseek's walk over CONTACT1 (open, filter, order, first record, nine reads and one
// next-record move per contact, close), over at most `most` contacts; the number read.
inline int64_t Walk(const Request& send, int64_t most = INT64_MAX) {
  const std::string h = send("[Open(Contact1)]").value_or("");
  send("[FILTER(" + h + ",\"\")]");
  send("[MOVE(" + h + ",SETORDER,CONTACC)]");
  std::string reads[std::size(kFields)];
  for (size_t i = 0; i < std::size(kFields); ++i) reads[i] = "[READ(" + h + "," + kFields[i] + ")]";
  const std::string skip = "[MOVE(" + h + ",SKIP)]";
  int64_t contacts = 0;
  for (auto move = send("[MOVE(" + h + ",TOP)]"); move == "1" && contacts < most; move = send(skip)) {
    for (const std::string& read : reads) benchmark::DoNotOptimize(send(read));
    ++contacts;
  }
  send("[CLOSE(" + h + ")]");
  return contacts;
}

// The seconds of one SELECT of the walk's fields of every contact in account-number order, each
// value copied out as the walk's answers are; negative when the database cannot be read.
inline double OrderedSelectSeconds(const std::string& path, int64_t* rows = nullptr) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  std::string sql = "SELECT ";
  for (size_t i = 0; i < std::size(kFields); ++i) sql += std::string(i ? "," : "") + kFields[i];
  sql += " FROM CONTACT1 ORDER BY ACCOUNTNO, rowid";
  const auto start = std::chrono::steady_clock::now();
  sqlite3_stmt* st = nullptr;
  int64_t count = 0;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    std::string value;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < static_cast<int>(std::size(kFields)); ++c) {
        const unsigned char* text = sqlite3_column_text(st, c);
        value.assign(text ? reinterpret_cast<const char*>(text) : "", static_cast<size_t>(sqlite3_column_bytes(st, c)));
        benchmark::DoNotOptimize(value);
      }
      ++count;
    }
  }
  sqlite3_finalize(st);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sqlite3_close(db);
  if (rows) *rows = count;
  return count > 0 ? seconds : -1;
}

}  // namespace walk_bench
