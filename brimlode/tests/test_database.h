// A contact database in a fresh temporary folder, with helpers to put rows into it.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contact_database.h"

namespace brimlode::testing {

class TempFolder {
 public:
  // mkdtemp replaces the Xs in place with a unique name; if it fails, path_ is left empty.
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brimlode-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  // The error_code form keeps a failed removal from throwing out of the destructor.
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// On failure, the open error is reported without stopping the test, and null is returned.
inline std::unique_ptr<ContactDatabase> OpenNew(const TempFolder& folder, const std::string& name = "contacts.db") {
  std::string error;
  auto db = ContactDatabase::Open(folder.path() + "/" + name, &error);
  EXPECT_TRUE(db) << error;
  return db;
}

// Appends a row given as field-name/value pairs.
inline RowId Put(ContactDatabase& db, const char* table,
                 std::initializer_list<std::pair<const char*, std::string>> values) {
  const TableDef* t = FindTable(table);
  std::vector<std::pair<int, std::string>> row;
  for (const auto& [name, value] : values) {
    int field = FindField(*t, name);
    // A name that is not a field of the table fails this expectation, and the row is still
    // inserted.
    EXPECT_GE(field, 0) << name;
    row.emplace_back(field, value);
  }
  return db.Insert(*t, row);
}

}  // namespace brimlode::testing
