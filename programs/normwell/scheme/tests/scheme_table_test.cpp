// The scheme table: order, search, both adds and deleting ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "scheme_table.h"

namespace normwell {
namespace {

// Collects the Data column in the table's current row order, so that a test can compare the order
// and the contents at once.
std::vector<std::string> DataOf(const SchemeTable& t) {
  std::vector<std::string> d;
  for (const SchemeEntry& e : t.Entries()) d.push_back(e.Data);
  return d;
}

// Case variants sort by their raw bytes: 'C' (0x43) comes before 'c' (0x63), so "ACME" comes
// before "Acme", and "Acme" before "acme".
TEST(SchemeTable, SortsByUpperCasedDataWithCaseVariantsTogetherInByteOrder) {
  SchemeTable t;
  t.Assign({{"zeta", "Z"}, {"Acme", "A"}, {"_x", "U"}, {"ACME", "A"}, {"b", "B"}, {"acme", "A"}});
  t.Sort();
  // '_' (0x5F) lies between 'Z' and 'a': upper-cased, "_X" sorts after "ZETA".
  EXPECT_EQ(DataOf(t), (std::vector<std::string>{"ACME", "Acme", "acme", "b", "zeta", "_x"}));
}

TEST(SchemeTable, IsInSchemeAnswersExactlyWhateverTheOrder) {
  // Entries in the orders that defeat a search by one order over a grid kept in the other: mixed
  // case, bytes between 'Z' and 'a', a hand-edited file in reverse order.
  std::vector<SchemeEntry> entries = {{"apple", "A"}, {"Banana", "B"}, {"[x]", "X"}, {"_under", "U"},
                                      {"Zulu", "Z"},  {"zulu", "z"},   {"APPLE", "A"}, {"\xE9t\xE9", "E"}};
  // A fixed seed makes the shuffles repeat from run to run. Odd rounds search a sorted table and
  // even rounds the assigned order, so IsInScheme must match exactly in both.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(entries.begin(), entries.end(), random);
    SchemeTable t;
    t.Assign(entries);
    if (round % 2) t.Sort();
    for (const SchemeEntry& e : entries) EXPECT_TRUE(t.IsInScheme(e.Data)) << e.Data;
    for (const char* absent : {"Apple", "banana", "ZULU", "", "[x", "\xC9T\xC9", "under"})
      EXPECT_FALSE(t.IsInScheme(absent)) << absent;
  }
}

// Row numbers count from 1. After sorting by upper-cased Data, '1' (0x31) puts "1st Bank" first,
// so row 2 is "FIRST BANK" and row 3 is "First Bank". RowsWithData matches case exactly.
TEST(SchemeTable, AddOneKeepsCaseVariantsAndTurnsABlankStandardIntoRemoval) {
  SchemeTable t;
  t.AddOne("First Bank", "First Bank");
  t.AddOne("FIRST BANK", "");
  t.AddOne("1st Bank", "First Bank");
  EXPECT_EQ(DataOf(t), (std::vector<std::string>{"1st Bank", "FIRST BANK", "First Bank"}));
  EXPECT_EQ(t.Row(2).Standard, "//Remove");
  EXPECT_EQ(t.RowsWithData("First Bank"), std::vector<int>{3});
  EXPECT_TRUE(t.RowsWithData("first bank").empty());
  EXPECT_TRUE(t.IsInScheme("FIRST BANK"));
}

TEST(SchemeTable, AddManyReportsConflictsBlanksAndRefusedValues) {
  SchemeTable t;
  t.Assign({{"A", "x"}, {"B", "x"}, {"C", "x"}, {"D", "x"}, {"E", "x"}, {"F", "x"}, {"G", "x"}});

  // Seven conflicts: the message names the first five and ends with "as well as others".
  BulkAddResult all = t.AddMany({"A", "B", "C", "D", "E", "F", "G"}, "S");
  EXPECT_EQ(all.added, 0);
  EXPECT_EQ(all.ConflictMessage(),
            "The following could not be entered in the current scheme because they already exist there: "
            "\"A\", \"B\", \"C\", \"D\", \"E\" as well as others.");

  // " new " is counted as added, and the plain "new" after it conflicts with it, so surrounding
  // spaces do not keep two values apart. The "  " value sets blankSelected. The newline value and
  // the 255-character value are refused. The blank standard "  " is stored as "//Remove".
  BulkAddResult one = t.AddMany({" new ", "A", "  ", "new", "bad\nline", std::string(255, 'L')}, "  ");
  EXPECT_EQ(one.added, 1);  // the second "new" conflicts with the first of the same pass
  EXPECT_TRUE(one.blankSelected);
  EXPECT_EQ(one.conflicts, (std::vector<std::string>{"A", "new"}));
  EXPECT_EQ(one.ConflictMessage(),
            "The following could not be entered in the current scheme because they already exist there: "
            "\"A\", \"new\".");
  EXPECT_EQ(one.refused.size(), 2u);
  EXPECT_NE(one.RefusedMessage().find("2 selected values could not be added"), std::string::npos);
  EXPECT_EQ(t.Row(t.RowsWithData("new").at(0)).Standard, "//Remove");

  // A single conflict gets the singular sentence. An empty selection clears anySelected and gives
  // no message.
  BulkAddResult single = t.AddMany({"B"}, "S");
  EXPECT_EQ(single.ConflictMessage(),
            "\"B\" could not be added to the current scheme because it already exists there.");
  BulkAddResult none = t.AddMany({}, "S");
  EXPECT_FALSE(none.anySelected);
  EXPECT_EQ(none.ConflictMessage(), "");
}

TEST(SchemeTable, DeletesARangeKeepingTheOrderOfTheRest) {
  SchemeTable t;
  t.Assign({{"e", "5"}, {"a", "1"}, {"c", "3"}, {"b", "2"}, {"d", "4"}});
  // Rows 2 to 4 of the unsorted order e, a, c, b, d are a, c and b, so deleting them leaves e, d.
  // The end row is included in the range.
  t.DeleteRows(2, 4);
  EXPECT_EQ(DataOf(t), (std::vector<std::string>{"e", "d"}));
  EXPECT_FALSE(t.IsInScheme("a"));
  EXPECT_TRUE(t.IsInScheme("d"));
  // An end row past the last row deletes through to the end.
  t.DeleteRows(1, 9);
  EXPECT_EQ(t.Count(), 0);
}

TEST(SchemeTable, SchemeTextProblemRefusesWhatALineCannotHold) {
  // 254 characters pass and 255 are refused. A tab is allowed; CR, LF and NUL are refused. The
  // explicit length 3 keeps the NUL inside the string.
  EXPECT_FALSE(SchemeTextProblem("Data", std::string(254, 'x')));
  EXPECT_FALSE(SchemeTextProblem("Data", "tab\tinside"));
  for (const std::string& bad : {std::string(255, 'x'), std::string("a\rb"), std::string("a\nb"),
                                 std::string("a\0b", 3)}) {
    auto problem = SchemeTextProblem("Standard", bad);
    ASSERT_TRUE(problem) << bad.size();
    // The message starts with the field's name and an opening quote.
    EXPECT_EQ(problem->rfind("Standard \"", 0), 0u) << *problem;
  }
}

}  // namespace
}  // namespace normwell
