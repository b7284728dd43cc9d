#include "filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brimlode {
namespace {

// Evaluates an expression on one CONTACT1 record given as field-name/value pairs.
bool Matches(const std::string& expression, std::initializer_list<std::pair<const char*, std::string>> record) {
  const TableDef& table = *FindTable("CONTACT1");
  std::string error;
  auto filter = FilterExpression::Parse(expression, table, &error);
  EXPECT_TRUE(filter) << expression << ": " << error;
  if (!filter) return false;
  std::vector<std::string> values;
  for (int field : filter->Fields()) {
    std::string value;
    for (const auto& [name, v] : record)
      if (FindField(table, name) == field) value = v;
    values.push_back(value);
  }
  return filter->Matches(values);
}

std::string Repeat(const std::string& piece, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += piece;
  return text;
}

struct Case {
  const char* expression;
  bool expected;
};

TEST(FilterTest, DbaseComparisonsAndFunctions) {
  const std::initializer_list<std::pair<const char*, std::string>> record = {
      {"CITY", "Boston"}, {"STATE", "MA"}, {"COMPANY", "  Acme Tools Inc. "}, {"ZIP", "02134"}, {"KEY1", ""}};
  const Case cases[] = {
      // = is a prefix test of the left side; == compares whole texts.
      {"CITY='Boston'", true},
      {"CITY='Bos'", true},
      {"CITY=''", true},
      {"CITY='Boston '", false},
      {"CITY='Bostonian'", false},
      {"CITY='boston'", false},
      {"CITY=='Boston'", true},
      {"CITY=='Bos'", false},
      {"CITY<>'Bos'", false},
      {"CITY#'Denver'", true},
      {"CITY!='Boston'", false},
      {"city = \"Boston\"", true},
      // ordering compares the left side cut to the right side's length, byte by byte
      {"CITY<'C'", true},
      {"CITY>'Bostom'", true},
      {"CITY>='Bosz'", false},
      {"CITY<='Bos'", true},
      {"ZIP>='02000' .AND. ZIP<'03000'", true},
      // $ : contained in
      {"'ost' $ CITY", true},
      {"'OST' $ CITY", false},
      {"'' $ CITY", false},
      {"CITY $ 'Greater Boston Area'", true},
      // logic and precedence: .NOT. binds tighter than .AND., .AND. tighter than .OR.
      {"CITY='Boston' .AND. STATE='MA'", true},
      {"CITY='Boston' .AND. STATE='NY'", false},
      {"STATE='NY' .OR. STATE='MA'", true},
      {".NOT. STATE='MA'", false},
      {".not. STATE='NY' .and. CITY='B'", true},
      {"STATE='NY' .AND. CITY='X' .OR. CITY='B'", true},
      {"STATE='NY' .AND. (CITY='X' .OR. CITY='B')", false},
      {".T. .AND. .NOT. .F.", true},
      // functions
      {"UPPER(CITY)=='BOSTON'", true},
      {"LOWER(STATE)=='ma'", true},
      {"ALLTRIM(COMPANY)=='Acme Tools Inc.'", true},
      {"TRIM(COMPANY)=='  Acme Tools Inc.'", true},
      {"RTRIM(COMPANY)==TRIM(COMPANY)", true},
      {"LTRIM(COMPANY)=='Acme Tools Inc. '", true},
      {"SUBSTR(CITY,2,3)=='ost'", true},
      {"SUBSTR(CITY,4)=='ton'", true},
      {"SUBSTR(CITY,0,2)==''", true},
      {"SUBSTR(CITY,9)==''", true},
      {"LEFT(ZIP,3)=='021'", true},
      {"RIGHT(ZIP,2)=='34'", true},
      {"RIGHT(ZIP,99)=='02134'", true},
      {"LEN(CITY)=6", true},
      {"LEN(CITY)+1>6.5", true},
      {"LEN(CITY)-6=0", true},
      {"-LEN(CITY)<0", true},
      {"EMPTY(KEY1)", true},
      {"EMPTY(CITY)", false},
      {"AT('ton',CITY)=4", true},
      {"AT('x',CITY)=0", true},
      {"CITY+', '+STATE=='Boston, MA'", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Matches(c.expression, record), c.expected) << c.expression;
}

TEST(FilterTest, BytesAboveAsciiAreComparedUnsignedAndNotCaseFolded) {
  EXPECT_TRUE(Matches("CITY > 'Z'", {{"CITY", "\xC9vry"}}));
  EXPECT_TRUE(Matches("UPPER(CITY) == '\xE9VRY'", {{"CITY", "\xE9vry"}}));
}

TEST(FilterTest, RefusesWhatItCannotEvaluate) {
  const TableDef& table = *FindTable("CONTACT1");
  const char* refused[] = {
      "",                       // the caller treats an empty expression as no filter
      "CITY",                   // not a logical value
      "CITY='Boston",           // string not closed
      "CITY='Boston' .AND.",    // ends too early
      "CITY='Boston' STATE='MA'",
      "(CITY='Boston'",
      "CITY='Boston')",
      "NOSUCH='x'",             // unknown field
      "UREGION='East'",         // a field of another table
      "FOO(CITY)",              // unknown function
      "UPPER(CITY,1)=='X'",     // wrong number of arguments
      "SUBSTR(CITY)=='X'",
      "LEFT(CITY,'1')=='X'",    // wrong type of argument
      "CITY=1",                 // a string compared with a number
      "LEN(CITY)",              // a number is no condition
      "'a' $ 1",
      "CITY .AND. STATE",
      ".NOT. CITY",
      ".T. = .T.",
      "CITY - STATE == ''",
      "CITY ~ 'x'",
      ".XOR.",
      "CITY = 'a' .AN. STATE = 'b'",
      "CITY = 'a'; DROP TABLE CONTACT1",
  };
  for (const char* text : refused) {
    std::string error;
    EXPECT_EQ(FilterExpression::Parse(text, table, &error), nullptr) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// Expressions come off the wire, up to a mebibyte: nesting that would exhaust the stack while
// parsing, evaluating or freeing is refused; ordinary nesting still parses.
TEST(FilterTest, RefusesNestingTooDeepToEvaluate) {
  const TableDef& table = *FindTable("CONTACT1");
  const int deep = 200000;
  const std::string refused[] = {
      Repeat("(", deep) + "CITY='a'" + Repeat(")", deep),
      Repeat(".NOT. ", deep) + "CITY='a'",
      Repeat("-", deep) + "1=1",
      "CITY='a'" + Repeat(" .OR. CITY='a'", deep),
      Repeat("'a'+", deep) + "'a'=CITY",
      Repeat("UPPER(", deep) + "CITY" + Repeat(")", deep) + "='A'",
  };
  for (const std::string& text : refused) {
    std::string error;
    EXPECT_EQ(FilterExpression::Parse(text, table, &error), nullptr) << text.substr(0, 40);
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(Matches(Repeat("(", 100) + "CITY='B'" + Repeat(")", 100), {{"CITY", "Boston"}}));
  EXPECT_TRUE(Matches("CITY='x'" + Repeat(" .OR. CITY='x'", 100) + " .OR. CITY='B'", {{"CITY", "Boston"}}));
}

// The server evaluates a filter on every record at a first-record move: a filter too
// long, with too many terms, or making too many bytes per record is refused; a sizeable ordinary
// one is not.
TEST(FilterTest, RefusesFiltersTooCostlyToRun) {
  const TableDef& table = *FindTable("CONTACT1");
  const std::string refused[] = {
      "CITY='a'" + Repeat(" .OR. CITY='a'", 16383),  // 230 KB of terms
      "1=1" + Repeat(" .OR. 1=1", 800),              // under 8 KB, 3,200 terms
      "LEN(COMPANY" + Repeat("+COMPANY", 80) + ")>0",  // sums of sums: megabytes per record
      "CITY='" + std::string(9000, 'x') + "'",
  };
  for (const std::string& text : refused) {
    std::string error;
    EXPECT_EQ(FilterExpression::Parse(text, table, &error), nullptr) << text.substr(0, 40);
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(Matches("LEN(COMPANY" + Repeat("+COMPANY", 10) + ")=0" + Repeat(" .OR. STATE='MA'", 60),
                      {{"STATE", "MA"}}));
}

TEST(FilterTest, ReadsEachFieldOnce) {
  std::string error;
  auto filter = FilterExpression::Parse("CITY='a' .OR. STATE='b' .OR. city='c'", *FindTable("CONTACT1"), &error);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->Fields().size(), 2u);
}

}  // namespace
}  // namespace brimlode
