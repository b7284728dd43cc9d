// A throw-away table folder for the match library's tests: every table of the load list is
// written as an empty table unless a test gives it entries, so each test sees exactly the
// vocabulary it names.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tables/scramble.h"

namespace match_test {

// The load list's table names in load order.
inline const std::vector<std::string>& LoadListNames() {
  static const std::vector<std::string> names = {
      "lexkb7",  "lexkb8",  "lexkb9",  "lexkb4",  "lexkb6", "lexkb2",  "lexkb12",
      "lexkb10", "lexkb17", "lexkb11", "lexkb5",  "lexkb16", "lexkb1", "lexkb14",
      "lexkb15", "lexkb24", "grpkb2",  "grpkb1",  "lexkb25", "lexkb35"};
  return names;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

class TableFolder {
 public:
  TableFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "match-tables-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    for (const std::string& name : LoadListNames()) Write(name, {});
  }
  ~TableFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TableFolder(const TableFolder&) = delete;
  TableFolder& operator=(const TableFolder&) = delete;

  // The folder as the loader takes it: ending in '/'.
  std::string Folder() const { return path_.string() + "/"; }

  // Writes a table file: the count line, then each key (and its value, unless key-only)
  // scrambled, one a line, in the order given (callers give sorted keys).
  void Write(const std::string& name, const Entries& entries, bool keyOnly = false) const {
    std::ofstream out(path_ / (name + ".dat"), std::ios::binary);
    out << entries.size() << "\r\n";
    for (const auto& [key, value] : entries) {
      out << Scrambled(key) << "\r\n";
      if (!keyOnly) out << Scrambled(value) << "\r\n";
    }
  }
  void WriteKeys(const std::string& name, const std::vector<std::string>& keys) const {
    Entries entries;
    for (const std::string& k : keys) entries.emplace_back(k, "");
    Write(name, entries, true);
  }
  void Remove(const std::string& name) const { std::filesystem::remove(path_ / (name + ".dat")); }
  void MakeEmpty(const std::string& name) const { std::ofstream(path_ / (name + ".dat"), std::ios::binary); }

 private:
  static std::string Scrambled(const std::string& text) {
    std::string s = text;
    tables::ScrambleText(text.c_str(), s.data());
    return s;
  }
  std::filesystem::path path_;
};

// A finished code decoded back to its 15-character code text, trailing fill blanks removed.
inline std::string CodeText(const char* code) {
  std::string text(code);
  tables::ScrambleText(code, text.data());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace match_test
