// vocabwriter: turns a plain-text vocabulary list into a table file that a library loads.
//
//   vocabwriter --pairs match|merge --mode keyonly|keyvalue --out OUTPUT [READING OPTIONS] SOURCE...
//
// The SOURCE lists are read in turn as one list. Each is UTF-8, one entry a line: a key (keyonly), or a key, a TAB and
// a value (keyvalue). Blank lines and lines beginning with "##" are skipped. Reading options apply to every source
// named after them, so one table can take part of one concept's list beside the whole of another's:
//   --groups           a line "VALUE|VARIANT|VARIANT" makes every word of the line a key whose value is the first
//   --value-word N     with --groups, the value is the line's N-th word (from 1) instead of the first
//   --keys             a key-only table takes the keys of key<TAB>value lines
//   --only-words       only keys of one word;  --only-phrases  only keys of two or more words
//   --without-periods  no key that holds a period (for tables searched after periods are removed)
//   --with-periods     each key also as it is written with periods (ST., N.E., P.O. BOX), for tables searched in
//                      text that keeps its periods; a form that a list names itself keeps the list's value
// The table file is Windows-1252 with CR LF: a count line, then the entries in ascending order of unsigned bytes,
// every entry line scrambled with the library's pair table. Anything the store could not read back as written is
// refused with the line that holds it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tables/cp1252.h"
#include "tables/scramble.h"
#include "tables/table_store.h"

namespace {

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  if (!s.empty() && s.back() == sep) parts.emplace_back();
  return parts;
}

struct Entry {
  std::string key, value;
  std::string where;  // file:line
  bool derived = false;  // a period form made by --with-periods
};

// How the sources after an option are read.
struct Reading {
  bool groups = false, keysOnly = false;
  size_t valueWord = 1;
  bool onlyWords = false, onlyPhrases = false, withoutPeriods = false, withPeriods = false;
};

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The key as it is written with periods, or "" when periods change nothing in it: a one-word key
// of letters takes a period after it, and in a longer key every single letter takes one, a run of
// single letters closing up (N E -> N.E., P O BOX -> P.O. BOX, N MEX -> N. MEX).
std::string PeriodForm(const std::string& key) {
  const std::vector<std::string> words = Split(key, ' ');
  auto isLetter = [&](size_t i) { return words[i].size() == 1 && IsLetter(words[i][0]); };
  if (words.size() == 1) {
    const std::string& w = words[0];
    return !w.empty() && std::all_of(w.begin(), w.end(), IsLetter) ? w + "." : "";
  }
  std::string out;
  bool changed = false;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0 && !(isLetter(i) && isLetter(i - 1))) out += ' ';
    out += words[i];
    if (isLetter(i)) out += '.', changed = true;
  }
  return changed ? out : "";
}

bool Keeps(const Reading& r, const std::string& key) {
  const bool phrase = key.find(' ') != std::string::npos;
  if (r.onlyWords && phrase) return false;
  if (r.onlyPhrases && !phrase) return false;
  return !(r.withoutPeriods && key.find('.') != std::string::npos);
}

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "vocabwriter: " << message << "\n";
  std::exit(1);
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
  std::vector<std::pair<std::string, Reading>> sources;
  Reading reading;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pairs" && i + 1 < argc)
      pairs = argv[++i];
    else if (a == "--mode" && i + 1 < argc)
      mode = argv[++i];
    else if (a == "--out" && i + 1 < argc)
      output = argv[++i];
    else if (a == "--groups")
      reading.groups = true;
    else if (a == "--value-word" && i + 1 < argc && std::atoi(argv[i + 1]) >= 1)
      reading.valueWord = static_cast<size_t>(std::atoi(argv[++i]));
    else if (a == "--keys")
      reading.keysOnly = true;
    else if (a == "--only-words")
      reading.onlyWords = true;
    else if (a == "--only-phrases")
      reading.onlyPhrases = true;
    else if (a == "--without-periods")
      reading.withoutPeriods = true;
    else if (a == "--with-periods")
      reading.withPeriods = true;
    else if (a.rfind("--", 0) == 0)
      Fail("unknown option '" + a + "'");
    else
      sources.emplace_back(a, reading);
  }
  const bool keysWithoutKeyOnly = std::any_of(sources.begin(), sources.end(), [&](const auto& s) {
    return s.second.keysOnly && mode != "keyonly";
  });
  if ((pairs != "match" && pairs != "merge") || (mode != "keyonly" && mode != "keyvalue") || sources.empty() ||
      output.empty() || keysWithoutKeyOnly)
    Fail("usage: vocabwriter --pairs match|merge --mode keyonly|keyvalue --out OUTPUT [READING OPTIONS] SOURCE...");
  const bool keyValue = mode == "keyvalue";

  std::vector<Entry> entries;
  for (const auto& [source, r] : sources) {
    std::ifstream in(source, std::ios::binary);
    if (!in) Fail("cannot read " + source);
    std::vector<Entry> read;
    std::string raw;
    for (int lineNo = 1; std::getline(in, raw); ++lineNo) {
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      if (raw.empty() || raw.rfind("##", 0) == 0) continue;
      const std::string where = source + ":" + std::to_string(lineNo);
      if (r.groups) {
        std::vector<std::string> words = Split(raw, '|');
        if (words.size() < r.valueWord) Fail(where + ": the group has no word " + std::to_string(r.valueWord));
        const std::string value = Field(words[r.valueWord - 1], where, "value");
        for (const std::string& w : words) {
          if (w.empty()) Fail(where + ": empty word in group");
          read.push_back({Field(w, where, "key"), value, where});
        }
      } else if (keyValue) {
        const size_t tab = raw.find('\t');
        if (tab == std::string::npos) Fail(where + ": expected KEY<TAB>VALUE");
        if (tab == 0) Fail(where + ": empty key");
        read.push_back({Field(raw.substr(0, tab), where, "key"), Field(raw.substr(tab + 1), where, "value"), where});
      } else if (r.keysOnly) {
        const size_t tab = raw.find('\t');
        if (tab == 0) Fail(where + ": empty key");
        read.push_back({Field(raw.substr(0, tab), where, "key"), "", where});
      } else {
        if (raw.find('\t') != std::string::npos) Fail(where + ": a key-only list holds no TAB");
        read.push_back({Field(raw, where, "key"), "", where});
      }
    }
    for (const Entry& e : read) {
      if (!Keeps(r, e.key)) continue;
      entries.push_back(e);
      if (r.withPeriods) {
        const std::string form = PeriodForm(e.key);
        if (!form.empty()) entries.push_back({form, e.value, e.where, true});
      }
    }
  }

  // A period form that a list names itself yields to the listed entry.
  std::set<std::string> listed;
  for (const Entry& e : entries)
    if (!e.derived) listed.insert(e.key);
  std::erase_if(entries, [&](const Entry& e) { return e.derived && listed.count(e.key); });

  // std::string compares as unsigned bytes, the order the store's binary search assumes.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i].key == entries[i - 1].key) {
      // A group may repeat its value as a variant; the same key with the same value is one entry.
      if (entries[i].value == entries[i - 1].value &&
          (entries[i].where == entries[i - 1].where || (entries[i].derived && entries[i - 1].derived)))
        continue;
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
