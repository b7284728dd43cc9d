/*
 * Tests that FillSampleData fills a fresh database with realistic contacts. SetUp gives each test
 * its own database in a temporary folder, filled with 3000 contacts from seed 7, and keeps the
 * SampleSummary the fill reports. The Rows and Field helpers read whole tables back through
 * Snapshot and ReadRow and pick values by field name. The tests check counts and field lengths,
 * links between tables, the duplicate kinds, that one seed always gives the same rows, and that
 * SampleContacts, replaying the same seed in-process, draws exactly what was written.
 */
#include "sample_data.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_database.h"

namespace brimlode {
namespace {

// Every row of a table, each as its field values.
std::vector<std::vector<std::string>> Rows(ContactDatabase& db, const char* tableName) {
  const TableDef& table = *FindTable(tableName);
  std::vector<std::vector<std::string>> rows;
  // Reads each id that Snapshot lists, in that order, so later comparisons of whole tables depend
  // on that order being the same across databases.
  for (RowId id : db.Snapshot(table, false, {}, nullptr)) {
    std::vector<std::string> values;
    EXPECT_TRUE(db.ReadRow(table, id, values));
    rows.push_back(values);
  }
  return rows;
}

std::string Field(const std::vector<std::string>& row, const char* table, const char* field) {
  // FindField gives a column index into the row; the name must be a field of the named table.
  return row[static_cast<size_t>(FindField(*FindTable(table), field))];
}

std::string Digits(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

class SampleDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = testing::OpenNew(folder_);
    std::string error;
    // A fatal failure here stops SetUp, and the test body does not run on a half-filled database.
    ASSERT_TRUE(FillSampleData(*db_, 3000, 7, &summary_, &error)) << error;
  }
  testing::TempFolder folder_;
  std::unique_ptr<ContactDatabase> db_;
  SampleSummary summary_;
};

TEST_F(SampleDataTest, FillsEveryTableWithinItsFieldLengths) {
  EXPECT_EQ(db_->Count(*FindTable("CONTACT1")), 3000);
  EXPECT_EQ(db_->Count(*FindTable("CONTACT2")), 3000);
  EXPECT_GT(db_->Count(*FindTable("CONTSUPP")), 300);
  EXPECT_GT(db_->Count(*FindTable("CONTHIST")), 1000);

  std::set<std::string> accounts;
  for (const auto& row : Rows(*db_, "CONTACT1")) {
    // insert(...).second is false when an account number repeats, so each contact must have its
    // own ACCOUNTNO.
    EXPECT_TRUE(accounts.insert(Field(row, "CONTACT1", "ACCOUNTNO")).second);
    for (const char* f : {"CONTACT", "ADDRESS1", "CITY", "STATE", "ZIP", "PHONE1"})
      EXPECT_FALSE(Field(row, "CONTACT1", f).empty()) << f;
  }
  // Each CONTACT2 row belongs to a contact.
  for (const auto& row : Rows(*db_, "CONTACT2")) EXPECT_TRUE(accounts.count(Field(row, "CONTACT2", "ACCOUNTNO")));
  // Each value must fit the declared length of its column; this assumes ReadRow gives values in
  // the order of t.fields.
  for (const TableDef& t : AllTables())
    for (const auto& row : Rows(*db_, std::string(t.name).c_str()))
      for (size_t i = 0; i < row.size(); ++i)
        ASSERT_LE(row[i].size(), static_cast<size_t>(t.fields[i].length)) << t.name << "." << t.fields[i].name;

  // The dictionary lists user fields that CONTACT2 has.
  auto dictionary = Rows(*db_, "CONTUDEF");
  ASSERT_GE(dictionary.size(), 4u);
  for (const auto& row : dictionary) {
    std::string name = Field(row, "CONTUDEF", "FIELD_NAME");
    EXPECT_EQ(name[0], 'U');
    // A user field listed in the dictionary must exist as a column of CONTACT2; FindField is
    // negative when it does not.
    EXPECT_GE(FindField(*FindTable("CONTACT2"), name), 0) << name;
  }
}

TEST_F(SampleDataTest, HoldsDuplicatesOfEveryKind) {
  // With 3000 contacts, this means between about 7% and 20% of the entries are second entries.
  EXPECT_GT(summary_.duplicates, 200);
  EXPECT_LT(summary_.duplicates, 600);
  for (const char* kind : {"typo", "nickname", "company form", "street type", "direction", "unit", "phone format",
                           "format", "moved digits", "exact"})
    EXPECT_GT(summary_.duplicatesByKind[kind], 5) << kind;

  // In the data: the same person at the same company and phone under a second account, and
  // entries of one phone number whose names differ (nicknames, typos).
  std::map<std::string, std::vector<std::string>> namesByPhone;
  for (const auto& row : Rows(*db_, "CONTACT1"))
    namesByPhone[Field(row, "CONTACT1", "PHONE1")].push_back(Field(row, "CONTACT1", "CONTACT"));
  int same = 0, different = 0;
  // Only the first two names under each phone are compared: equal names count exact-style
  // duplicates, and differing names count nickname or typo ones.
  for (const auto& [phone, names] : namesByPhone) {
    if (names.size() < 2) continue;
    (names[0] == names[1] ? same : different)++;
  }
  EXPECT_GT(same, 50);
  EXPECT_GT(different, 20);
}

TEST_F(SampleDataTest, SameSeedSameContacts) {
  testing::TempFolder other;
  auto again = testing::OpenNew(other);
  // Both databases share one folder under different file names.
  auto different = testing::OpenNew(other, "different.db");
  std::string error;
  ASSERT_TRUE(FillSampleData(*again, 3000, 7, nullptr, &error));
  ASSERT_TRUE(FillSampleData(*different, 3000, 8, nullptr, &error));
  EXPECT_EQ(Rows(*again, "CONTACT1"), Rows(*db_, "CONTACT1"));
  EXPECT_EQ(Rows(*again, "CONTHIST"), Rows(*db_, "CONTHIST"));
  // A different seed must change the contacts, so the output is not fixed regardless of seed.
  EXPECT_NE(Rows(*different, "CONTACT1"), Rows(*db_, "CONTACT1"));
}

// The contacts drawn in-process are the rows written, and a second entry differs from the first
// entry of its contact only in what its kind changes.
TEST_F(SampleDataTest, SecondEntriesKnowTheirContactAndChangeOnlyWhatTheirKindSays) {
  // The same seed as SetUp replays the draws, so the contact with serial n must be row n-1.
  SampleContacts contacts(7);
  ASSERT_TRUE(contacts.Ready());
  const auto rows = Rows(*db_, "CONTACT1");
  std::map<int64_t, SampleContact> firsts;
  std::map<std::string, std::set<std::string>> changedByKind;
  for (int64_t serial = 1; serial <= 3000; ++serial) {
    const SampleContact c = contacts.Next();
    const auto& row = rows[static_cast<size_t>(serial - 1)];
    // CONTACT and ADDRESS1 are cut to 40 characters when written; PHONE1 is compared whole.
    EXPECT_EQ(Field(row, "CONTACT1", "CONTACT"), c.contact.substr(0, 40));
    EXPECT_EQ(Field(row, "CONTACT1", "ADDRESS1"), c.address1.substr(0, 40));
    EXPECT_EQ(Field(row, "CONTACT1", "PHONE1"), c.phone1);
    // An empty kind marks a first entry, whose person number is its own serial; a second entry
    // names the person of an earlier first entry.
    if (c.kind.empty()) {
      EXPECT_EQ(c.person, serial);
      firsts[serial] = c;
      continue;
    }
    ASSERT_TRUE(firsts.count(c.person)) << serial << " names no earlier first entry";
    const SampleContact& first = firsts[c.person];
    std::set<std::string> changed;
    if (c.contact != first.contact) changed.insert("contact");
    if (c.company != first.company) changed.insert("company");
    // Both address lines are joined, so any change to either one counts as one address change.
    if (c.address1 + " " + c.address2 != first.address1 + " " + first.address2) changed.insert("address");
    if (c.phone1 != first.phone1) changed.insert("phone");
    if (c.zip != first.zip) changed.insert("zip");
    changedByKind[c.kind].insert(changed.begin(), changed.end());
    if (c.kind == "exact") {
      EXPECT_TRUE(changed.empty()) << serial;
    } else {
      EXPECT_FALSE(changed.empty()) << serial << " " << c.kind;
    }
    if (c.kind == "phone format") {
      // A phone format change may only move punctuation: the digits stay the same.
      EXPECT_EQ(Digits(c.phone1), Digits(first.phone1)) << c.phone1;
    }
  }
  using Set = std::set<std::string>;
  // The fields each kind may change; every change seen across all entries of a kind must be in its
  // set.
  const std::map<std::string, Set> allowed = {
      {"typo", {"contact", "company", "address"}}, {"nickname", {"contact"}},
      {"company form", {"company"}},               {"street type", {"address"}},
      {"direction", {"address"}},                  {"unit", {"address"}},
      {"phone format", {"phone"}},                 {"format", {"contact", "company", "address", "zip"}},
      {"moved digits", {"phone", "address", "zip"}}, {"exact", {}}};
  for (const auto& [kind, changed] : changedByKind) {
    ASSERT_TRUE(allowed.count(kind)) << kind;
    for (const std::string& field : changed) EXPECT_TRUE(allowed.at(kind).count(field)) << kind << " changed " << field;
  }
}

TEST_F(SampleDataTest, RefusesADatabaseThatHoldsData) {
  std::string error;
  // Filling must be refused when the table already holds rows, and the count of 3000 shows nothing
  // was added.
  EXPECT_FALSE(FillSampleData(*db_, 10, 7, nullptr, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(db_->Count(*FindTable("CONTACT1")), 3000);
}

}  // namespace
}  // namespace brimlode
