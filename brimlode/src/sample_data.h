// Sample contacts for a new database: names drawn by frequency from the census lists, companies,
// addresses, cities with their states, ZIP codes and area codes, phones; each CONTACT1 row with its
// CONTACT2 row, some with CONTSUPP and CONTHIST rows, and the user-defined fields listed in
// CONTUDEF. About one contact in eight is a second entry of an earlier one, changed the ways
// people change them: a typo, a nickname, a company form, a street type left out or added, a
// direction or a unit spelled another way, phone punctuation, letter case or punctuation, moved
// digits, or nothing at all. The same seed gives the same contacts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "contact_database.h"

namespace brimlode {

struct SampleSummary {
  int64_t contacts = 0;
  int64_t duplicates = 0;
  std::map<std::string, int64_t> duplicatesByKind;  // "typo", "nickname", "street type", ...
};

// One sample contact as its CONTACT1 row holds it (before the row's field lengths cut it), and
// who it is: every entry of one contact has the same `person`, the serial (from 1) of its first
// entry; `kind` says how a second entry was changed, and is empty for a first entry.
struct SampleContact {
  std::string first, middle, last, contact;
  std::string company, title, department;
  std::string address1, address2, city, state, zip;
  std::string phone1, phone2, fax, ext1;
  std::string source, key1, key2, owner;
  int64_t person = 0;
  std::string kind;
};

// The sample contacts of one seed, one after another; FillSampleData writes exactly these, so a
// program that measures how well duplicates are found can draw the same contacts in-process and
// know which entries are one contact.
class SampleContacts {
 public:
  explicit SampleContacts(uint64_t seed);
  ~SampleContacts();
  SampleContacts(const SampleContacts&) = delete;
  SampleContacts& operator=(const SampleContacts&) = delete;

  // False when the census name lists are missing (Next must not be called then).
  bool Ready() const;
  SampleContact Next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Fills a database whose contact tables are empty with `count` contacts; false with a message in
// *error when the tables already hold data or a write fails (nothing is then kept).
bool FillSampleData(ContactDatabase& db, int64_t count, uint64_t seed, SampleSummary* summary, std::string* error);

}  // namespace brimlode
