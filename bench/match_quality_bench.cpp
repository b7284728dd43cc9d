// Match quality: how well Twinseek's match keys put the entries of one contact into one group and
// keep different contacts apart, on brimapp's sample contacts, whose generator knows which entries
// are one contact. For each criteria set the keys are built as the match run builds them
// (MatchKeyOf with its sensitivity cuts, over the kit's tables) and compared with two plain keys
// over the same fields: the exact text (upper-cased, blanks squeezed) and the fingerprint
// (lower-cased, punctuation removed, its distinct words sorted). Pairwise precision, recall and
// F1: a pair is two entries with equal keys; a true pair is two entries of one contact. Entries
// whose key is blank are put in no group, as the run does.
//
//   match_quality_bench [--contacts N] [--seed S] [--lib FOLDER] [--codes FILE]
//
// --codes writes every generator's code of every contact, one contact a line (the fields, the codes,
// the contact's serial and the kind of second entry), so that two builds can be compared code for code.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "match.h"
#include "match_key.h"
#include "sample_data.h"
#include "schema.h"

namespace {

using twinseek::Criteria;
using twinseek::CriterionRow;

struct CriteriaSet {
  const char* name;
  std::vector<std::pair<CriterionRow, const char*>> rows;
};

// Criteria sets as users tick them: a person and one way to reach them, a company and its
// address, a name alone, and looser cuts of the same. (A company alone is left out: the entries
// of one company are meant to fall together, while the sample's identities are persons.)
const CriteriaSet kCriteriaSets[] = {
    {"Contact + Address", {{twinseek::kContactRow, "High"}, {twinseek::kAddressRow, "High"}}},
    {"Contact + Phone", {{twinseek::kContactRow, "High"}, {twinseek::kPhoneRow, "High"}}},
    {"Company + Address", {{twinseek::kCompanyRow, "High"}, {twinseek::kAddressRow, "High"}}},
    {"Company + Contact", {{twinseek::kCompanyRow, "High"}, {twinseek::kContactRow, "High"}}},
    {"Address + Postal code", {{twinseek::kAddressRow, "High"}, {twinseek::kPostalCodeRow, "High"}}},
    {"Phone", {{twinseek::kPhoneRow, "High"}}},
    {"Contact", {{twinseek::kContactRow, "High"}}},
    {"Contact+Address+City+State+Postal",
     {{twinseek::kContactRow, "High"},
      {twinseek::kAddressRow, "High"},
      {twinseek::kCityRow, "High"},
      {twinseek::kStateRow, "High"},
      {twinseek::kPostalCodeRow, "High"}}},
    {"Contact + Address, Medium", {{twinseek::kContactRow, "Medium"}, {twinseek::kAddressRow, "Medium"}}},
    {"Contact + Address, Low", {{twinseek::kContactRow, "Low"}, {twinseek::kAddressRow, "Low"}}},
    {"Company + Address, Low", {{twinseek::kCompanyRow, "Low"}, {twinseek::kAddressRow, "Low"}}},
    {"Phone, Low", {{twinseek::kPhoneRow, "Low"}}},
};

// A value as its CONTACT1 field holds it: cut to the field's length.
std::string Stored(const std::string& value, const char* field) {
  const brimlode::TableDef& table = *brimlode::FindTable("CONTACT1");
  const auto length = static_cast<size_t>(table.fields[static_cast<size_t>(brimlode::FindField(table, field))].length);
  return value.substr(0, length);
}

twinseek::ContactFields FieldsOf(const brimlode::SampleContact& c) {
  return {Stored(c.company, "COMPANY"), Stored(c.contact, "CONTACT"), Stored(c.address1, "ADDRESS1"),
          Stored(c.address2, "ADDRESS2"), Stored(c.city, "CITY"),      Stored(c.state, "STATE"),
          Stored(c.zip, "ZIP"),           Stored(c.phone1, "PHONE1")};
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string ExactText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (IsBlank(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool IsPunctuation(unsigned char c) { return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126); }

std::string Fingerprint(std::string_view text) {
  std::string cleaned;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (IsPunctuation(u) || u < 32) continue;
    cleaned += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  std::set<std::string> words;
  std::string word;
  for (char c : cleaned + " ") {
    if (IsBlank(c)) {
      if (!word.empty()) words.insert(word);
      word.clear();
    } else {
      word += c;
    }
  }
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The fields of the ticked criteria as the run reads them, each through `normal`, joined by TAB;
// empty when every one of them is empty.
std::string PlainKey(const CriteriaSet& set, const twinseek::ContactFields& contact,
                     const twinseek::RecordFields& fields, std::string (*normal)(std::string_view)) {
  std::string key;
  bool any = false;
  for (int row = 0; row < twinseek::kCriterionRows; ++row) {
    if (std::none_of(set.rows.begin(), set.rows.end(), [&](const auto& r) { return r.first == row; })) continue;
    std::string value;
    switch (row) {
      case twinseek::kCompanyRow: value = fields[0]; break;
      case twinseek::kContactRow: value = fields[1]; break;
      case twinseek::kAddressRow: value = fields[2]; break;
      case twinseek::kCityRow: value = fields[3]; break;
      case twinseek::kStateRow: value = twinseek::CleanField(contact.state); break;
      case twinseek::kPostalCodeRow: value = twinseek::CleanField(contact.zip); break;
      default: value = fields[5]; break;
    }
    value = normal(value);
    any = any || !value.empty();
    key += value + "\t";
  }
  return any ? key : std::string();
}

struct Score {
  double precision = 0, recall = 0, f1 = 0;
};

int64_t PairsOf(int64_t n) { return n * (n - 1) / 2; }

// Pairwise scores of keys against the contacts' true identities; an empty key joins no group.
Score Evaluate(const std::vector<std::string>& keys, const std::vector<int64_t>& persons) {
  std::vector<std::pair<std::string_view, int64_t>> byKey;
  for (size_t i = 0; i < keys.size(); ++i)
    if (!keys[i].empty()) byKey.emplace_back(keys[i], persons[i]);
  std::sort(byKey.begin(), byKey.end());
  int64_t found = 0, right = 0;
  for (size_t i = 0; i < byKey.size();) {
    size_t end = i;
    while (end < byKey.size() && byKey[end].first == byKey[i].first) ++end;
    found += PairsOf(static_cast<int64_t>(end - i));
    for (size_t j = i; j < end;) {
      size_t same = j;
      while (same < end && byKey[same].second == byKey[j].second) ++same;
      right += PairsOf(static_cast<int64_t>(same - j));
      j = same;
    }
    i = end;
  }
  std::vector<int64_t> sorted = persons;
  std::sort(sorted.begin(), sorted.end());
  int64_t truePairs = 0;
  for (size_t i = 0; i < sorted.size();) {
    size_t end = i;
    while (end < sorted.size() && sorted[end] == sorted[i]) ++end;
    truePairs += PairsOf(static_cast<int64_t>(end - i));
    i = end;
  }
  Score s;
  s.precision = found ? static_cast<double>(right) / static_cast<double>(found) : 1.0;
  s.recall = truePairs ? static_cast<double>(right) / static_cast<double>(truePairs) : 1.0;
  s.f1 = s.precision + s.recall > 0 ? 2 * s.precision * s.recall / (s.precision + s.recall) : 0;
  return s;
}

std::string Code(int (*generate)(const char*, char*), const std::string& text) {
  char out[16] = {};
  generate(text.c_str(), out);
  return std::string(out, 15);
}

void WriteCodes(const char* path, const std::vector<brimlode::SampleContact>& contacts) {
  std::ofstream out(path, std::ios::binary);
  for (const brimlode::SampleContact& c : contacts) {
    const twinseek::ContactFields f = FieldsOf(c);
    const twinseek::RecordFields r = twinseek::RecordFieldsOf(f);
    out << r[0] << '\t' << r[1] << '\t' << r[2] << '\t' << r[3] << '\t' << f.state << '\t' << r[5] << '\t'
        << Code(QZGenOrgMatchCode, r[0]) << '\t' << Code(QZGenOrgClusterCode, r[0]) << '\t'
        << Code(QZGenTextMatchCode, r[0]) << '\t' << Code(QZGenNameMatchCode, r[1]) << '\t'
        << Code(QZGenAddrMatchCode, r[2]) << '\t' << Code(QZGenCityMatchCode, r[3]) << '\t'
        << Code(QZGenStateMatchCode, f.state) << '\t' << Code(QZGenPhoneMatchCode, r[5]) << '\t' << c.person << '\t'
        << c.kind << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  long long count = 20000;
  unsigned long long seed = 1990;
  std::string lib = KIT_DIR "/Lib/";
  const char* codes = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--contacts" && i + 1 < argc) count = std::atoll(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--lib" && i + 1 < argc) lib = argv[++i];
    else if (a == "--codes" && i + 1 < argc) codes = argv[++i];
    else {
      std::fprintf(stderr, "usage: match_quality_bench [--contacts N] [--seed S] [--lib FOLDER] [--codes FILE]\n");
      return 2;
    }
  }
  if (const int rc = QZLoadMatchLibrary(lib.c_str()); rc != 0) {
    std::fprintf(stderr, "tables in %s did not load: %d\n", lib.c_str(), rc);
    return 1;
  }
  brimlode::SampleContacts sample(seed);
  if (!sample.Ready()) {
    std::fprintf(stderr, "the census name lists are missing\n");
    return 1;
  }
  std::vector<brimlode::SampleContact> contacts;
  std::vector<int64_t> persons;
  int64_t seconds = 0;
  for (long long i = 0; i < count; ++i) {
    contacts.push_back(sample.Next());
    persons.push_back(contacts.back().person);
    seconds += contacts.back().kind.empty() ? 0 : 1;
  }
  if (codes != nullptr) WriteCodes(codes, contacts);

  std::printf("%lld sample contacts (seed %llu), %lld of them second entries\n\n", count, seed,
              static_cast<long long>(seconds));
  std::printf("%-34s | %-20s | %-20s | %-20s\n", "criteria (High unless told)", "match keys", "exact text",
              "fingerprint");
  std::printf("%-34s | %6s %6s %6s | %6s %6s %6s | %6s %6s %6s\n", "", "P", "R", "F1", "P", "R", "F1", "P", "R",
              "F1");
  std::printf("%s\n", std::string(34 + 3 * 23, '-').c_str());
  for (const CriteriaSet& set : kCriteriaSets) {
    Criteria criteria;
    for (const auto& [row, sensitivity] : set.rows) criteria[row] = {true, sensitivity};
    std::vector<std::string> keys, exact, fingerprint;
    for (const brimlode::SampleContact& c : contacts) {
      const twinseek::ContactFields f = FieldsOf(c);
      const twinseek::RecordFields r = twinseek::RecordFieldsOf(f);
      std::string key = twinseek::MatchKeyOf(criteria, f, r);
      keys.push_back(twinseek::IsBlankMatchKey(key) ? std::string() : key);
      exact.push_back(PlainKey(set, f, r, ExactText));
      fingerprint.push_back(PlainKey(set, f, r, Fingerprint));
    }
    std::printf("%-34s", set.name);
    for (const auto* method : {&keys, &exact, &fingerprint}) {
      const Score s = Evaluate(*method, persons);
      std::printf(" | %6.3f %6.3f %6.3f", s.precision, s.recall, s.f1);
    }
    std::printf("\n");
  }
  QZUnLoadMatchLibrary();
  return 0;
}
