// Sample contacts for a new database: names drawn by frequency from the census lists, companies,
// addresses, cities with their states, ZIP codes and area codes, phones; each CONTACT1 row with its
// CONTACT2 row, some with CONTSUPP and CONTHIST rows, and the user-defined fields listed in
// CONTUDEF. About one contact in eight is a second entry of an earlier one, changed the ways
// people change them: a typo, a nickname, an abbreviation, punctuation or format, moved digits, or
// nothing at all. The same seed gives the same contacts.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "contact_database.h"

namespace brimlode {

struct SampleSummary {
  int64_t contacts = 0;
  int64_t duplicates = 0;
  std::map<std::string, int64_t> duplicatesByKind;  // "typo", "nickname", "abbreviation", ...
};

// Fills a database whose contact tables are empty with `count` contacts; false with a message in
// *error when the tables already hold data or a write fails (nothing is then kept).
bool FillSampleData(ContactDatabase& db, int64_t count, uint64_t seed, SampleSummary* summary, std::string* error);

}  // namespace brimlode
