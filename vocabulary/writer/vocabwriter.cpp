// vocabwriter: turns a plain-text vocabulary list into a table file that a library loads.
//
//   vocabwriter --pairs match|merge --mode keyonly|keyvalue [--groups] [--keys] --out OUTPUT SOURCE...
//
// The SOURCE lists are read in turn as one list. Each is UTF-8, one entry a line: a key (keyonly), or a key, a TAB and
// a value (keyvalue). With --groups, a line "VALUE|VARIANT|VARIANT" makes every word of the line a key whose value is
// the first. With --keys, a key-only table takes the keys of key<TAB>value lines. Blank lines and lines beginning with
// "##" are skipped. The table file is Windows-1252 with CR LF: a count line, then the entries in ascending order of
// unsigned bytes, every entry line scrambled with the library's pair table. Anything the store could not read back as
// written is refused with the line that holds it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tables/cp1252.h"
#include "tables/scramble.h"
#include "tables/table_store.h"

namespace {

struct Entry {
  std::string key, value;
  std::string where;  // file:line
};

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "vocabwriter: " << message << "\n";
  std::exit(1);
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  if (!s.empty() && s.back() == sep) parts.emplace_back();
  return parts;
}

// Checks one key or value and converts it to Windows-1252.
std::string Field(const std::string& utf8, const std::string& where, const char* what) {
  std::string out;
  if (!tables::Utf8ToCp1252(utf8, out))
    Fail(where + ": " + what + " '" + utf8 + "' holds a character Windows-1252 cannot hold");
  for (char c : out)
    if (c == '\r' || c == '\n' || c == '\0') Fail(where + ": " + what + " '" + utf8 + "' holds a line-end or NUL byte");
  if (out.size() > tables::kMaxReplaceValue)
    Fail(where + ": " + what + " is " + std::to_string(out.size()) + " bytes; at most " +
         std::to_string(tables::kMaxReplaceValue) + " can be read back");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pairs, mode, output;
  std::vector<std::string> sources;
  bool groups = false, keysOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pairs" && i + 1 < argc)
      pairs = argv[++i];
    else if (a == "--mode" && i + 1 < argc)
      mode = argv[++i];
    else if (a == "--groups")
      groups = true;
    else if (a == "--keys")
      keysOnly = true;
    else if (a == "--out" && i + 1 < argc)
      output = argv[++i];
    else if (a.rfind("--", 0) == 0)
      Fail("unknown option '" + a + "'");
    else
      sources.push_back(a);
  }
  if ((pairs != "match" && pairs != "merge") || (mode != "keyonly" && mode != "keyvalue") || sources.empty() ||
      output.empty() || (keysOnly && mode != "keyonly"))
    Fail("usage: vocabwriter --pairs match|merge --mode keyonly|keyvalue [--groups] [--keys] --out OUTPUT SOURCE...");
  const bool keyValue = mode == "keyvalue";

  std::vector<Entry> entries;
  for (const std::string& source : sources) {
    std::ifstream in(source, std::ios::binary);
    if (!in) Fail("cannot read " + source);
    std::string raw;
    for (int lineNo = 1; std::getline(in, raw); ++lineNo) {
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      if (raw.empty() || raw.rfind("##", 0) == 0) continue;
      const std::string where = source + ":" + std::to_string(lineNo);
      if (groups) {
        std::vector<std::string> words = Split(raw, '|');
        const std::string value = Field(words[0], where, "value");
        for (const std::string& w : words) {
          if (w.empty()) Fail(where + ": empty word in group");
          entries.push_back({Field(w, where, "key"), value, where});
        }
      } else if (keyValue) {
        const size_t tab = raw.find('\t');
        if (tab == std::string::npos) Fail(where + ": expected KEY<TAB>VALUE");
        if (tab == 0) Fail(where + ": empty key");
        entries.push_back({Field(raw.substr(0, tab), where, "key"), Field(raw.substr(tab + 1), where, "value"), where});
      } else if (keysOnly) {
        const size_t tab = raw.find('\t');
        if (tab == 0) Fail(where + ": empty key");
        entries.push_back({Field(raw.substr(0, tab), where, "key"), "", where});
      } else {
        if (raw.find('\t') != std::string::npos) Fail(where + ": a key-only list holds no TAB");
        entries.push_back({Field(raw, where, "key"), "", where});
      }
    }
  }

  // std::string compares as unsigned bytes, the order the store's binary search assumes.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i].key == entries[i - 1].key) {
      // A group may repeat its value as a variant; the same key with the same value is one entry.
      if (groups && entries[i].value == entries[i - 1].value && entries[i].where == entries[i - 1].where) continue;
      Fail(entries[i].where + ": duplicate key '" + tables::Cp1252ToUtf8(entries[i].key) + "' (also at " +
           entries[i - 1].where + ")");
    }
  entries.erase(
      std::unique(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key == b.key; }),
      entries.end());

  const tables::PairTable& table = pairs == "match" ? tables::MatchCharPairs : tables::MergeCharPairs;
  std::string out = std::to_string(entries.size()) + "\r\n";
  auto put = [&](std::string text) {
    tables::ApplyPairs(table, text.data(), text.size());
    out += text;
    out += "\r\n";
  };
  for (const Entry& e : entries) {
    put(e.key);
    if (keyValue) put(e.value);
  }

  const std::string temp = output + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) Fail("cannot write " + temp);
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), output.c_str()) != 0) {
    std::remove(temp.c_str());
    Fail("cannot write " + output);
  }
  return 0;
}
