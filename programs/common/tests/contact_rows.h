// Contact rows written straight into a brimapp database and read back by account number, for
// the tests that run against a real brimapp.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "contact_database.h"

namespace testing_support {

using ContactRow = std::map<std::string, std::string>;  // field -> value

inline void InsertRows(const std::string& database, const char* tableName, const std::vector<ContactRow>& rows) {
  std::string error;
  auto db = brimlode::ContactDatabase::Open(database, &error);
  ASSERT_TRUE(db) << error;
  const brimlode::TableDef* table = brimlode::FindTable(tableName);
  for (const ContactRow& row : rows) {
    std::vector<std::pair<int, std::string>> values;
    for (const auto& [field, value] : row) values.emplace_back(brimlode::FindField(*table, field), value);
    db->Insert(*table, values);
  }
}

// The value of one field of every row of a table, by account number.
inline std::map<std::string, std::string> FieldByAccount(const std::string& database, const char* tableName,
                                                         const char* field) {
  std::string error;
  auto db = brimlode::ContactDatabase::Open(database, &error);
  const brimlode::TableDef* table = brimlode::FindTable(tableName);
  std::map<std::string, std::string> values;
  std::vector<std::string> row;
  for (brimlode::RowId id : db->Snapshot(*table, false, {}, [](const auto&) { return true; }))
    if (db->ReadRow(*table, id, row))
      values[row[brimlode::FindField(*table, "ACCOUNTNO")]] = row[brimlode::FindField(*table, field)];
  return values;
}

}  // namespace testing_support
