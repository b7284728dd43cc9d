/*
 * Builds sample contacts from a seed and writes them into an empty contact database. A splitmix
 * Random drives every choice: NameList draws census names in proportion to their frequencies, and
 * NewContact fills a Contact with parts picked from the tables here. SampleContacts::Next makes a
 * new Contact or, once one exists, sometimes a second entry of an earlier one, changed in one way
 * by Duplicate; Contact::Row turns the parts into field strings. FillSampleData checks that every
 * table is empty, then writes, in one transaction through Writer, the CONTUDEF rows and each
 * contact's rows, taking the rows' extra values from a second Random so they do not shift the
 * contact stream.
 */
#include "sample_data.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

#include "census_names.h"

namespace brimlode {
namespace {

// splitmix64: small, fast and the same on every platform, so a seed always gives the same data.
class Random {
 public:
  // The state starts at the seed, so two generators made with the same seed return the same
  // sequence.
  explicit Random(uint64_t seed) : state_(seed) {}
  // The state only ever grows by the fixed step; the shifts and multiplications mix a copy of it
  // into the value returned.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in [0, n).
  size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }
  // Inclusive at both ends: Between(1, 12) is Below(12), a value from 0 to 11, plus 1, so a value
  // from 1 to 12.
  int Between(int low, int high) { return low + static_cast<int>(Below(static_cast<size_t>(high - low + 1))); }
  // Chance(25) holds when Below(100) gives one of 0 to 24, which is 25 of its 100 values.
  bool Chance(int percent) { return Below(100) < static_cast<size_t>(percent); }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) {
    // The array's length comes from its type, so Pick works on the constexpr tables without a
    // count being passed.
    return items[Below(N)];
  }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    // Every caller in this file passes a non-empty vector.
    return items[Below(items.size())];
  }

 private:
  // Advanced by every Next call; every draw anywhere goes through it.
  uint64_t state_;
};

// Names with their census frequencies, drawn in proportion to them.
class NameList {
 public:
  // Each line is a name, spaces, then a weight; the name ends at the first space. A line with no
  // space or one that starts with a space is skipped. Inside the weight, only digits count, so
  // "1.234" reads as 1234, and reading stops at the next space. A weight of 0, or a line whose
  // weight is missing, counts as 1. cumulative_ holds running totals: weights 5, 0 and 3 give 5, 6
  // and 9.
  explicit NameList(std::string_view text) {
    uint64_t total = 0;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t eol = text.find('\n', pos);
      if (eol == std::string_view::npos) eol = text.size();
      std::string_view line = text.substr(pos, eol - pos);
      // The step past the newline also ends the loop after a last line that has none, since pos
      // then passes text.size().
      pos = eol + 1;
      size_t nameEnd = line.find(' ');
      if (nameEnd == 0 || nameEnd == std::string_view::npos) continue;
      // The frequency in thousandths of a percent; the rarest names still get a chance.
      std::string_view rest = line.substr(nameEnd);
      // When nothing but spaces follows the name, digits is npos, the loop below does not run and
      // the weight stays 0, which then counts as 1.
      size_t digits = rest.find_first_not_of(' ');
      uint64_t weight = 0;
      for (size_t i = digits; i < rest.size() && rest[i] != ' '; ++i)
        if (rest[i] >= '0' && rest[i] <= '9') weight = weight * 10 + static_cast<uint64_t>(rest[i] - '0');
      // total rises by at least 1 for each name, so each name can be drawn and cumulative_ rises
      // strictly.
      total += std::max<uint64_t>(weight, 1);
      names_.push_back(ProperCase(line.substr(0, nameEnd)));
      cumulative_.push_back(total);
    }
  }
  // point falls in [0, total); upper_bound finds the first running total above it, so each name
  // gets as many points as its weight. With totals 5, 6 and 9, points 0 to 4 give the first name,
  // 5 the second and 6 to 8 the third. At least one name is needed; FillSampleData checks Ready
  // before any draw.
  const std::string& Draw(Random& random) const {
    uint64_t point = random.Next() % cumulative_.back();
    size_t i = static_cast<size_t>(std::upper_bound(cumulative_.begin(), cumulative_.end(), point) - cumulative_.begin());
    return names_[i];
  }
  // A NameList whose text held no usable line is empty, which makes SampleContacts::Ready false.
  bool empty() const { return names_.empty(); }

 private:
  // Keeps the first character and lowers every later ASCII capital, except a third letter after
  // "Mc": "MCDONALD" becomes "Mc", then "D" stays, giving "McDonald". Other characters pass
  // through as they are.
  static std::string ProperCase(std::string_view upper) {
    std::string name;
    for (size_t i = 0; i < upper.size(); ++i) {
      char c = upper[i];
      bool capital = i == 0 || (i == 2 && name.starts_with("Mc"));
      name += (!capital && c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return name;
  }
  // names_ and cumulative_ run in parallel: entry i of one belongs to entry i of the other.
  std::vector<std::string> names_;
  std::vector<uint64_t> cumulative_;
};

// zip3 gives the first three digits of a generated ZIP code; areaCode is the area code of every
// phone number made for the city.
struct City {
  const char* name;
  const char* state;
  const char* zip3;
  const char* areaCode;
};

// Drawn with equal chance by NewContact; the two entries named Portland lie in different states
// and are separate entries.
constexpr City kCities[] = {
    {"Boston", "MA", "021", "617"},        {"Worcester", "MA", "016", "508"},     {"Springfield", "MA", "011", "413"},
    {"Providence", "RI", "029", "401"},    {"Hartford", "CT", "061", "860"},      {"New Haven", "CT", "065", "203"},
    {"New York", "NY", "100", "212"},      {"Brooklyn", "NY", "112", "718"},      {"Buffalo", "NY", "142", "716"},
    {"Albany", "NY", "122", "518"},        {"Philadelphia", "PA", "191", "215"},  {"Pittsburgh", "PA", "152", "412"},
    {"Newark", "NJ", "071", "973"},        {"Baltimore", "MD", "212", "410"},     {"Washington", "DC", "200", "202"},
    {"Richmond", "VA", "232", "804"},      {"Charlotte", "NC", "282", "704"},     {"Raleigh", "NC", "276", "919"},
    {"Atlanta", "GA", "303", "404"},       {"Miami", "FL", "331", "305"},         {"Orlando", "FL", "328", "407"},
    {"Tampa", "FL", "336", "813"},         {"Jacksonville", "FL", "322", "904"},  {"Nashville", "TN", "372", "615"},
    {"Memphis", "TN", "381", "901"},       {"Louisville", "KY", "402", "502"},    {"Cleveland", "OH", "441", "216"},
    {"Columbus", "OH", "432", "614"},      {"Cincinnati", "OH", "452", "513"},    {"Detroit", "MI", "482", "313"},
    {"Grand Rapids", "MI", "495", "616"},  {"Chicago", "IL", "606", "312"},       {"Indianapolis", "IN", "462", "317"},
    {"Milwaukee", "WI", "532", "414"},     {"Minneapolis", "MN", "554", "612"},   {"St. Louis", "MO", "631", "314"},
    {"Kansas City", "MO", "641", "816"},   {"Omaha", "NE", "681", "402"},         {"Des Moines", "IA", "503", "515"},
    {"Dallas", "TX", "752", "214"},        {"Houston", "TX", "770", "713"},       {"Austin", "TX", "787", "512"},
    {"San Antonio", "TX", "782", "210"},   {"Oklahoma City", "OK", "731", "405"}, {"New Orleans", "LA", "701", "504"},
    {"Denver", "CO", "802", "303"},        {"Salt Lake City", "UT", "841", "801"}, {"Phoenix", "AZ", "850", "602"},
    {"Tucson", "AZ", "857", "520"},        {"Albuquerque", "NM", "871", "505"},   {"Las Vegas", "NV", "891", "702"},
    {"Los Angeles", "CA", "900", "213"},   {"San Diego", "CA", "921", "619"},     {"San Francisco", "CA", "941", "415"},
    {"San Jose", "CA", "951", "408"},      {"Sacramento", "CA", "958", "916"},    {"Portland", "OR", "972", "503"},
    {"Seattle", "WA", "981", "206"},       {"Spokane", "WA", "992", "509"},       {"Boise", "ID", "837", "208"},
    {"Anchorage", "AK", "995", "907"},     {"Honolulu", "HI", "968", "808"},      {"Burlington", "VT", "054", "802"},
    {"Portland", "ME", "041", "207"},      {"Manchester", "NH", "031", "603"},
};

// Drawn with equal chance; a street type may follow, and a direction may come before.
constexpr const char* kStreetNames[] = {
    "Main", "Oak", "Maple", "Cedar", "Pine", "Elm", "Washington", "Lake", "Hill", "Park", "Walnut", "Spring",
    "Ridge", "Church", "Willow", "Mill", "Sunset", "Highland", "Jackson", "Franklin", "Lincoln", "Madison",
    "Jefferson", "Center", "Chestnut", "River", "Union", "Market", "Water", "Broad", "Commerce", "Harbor",
    "Summit", "Meadow", "Forest", "Prospect", "Pleasant", "School", "Front", "Adams", "King", "Liberty",
    "Dogwood", "Birch", "Orchard", "Valley", "Industrial", "Second", "Third", "Fifth"};

// A word and the ways people write it; the first is the whole word. Unused places are null.
struct Spellings {
  // The spellings in order, followed by nulls; all four places may be used.
  const char* forms[4];
  // Counts up to the first null: {"Street", "St", "St."} gives 3 and {"LLC", "L.L.C."} gives 2.
  int Count() const {
    int n = 0;
    while (n < 4 && forms[n] != nullptr) ++n;
    return n;
  }
};

// Street, Avenue and Road stand twice: they are the commonest.
constexpr Spellings kStreetTypes[] = {
    {{"Street", "St", "St."}},      {{"Avenue", "Ave", "Ave."}},   {{"Road", "Rd", "Rd."}},
    {{"Boulevard", "Blvd", "Blvd."}}, {{"Drive", "Dr", "Dr."}},    {{"Lane", "Ln", "Ln."}},
    {{"Court", "Ct", "Ct."}},       {{"Place", "Pl", "Pl."}},      {{"Parkway", "Pkwy", "Pkwy."}},
    {{"Highway", "Hwy", "Hwy."}},   {{"Circle", "Cir", "Cir."}},   {{"Terrace", "Ter", "Ter."}},
    {{"Street", "St", "St."}},      {{"Avenue", "Ave", "Ave."}},   {{"Road", "Rd", "Rd."}},
};

// The four compass points come first and are drawn more often than the four between them.
constexpr Spellings kDirections[] = {
    {{"North", "N", "N."}},  {{"South", "S", "S."}},  {{"East", "E", "E."}},  {{"West", "W", "W."}},
    {{"Northeast", "NE", "N.E.", "North East"}}, {{"Northwest", "NW", "N.W.", "North West"}},
    {{"Southeast", "SE", "S.E.", "South East"}}, {{"Southwest", "SW", "S.W.", "South West"}},
};

// Secondary units; "#" is written against the number ("#200").
constexpr Spellings kUnits[] = {
    {{"Suite", "Ste", "Ste.", "#"}}, {{"Floor", "Fl", "Fl.", "Flr"}}, {{"Apartment", "Apt", "Apt.", "#"}},
    {{"Building", "Bldg", "Bldg."}}, {{"Room", "Rm", "Rm."}},
};
// In the same order as the rows of kUnits, so the index Weighted returns for kUnits can be
// switched on by kind.
enum UnitKind { kSuite, kFloor, kApartment, kBuilding, kRoom };

// Company suffixes; those after kAnySuffix are drawn only for the company names that take them.
constexpr Spellings kCompanySuffixes[] = {
    {{"Incorporated", "Inc.", "Inc"}}, {{"Corporation", "Corp.", "Corp"}}, {{"Limited", "Ltd.", "Ltd"}},
    {{"LLC", "L.L.C."}},               {{"Associates", "Assoc."}},         {{"Company", "Co.", "Co"}},
    {{"LLP", "L.L.P."}},
};
// anySuffix draws Below(kAnySuffix), so only the first five rows, Incorporated to Associates, can
// be drawn freely.
constexpr int kAnySuffix = 5;
// Row of Company; MakeCompany sets it with form 1 ("Co.") after a city name and form 0 after
// "The".
constexpr int kCompany = 5;
// Row of LLP, set only on names of two joined last names.
constexpr int kLlp = 6;

// Trades end many company names and also fill UINDUSTRY in CONTACT2.
constexpr const char* kTrades[] = {
    "Plumbing",   "Electric",     "Construction", "Landscaping", "Consulting",       "Data Systems",
    "Software",   "Manufacturing", "Insurance",   "Realty",      "Dental Group",     "Medical Group",
    "Accounting", "Printing",     "Trucking",     "Foods",       "Bakery",           "Caf\xE9",
    "Auto Repair", "Hardware",    "Engineering",  "Marketing",   "Financial Services", "Travel",
    "Logistics",  "Supply",       "Industries",   "Technologies", "Design",          "Optical",
    "Roofing",    "Furniture",    "Graphics",     "Staffing",    "Veterinary Clinic", "Landscape Architects"};

// Words that open company names, with "The" before them in one shape.
constexpr const char* kCompanyWords[] = {
    "Northeast", "Pacific", "Atlantic", "Summit", "Keystone", "Pioneer", "Liberty", "Premier", "Heritage",
    "Evergreen", "Golden Gate", "Great Lakes", "Blue Ridge", "Midwest", "Coastal", "United", "American",
    "National", "Allied", "Precision", "Capital", "Frontier", "Cornerstone", "Riverside", "Lakeside"};

// Titles for the contact and for a second person in CONTSUPP.
constexpr const char* kTitles[] = {
    "President", "Vice President", "Owner", "Office Manager", "Purchasing Manager", "Sales Manager",
    "Director of Operations", "Controller", "CEO", "CFO", "Marketing Director", "Account Executive",
    "Engineer", "Administrative Assistant", "General Manager", "Partner", "Buyer", "IT Manager"};

// The empty entry leaves about one contact in ten with no department.
constexpr const char* kDepartments[] = {"Sales", "Purchasing", "Accounting", "Operations", "Marketing",
                                        "Engineering", "Administration", "Customer Service", "IT", ""};

// Redrawn for every second entry, so the two entries of one contact usually show different
// sources.
constexpr const char* kSources[] = {"Trade Show", "Referral", "Web Site", "Cold Call", "Advertisement",
                                    "Mailing", "Seminar", "Partner"};
// Drawn with equal chance for every contact, second entries included.
constexpr const char* kKey1[] = {"Customer", "Prospect", "Vendor", "Former Customer", "Partner", "Press"};
// The region is also written to UREGION in CONTACT2.
constexpr const char* kKey2[] = {"Northeast", "Southeast", "Midwest", "Southwest", "West", "Central"};
// Drawn as the contact's owner and creator, and separately for LASTUSER and USALESREP.
constexpr const char* kUsers[] = {"MASTER", "JSMITH", "KLEE", "RGARCIA", "ANGUYEN", "TBROWN"};
// One of these goes into the REF field of each history row.
constexpr const char* kActivities[] = {"Call back about proposal", "Sent brochure", "Meeting at their office",
                                       "Quoted annual contract", "Left message", "Demo scheduled",
                                       "Follow-up on invoice", "Thank-you letter"};

// A name can appear several times, and two names can share one short form; Duplicate collects
// every short form listed for a first name.
constexpr std::pair<const char*, const char*> kNicknames[] = {
    {"Robert", "Bob"},      {"Robert", "Rob"},     {"William", "Bill"},   {"William", "Will"},
    {"James", "Jim"},       {"John", "Jack"},      {"Michael", "Mike"},   {"Richard", "Rick"},
    {"Richard", "Dick"},    {"Thomas", "Tom"},     {"Charles", "Chuck"},  {"Charles", "Charlie"},
    {"Joseph", "Joe"},      {"Christopher", "Chris"}, {"Daniel", "Dan"},  {"Matthew", "Matt"},
    {"Anthony", "Tony"},    {"Donald", "Don"},     {"Steven", "Steve"},   {"Stephen", "Steve"},
    {"Edward", "Ed"},       {"Kenneth", "Ken"},    {"Ronald", "Ron"},     {"Timothy", "Tim"},
    {"Gregory", "Greg"},    {"Patrick", "Pat"},    {"Peter", "Pete"},     {"Samuel", "Sam"},
    {"Benjamin", "Ben"},    {"Nicholas", "Nick"},  {"Jonathan", "Jon"},   {"Andrew", "Andy"},
    {"Joshua", "Josh"},     {"Lawrence", "Larry"}, {"Gerald", "Jerry"},   {"Raymond", "Ray"},
    {"Jeffrey", "Jeff"},    {"Douglas", "Doug"},   {"Frederick", "Fred"}, {"Alexander", "Alex"},
    {"Theodore", "Ted"},    {"Elizabeth", "Liz"},  {"Elizabeth", "Beth"}, {"Margaret", "Peggy"},
    {"Margaret", "Maggie"}, {"Patricia", "Patty"}, {"Jennifer", "Jenny"}, {"Susan", "Sue"},
    {"Deborah", "Debbie"},  {"Barbara", "Barb"},   {"Katherine", "Kathy"}, {"Catherine", "Cathy"},
    {"Christine", "Chris"}, {"Rebecca", "Becky"},  {"Kimberly", "Kim"},   {"Cynthia", "Cindy"},
    {"Pamela", "Pam"},      {"Victoria", "Vicky"}, {"Judith", "Judy"},    {"Sandra", "Sandy"},
    {"Jessica", "Jess"},    {"Dorothy", "Dottie"}, {"Jacqueline", "Jackie"}, {"Michelle", "Shelly"},
};

// A spelled word: which word of its table (-1 for none) and which of its spellings.
struct Spelled {
  // -1 means the part is absent; otherwise an index into the table the part belongs to.
  int which = -1;
  // Index into that row's forms; it means nothing when which is -1.
  int form = 0;
  // Row and the address methods test this before reading which or form.
  bool present() const { return which >= 0; }
};

// A different spelling of the same word.
int OtherForm(Random& random, const Spellings& s, int form) {
  // Adds 1 to Count() - 1 places and wraps, so the form returned always differs from the one
  // given. With 3 forms and form 1, Below(2) gives 0 or 1 and the result is 2 or 0. Each call here
  // is on a row with at least two forms.
  return (form + 1 + static_cast<int>(random.Below(static_cast<size_t>(s.Count() - 1)))) % s.Count();
}

// The phone writings people use; the first is the commonest.
enum PhoneFormat { kParenSpace, kDashes, kPeriods, kParenTight, kBlanks, kSlash, kPhoneFormats };

// Format kParenSpace, and any value not listed, gives "(617) 234-5678"; kPhoneFormats counts the
// six formats.
std::string FormatPhone(const std::string& area, const std::string& exchange, const std::string& line, int format) {
  switch (format) {
    case kDashes: return area + "-" + exchange + "-" + line;
    case kPeriods: return area + "." + exchange + "." + line;
    case kParenTight: return "(" + area + ")" + exchange + "-" + line;
    case kBlanks: return area + " " + exchange + " " + line;
    case kSlash: return area + "/" + exchange + "-" + line;
    default: return "(" + area + ") " + exchange + "-" + line;
  }
}

// Leading zeros are kept, so Digits(random, 4) may return "0042".
std::string Digits(Random& random, int n) {
  std::string d;
  for (int i = 0; i < n; ++i) d += static_cast<char>('0' + random.Below(10));
  return d;
}

// Every format starts with the three area-code digits, so the first three characters of the result
// are the area code: "(617) 234-5678" gives "6172345678".
std::string PhoneDigits(const std::string& phone) {
  std::string d;
  for (char c : phone)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// Exchanges from 200 to 999, never the 555 of fiction films.
std::string NewExchange(Random& random) {
  // A drawn 555 becomes 556, which therefore comes up twice as often as any other exchange.
  int exchange = random.Between(200, 998);
  if (exchange == 555) exchange = 556;
  return std::to_string(exchange);
}

// The area code comes from the city; the exchange and the line are drawn fresh.
std::string NewPhone(Random& random, const City& city, int format) {
  return FormatPhone(city.areaCode, NewExchange(random), Digits(random, 4), format);
}

// Removes only periods and commas: "1200 N. Oak St., Ste. 300" becomes "1200 N Oak St Ste 300".
std::string WithoutPunctuation(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != '.' && c != ',') t += c;
  return t;
}

// Only ASCII a to z change; every other byte stays as it is.
std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// Replaces only the first place where from appears; without one, text comes back unchanged.
std::string ReplaceWord(const std::string& text, std::string_view from, std::string_view to) {
  size_t at = text.find(from);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + std::string(to) + text.substr(at + from.size());
}

// One contact as the generator builds it: its parts, from which the row's fields are written.
struct Contact {
  // Kept as drawn; Last applies upperCase when a row is made.
  std::string first, middle, last;
  // Company: "The" + name + suffix ("Smith Plumbing, Inc.").
  bool article = false;
  // Empty when the contact has no company; Company then returns "" whatever the other company
  // fields hold.
  std::string companyName;
  // Also read by ChangeCompanyForm to choose what a second entry may change.
  Spelled companySuffix;
  // Drawn for every company but shown only when there is a suffix.
  bool commaBeforeSuffix = false;
  bool upperCase = false;  // company and last name typed in capitals
  std::string title, department;
  // Address: number, direction, street, type, then a unit on the first line after a comma or on
  // the second line, or a post-office box on the second line.
  std::string streetNumber, street;
  // Each part is absent when which is -1, and then leaves no word and no extra space.
  Spelled direction, streetType, unit;
  // NewContact sets a post-office box only when there is no unit, so a contact has at most one of
  // the two.
  std::string unitNumber, poBox;
  bool unitOnFirstLine = false;
  bool plain = false;  // periods and commas left out of the company and the address
  // Points into kCities, which lasts for the whole program, so copies of a Contact keep a valid
  // city.
  const City* city = nullptr;
  std::string zip;
  // The first phone number is kept in parts and formatted only in Row, so changes to the format or
  // the digits show up in the row.
  std::string area, exchange, line;
  int phoneFormat = kParenSpace;
  std::string phone2, fax, ext1;
  std::string source, key1, key2, owner;
  // The serial of the first entry; a second entry copies it, so both entries of a contact share
  // one number.
  int64_t person = 0;

  // Builds article, name and suffix, then applies upper case and then plain. Pacific Foods with
  // the article, suffix "Co." and the comma gives "The Pacific Foods, Co."; upper case and plain
  // then make it "THE PACIFIC FOODS CO".
  std::string Company() const {
    if (companyName.empty()) return "";
    std::string c = (article ? "The " : "") + companyName;
    if (companySuffix.present())
      c += (commaBeforeSuffix ? ", " : " ") + std::string(kCompanySuffixes[companySuffix.which].forms[companySuffix.form]);
    if (upperCase) c = UpperCase(c);
    return plain ? WithoutPunctuation(c) : c;
  }
  // The "#" form sits against the number ("#200"); the others take a space ("Ste. 200").
  std::string Unit() const {
    if (!unit.present()) return "";
    const std::string designator = kUnits[unit.which].forms[unit.form];
    return designator == "#" ? designator + unitNumber : designator + " " + unitNumber;
  }
  // Number, optional direction, street, optional type, then ", " and the unit when it goes on the
  // first line: "1200 N. Oak St., Ste. 300". With plain set, periods and commas go, the one before
  // the unit included.
  std::string Address1() const {
    std::string a = streetNumber + " ";
    if (direction.present()) a += std::string(kDirections[direction.which].forms[direction.form]) + " ";
    a += street;
    if (streetType.present()) a += " " + std::string(kStreetTypes[streetType.which].forms[streetType.form]);
    if (unitOnFirstLine && unit.present()) a += ", " + Unit();
    return plain ? WithoutPunctuation(a) : a;
  }
  std::string Address2() const {
    // A unit takes the second line unless it is on the first, which leaves the second line empty;
    // otherwise the line holds the post-office box or is empty.
    if (unit.present()) return unitOnFirstLine ? "" : (plain ? WithoutPunctuation(Unit()) : Unit());
    return poBox;
  }
  // The stored last name stays as drawn, so Typo and other changes keep working on the proper-case
  // form.
  std::string Last() const { return upperCase ? UpperCase(last) : last; }

  // kind is empty for a first entry and names the change for a second one. The contact name joins
  // the first name, the middle initial when there is one, and the last name with single spaces.
  SampleContact Row(const std::string& kind) const {
    SampleContact s;
    s.first = first;
    s.middle = middle;
    s.last = Last();
    s.contact = first + (middle.empty() ? "" : " " + middle) + " " + s.last;
    s.company = Company();
    s.title = title;
    s.department = department;
    s.address1 = Address1();
    s.address2 = Address2();
    s.city = city->name;
    s.state = city->state;
    s.zip = zip;
    s.phone1 = FormatPhone(area, exchange, line, phoneFormat);
    s.phone2 = phone2;
    s.fax = fax;
    s.ext1 = ext1;
    s.source = source;
    s.key1 = key1;
    s.key2 = key2;
    s.owner = owner;
    s.person = person;
    s.kind = kind;
    return s;
  }
};

// The index of an entry drawn with the given weights.
template <size_t N>
int Weighted(Random& random, const int (&weights)[N]) {
  // Subtracts each weight from a point in [0, total) until the point falls inside one. With {40,
  // 15, 25, 10, 10}, point 50 passes the first entry (50 - 40 = 10) and 10 < 15 picks index 1. The
  // total must be above 0, which makes the last return unreachable.
  int total = 0;
  for (int w : weights) total += w;
  int point = static_cast<int>(random.Below(static_cast<size_t>(total)));
  for (size_t i = 0; i < N; ++i) {
    if (point < weights[i]) return static_cast<int>(i);
    point -= weights[i];
  }
  return 0;
}

// Word `which` of a table, in one of its spellings.
Spelled Spell(Random& random, const Spellings& s, int which) {
  // The form is drawn with equal chance among the row's spellings.
  return {which, static_cast<int>(random.Below(static_cast<size_t>(s.Count())))};
}

// Below(7) chooses one of seven equally likely shapes: two last names joined by "&", with "LLP"
// four times in ten; last name and trade with a free suffix; company word and trade with a free
// suffix; city and trade with "Co."; two last names "and Associates"; "The", company word, trade
// and "Company"; or last name and trade alone. The last two last-name shapes and the "Associates"
// shape take no suffix.
void MakeCompany(Random& random, const NameList& last, const City& city, Contact& c) {
  auto suffix = [&](int which, int form) { c.companySuffix = {which, form}; };
  auto anySuffix = [&] {
    const int which = static_cast<int>(random.Below(kAnySuffix));
    c.companySuffix = Spell(random, kCompanySuffixes[which], which);
  };
  c.commaBeforeSuffix = random.Chance(25);
  switch (random.Below(7)) {
    case 0:
      c.companyName = last.Draw(random) + " & " + last.Draw(random);
      if (random.Chance(40)) suffix(kLlp, 0);
      break;
    // The comma operator runs the left side first, so the name's draws from random come before the
    // suffix's.
    case 1: c.companyName = last.Draw(random) + " " + random.Pick(kTrades), anySuffix(); break;
    case 2: c.companyName = std::string(random.Pick(kCompanyWords)) + " " + random.Pick(kTrades), anySuffix(); break;
    case 3: c.companyName = std::string(city.name) + " " + random.Pick(kTrades), suffix(kCompany, 1); break;
    case 4: c.companyName = last.Draw(random) + ", " + last.Draw(random) + " and Associates"; break;
    case 5:
      c.article = true;
      c.companyName = std::string(random.Pick(kCompanyWords)) + " " + random.Pick(kTrades);
      suffix(kCompany, 0);
      break;
    default: c.companyName = last.Draw(random) + " " + random.Pick(kTrades); break;
  }
}

// Draws happen in a fixed order from one stream, so any change to what is drawn, or to the order
// of the draws, changes every later contact of a seed. About 8 contacts in 100 get no company and
// 15 in 100 get a middle initial.
Contact NewContact(Random& random, const NameList& last, const NameList& female, const NameList& male) {
  Contact c;
  c.first = random.Chance(50) ? female.Draw(random) : male.Draw(random);
  // A capital letter and a period, such as "K.".
  if (random.Chance(15)) c.middle = std::string(1, static_cast<char>('A' + random.Below(26))) + ".";
  c.last = last.Draw(random);
  c.city = &random.Pick(kCities);
  if (!random.Chance(8)) MakeCompany(random, last, *c.city, c);
  c.title = random.Pick(kTitles);
  c.department = random.Pick(kDepartments);

  // Chance is drawn before Between: 70 times in 100 the number runs from 1 to 999, otherwise from
  // 1 to 19999.
  c.streetNumber = std::to_string(random.Between(1, random.Chance(70) ? 999 : 19999));
  if (random.Chance(15)) {
    // The four compass points have 20 each and the four between them 5 each, so the points come 80
    // times in 100.
    const int which = Weighted(random, {20, 20, 20, 20, 5, 5, 5, 5});
    c.direction = Spell(random, kDirections[which], which);
  }
  c.street = random.Pick(kStreetNames);
  if (!random.Chance(7)) {
    // The row is drawn with equal chance among the 15 rows, so Street, Avenue and Road each come 2
    // times in 15. The spelling is weighted: 40 the whole word, 35 the short form and 25 the short
    // form with a period.
    const int which = static_cast<int>(random.Below(std::size(kStreetTypes)));
    c.streetType = {which, Weighted(random, {40, 35, 25})};
  }
  if (random.Chance(25)) {
    // Suite 40, floor 15, apartment 25, building 10 and room 10 out of 100; the index matches
    // UnitKind.
    const int which = Weighted(random, {40, 15, 25, 10, 10});
    c.unit = Spell(random, kUnits[which], which);
    switch (which) {
      // Between(1, 9) of 3 and Between(0, 20) of 7 give suite 307.
      case kSuite: c.unitNumber = std::to_string(random.Between(1, 9) * 100 + random.Between(0, 20)); break;
      case kFloor: c.unitNumber = std::to_string(random.Between(2, 30)); break;
      case kApartment:
        c.unitNumber = std::to_string(random.Between(1, 40));
        // A letter from A to F follows the number, as in "12C".
        if (random.Chance(40)) c.unitNumber += static_cast<char>('A' + random.Below(6));
        break;
      case kBuilding: c.unitNumber = std::to_string(random.Between(1, 12)); break;
      default: c.unitNumber = std::to_string(random.Between(1, 450)); break;
    }
    c.unitOnFirstLine = random.Chance(30);
  } else if (random.Chance(6)) {
    // Only contacts without a unit can get a box: 6 in 100 of the 75 in 100 that have none.
    c.poBox = "P.O. Box " + std::to_string(random.Between(10, 9999));
  }
  // Three digits from the city and two drawn ones make five; 15 in 100 get "-" and four more, as
  // in "02134-5678".
  c.zip = std::string(c.city->zip3) + Digits(random, 2);
  if (random.Chance(15)) c.zip += "-" + Digits(random, 4);

  // Below(kPhoneFormats) can also draw kParenSpace, so that format comes about 60 + 40/6 ≈ 67
  // times in 100.
  c.phoneFormat = random.Chance(60) ? kParenSpace : static_cast<int>(random.Below(kPhoneFormats));
  c.area = c.city->areaCode;
  c.exchange = NewExchange(random);
  c.line = Digits(random, 4);
  // The second phone and the fax share the first phone's format and area code, each with its own
  // exchange and line.
  if (random.Chance(25)) c.phone2 = NewPhone(random, *c.city, c.phoneFormat);
  if (random.Chance(35)) c.fax = NewPhone(random, *c.city, c.phoneFormat);
  if (random.Chance(20)) c.ext1 = std::to_string(random.Between(10, 4999));
  c.source = random.Pick(kSources);
  c.key1 = random.Pick(kKey1);
  c.key2 = random.Pick(kKey2);
  c.owner = random.Pick(kUsers);
  return c;
}

// A letter slip in a word of the text: two neighbours swapped, one dropped or doubled.
std::string Typo(Random& random, const std::string& text) {
  // Only a position from 1 to size - 2 where that letter and the next are both lower case can be
  // chosen, so the first letter is never touched. With no such position, or when a swap of two
  // equal letters changes nothing, an "s" is added instead, so the result always differs from
  // text. "Maple" offers positions 1, 2 and 3; dropping at 2 gives "Male".
  std::vector<size_t> letters;
  for (size_t i = 1; i + 1 < text.size(); ++i)
    if (text[i] >= 'a' && text[i] <= 'z' && text[i + 1] >= 'a' && text[i + 1] <= 'z') letters.push_back(i);
  if (letters.empty()) return text + "s";
  size_t at = random.Pick(letters);
  std::string t = text;
  switch (random.Below(3)) {
    case 0: std::swap(t[at], t[at + 1]); break;
    case 1: t.erase(at, 1); break;
    default: t.insert(at, 1, t[at]); break;
  }
  return t == text ? text + "s" : t;
}

// Two neighbouring digits exchanged, where they differ.
std::string MoveDigits(Random& random, const std::string& text) {
  // Only pairs of two different digits are listed, so a swap always changes the text. With none,
  // text comes back unchanged and the caller checks that. "4412" offers positions 1 and 2.
  std::vector<size_t> pairs;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] >= '0' && text[i] <= '9' && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i] != text[i + 1])
      pairs.push_back(i);
  if (pairs.empty()) return text;
  std::string t = text;
  size_t at = random.Pick(pairs);
  std::swap(t[at], t[at + 1]);
  return t;
}

// The ways a second entry differs from the first. Each changes one thing; a kind that has
// nothing to change in a contact (a unit where there is none) is not drawn for it.
constexpr const char* kDuplicateKinds[] = {"typo",      "nickname",     "company form", "street type",
                                           "direction", "unit",         "phone format", "format",
                                           "moved digits", "exact"};

// Every other kind, "exact" included, applies to any contact, so the list of kinds Next draws from
// is never empty.
bool Applies(std::string_view kind, const Contact& c) {
  if (kind == "company form") return !c.companyName.empty();
  if (kind == "direction") return c.direction.present();
  if (kind == "unit") return c.unit.present();
  return true;
}

// Called only for contacts with a company. Way 3 is always offered, so ways is never empty. Way 1
// is not offered to "and Associates" names, and way 4 only where a suffix shows the comma.
void ChangeCompanyForm(Random& random, Contact& d) {
  std::vector<int> ways;  // 0 suffix respelled, 1 suffix left out or added, 2 & or and, 3 The, 4 comma
  if (d.companySuffix.present() && kCompanySuffixes[d.companySuffix.which].Count() > 1) ways.push_back(0);
  if (d.companyName.find(" and Associates") == std::string::npos) ways.push_back(1);
  if (d.companyName.find(" & ") != std::string::npos || d.companyName.find(" and ") != std::string::npos)
    ways.push_back(2);
  ways.push_back(3);
  if (d.companySuffix.present()) ways.push_back(4);
  switch (random.Pick(ways)) {
    case 0: d.companySuffix.form = OtherForm(random, kCompanySuffixes[d.companySuffix.which], d.companySuffix.form); break;
    case 1:
      if (d.companySuffix.present()) {
        d.companySuffix = Spelled{};
      } else {
        // An added suffix comes from the first five rows only, as for a first entry.
        const int which = static_cast<int>(random.Below(kAnySuffix));
        d.companySuffix = Spell(random, kCompanySuffixes[which], which);
      }
      break;
    case 2:
      // "&" becomes "and" when there is one; otherwise the first " and " becomes " & ".
      d.companyName = d.companyName.find(" & ") != std::string::npos ? ReplaceWord(d.companyName, " & ", " and ")
                                                                     : ReplaceWord(d.companyName, " and ", " & ");
      break;
    case 3: d.article = !d.article; break;
    default: d.commaBeforeSuffix = !d.commaBeforeSuffix; break;
  }
}

// A second entry of the same contact, changed in the way of `kind`.
Contact Duplicate(Random& random, const Contact& original, std::string_view kind) {
  // The copy keeps person and every part that kind does not change. Source and owner are redrawn
  // afterwards for every kind, so even "exact" differs in those two fields.
  Contact d = original;
  if (kind == "typo") {
    switch (random.Below(3)) {
      case 0: d.last = Typo(random, d.last); break;
      // A contact with no company keeps it empty here, which the check below catches.
      case 1: d.companyName = d.companyName.empty() ? d.companyName : Typo(random, d.companyName); break;
      default: d.street = Typo(random, d.street); break;
    }
    // Typo always changes what it is given, so this is reached only when the draw fell on an empty
    // company; the last name then takes the slip.
    if (d.companyName == original.companyName && d.street == original.street && d.last == original.last)
      d.last = Typo(random, d.last);
  } else if (kind == "nickname") {
    std::vector<const char*> nicknames;
    for (const auto& [name, nickname] : kNicknames)
      if (d.first == name) nicknames.push_back(nickname);
    // Without a listed short form, the first name becomes its initial, "Robert" to "R." if none
    // were listed; the middle initial goes in both cases.
    d.first = nicknames.empty() ? d.first.substr(0, 1) + "." : std::string(random.Pick(nicknames));
    d.middle.clear();
  } else if (kind == "company form") {
    ChangeCompanyForm(random, d);
  } else if (kind == "street type") {
    // A missing type is added in any spelling; a present one is dropped 60 times in 100 and
    // otherwise respelled.
    if (!d.streetType.present()) {
      const int which = static_cast<int>(random.Below(std::size(kStreetTypes)));
      d.streetType = Spell(random, kStreetTypes[which], which);
    } else if (random.Chance(60)) {
      d.streetType = Spelled{};
    } else {
      d.streetType.form = OtherForm(random, kStreetTypes[d.streetType.which], d.streetType.form);
    }
  } else if (kind == "direction") {
    // Applies lets this kind through only when there is a direction.
    d.direction.form = OtherForm(random, kDirections[d.direction.which], d.direction.form);
  } else if (kind == "unit") {
    // Applies lets this kind through only when there is a unit: 70 in 100 respell it, the rest
    // move it between the two lines.
    if (random.Chance(70)) d.unit.form = OtherForm(random, kUnits[d.unit.which], d.unit.form);
    else d.unitOnFirstLine = !d.unitOnFirstLine;
  } else if (kind == "phone format") {
    // Moves 1 to 5 places round the six formats, so the new format always differs.
    d.phoneFormat = (d.phoneFormat + 1 + static_cast<int>(random.Below(kPhoneFormats - 1))) % kPhoneFormats;
  } else if (kind == "format") {
    // Periods and commas left out where there are any, capitals, or the ZIP code with or without its +4.
    const std::string punctuated = d.Company() + d.Address1() + d.Address2();
    // Leaving out punctuation is offered only when the company or the address holds a period or a
    // comma.
    const bool hasPunctuation = punctuated.find_first_of(".,") != std::string::npos;
    switch (random.Below(hasPunctuation ? 3 : 2)) {
      case 0: d.upperCase = true; break;
      // A ZIP code with +4 loses it ("02134-5678" to "02134"); one without gains four digits.
      case 1: d.zip = d.zip.size() > 5 ? d.zip.substr(0, 5) : d.zip + "-" + Digits(random, 4); break;
      default: d.plain = true; break;
    }
  } else if (kind == "moved digits") {
    // Three exchange digits and four line digits are joined, perhaps swapped, and split again at
    // 3. When the phone stays the same, the street number is tried, and when that stays the same
    // too, the ZIP code; the pairs never span the "-".
    const std::string phone = d.exchange + d.line;
    const std::string moved = random.Chance(50) ? MoveDigits(random, phone) : phone;
    d.exchange = moved.substr(0, 3);
    d.line = moved.substr(3);
    if (moved == phone) d.streetNumber = MoveDigits(random, d.streetNumber);
    if (moved == phone && d.streetNumber == original.streetNumber) d.zip = MoveDigits(random, d.zip);
  }
  // Someone else typed it in, from another lead.
  d.source = random.Pick(kSources);
  // Drawn after the kind's own draws, so it adds to the same stream.
  d.owner = random.Pick(kUsers);
  return d;
}

// All four values are kept as text and written as given into CONTUDEF.
struct UserField {
  const char* name;
  const char* type;
  const char* length;
  const char* description;
};

// The user-defined fields of CONTACT2 as the dictionary lists them; two are not character fields.
constexpr UserField kUserFields[] = {
    {"UINDUSTRY", "C", "30", "Industry"},      {"UREGION", "C", "20", "Sales Region"},
    {"USALESREP", "C", "20", "Sales Rep"},     {"UREFERRAL", "C", "30", "Referred By"},
    {"UMATCHKEY", "C", "20", "Match Key"},     {"UWEBSITE", "C", "40", "Web Site"},
    {"UCREDITLIM", "N", "10", "Credit Limit"}, {"ULASTORDER", "D", "8", "Last Order"},
};

// Put looks up the table by name and each field by name; an unknown field returns false before
// anything is inserted. Each value is cut to its field's length, and an Insert result of 0 counts
// as failure. row_ is cleared on each call, so it holds only the current row.
class Writer {
 public:
  explicit Writer(ContactDatabase& db) : db_(db) {}
  bool Put(const char* tableName, std::initializer_list<std::pair<const char*, std::string>> values) {
    const TableDef& table = *FindTable(tableName);
    row_.clear();
    for (const auto& [name, value] : values) {
      int field = FindField(table, name);
      if (field < 0) return false;
      // substr with the field's length cuts longer values; shorter ones pass unchanged.
      size_t length = static_cast<size_t>(table.fields[static_cast<size_t>(field)].length);
      row_.emplace_back(field, value.substr(0, length));
    }
    return db_.Insert(table, row_) != 0;
  }

 private:
  ContactDatabase& db_;
  std::vector<std::pair<int, std::string>> row_;
};

// "B", two digits from 88 to 99, two from 1 to 12 and two from 1 to 28, the serial zero-padded to
// six, then the first letter of the first name and two of the last, in capitals. Draws of 93, 4
// and 17 with serial 42 for Ann Lee give "B930417000042ALE".
std::string AccountNumber(Random& random, int64_t serial, const SampleContact& c) {
  char text[32];
  std::snprintf(text, sizeof text, "B%02d%02d%02d%06lld", random.Between(88, 99), random.Between(1, 12),
                random.Between(1, 28), static_cast<long long>(serial));
  std::string account = text;
  account += UpperCase(c.first.substr(0, 1) + c.last.substr(0, 2));
  return account;
}

// Writes one contact's rows; what the rows hold beyond the contact itself (account number,
// dates, history) comes from `random`, a stream of its own, so that the contacts of a seed are
// the same whether or not they are written.
bool WriteContact(Writer& w, Random& random, int64_t serial, const SampleContact& c) {
  // Always eight characters: a year from 1995 to 2001, "0", a month from 1 to 9 and a day from 10
  // to 28, as in "19980315".
  std::string account = AccountNumber(random, serial, c);
  std::string date = std::to_string(random.Between(1995, 2001)) + "0" + std::to_string(random.Between(1, 9)) +
                     std::to_string(random.Between(10, 28));
  // The values of a braced list are evaluated in order, so the Chance and Pick calls inside it
  // draw from random in the order written.
  bool ok = w.Put("CONTACT1", {{"ACCOUNTNO", account},
                               {"COMPANY", c.company},
                               {"CONTACT", c.contact},
                               {"LASTNAME", c.last},
                               {"DEPARTMENT", c.department},
                               {"TITLE", c.title},
                               {"PHONE1", c.phone1},
                               {"PHONE2", c.phone2},
                               {"FAX", c.fax},
                               {"EXT1", c.ext1},
                               {"ADDRESS1", c.address1},
                               {"ADDRESS2", c.address2},
                               {"CITY", c.city},
                               {"STATE", c.state},
                               {"ZIP", c.zip},
                               {"COUNTRY", random.Chance(30) ? "USA" : ""},
                               {"DEAR", c.first},
                               {"SOURCE", c.source},
                               {"KEY1", c.key1},
                               {"KEY2", c.key2},
                               {"STATUS", random.Chance(80) ? "A" : "I"},
                               {"CREATEBY", c.owner},
                               {"OWNER", c.owner},
                               {"LASTUSER", random.Pick(kUsers)}});
  std::string web = c.company.empty() ? std::string() : "www." + UpperCase(c.last) + ".com";
  for (char& ch : web)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  // && skips CONTACT2, and its draws, once CONTACT1 has failed.
  ok = ok && w.Put("CONTACT2", {{"ACCOUNTNO", account},
                                {"COMMENTS", random.Chance(20) ? "Prefers e-mail; call after 10am" : ""},
                                {"PREVRESULT", random.Chance(40) ? "Left message" : ""},
                                {"NEXTACTION", random.Chance(30) ? "Send quote" : ""},
                                {"UINDUSTRY", random.Pick(kTrades)},
                                {"UREGION", c.key2},
                                {"USALESREP", random.Pick(kUsers)},
                                {"UREFERRAL", random.Chance(20) ? "Referral" : ""},
                                {"UWEBSITE", web},
                                {"UCREDITLIM", std::to_string(random.Between(1, 50) * 1000)},
                                {"ULASTORDER", date}});
  // 30 in 100 contacts get a second person with the same last name, named "Mary", or "John" when
  // the first name is Mary. The phone keeps phone1's area code, read through PhoneDigits, with a
  // new exchange and line.
  if (ok && random.Chance(30)) {
    const std::string other = c.first == "Mary" ? "John" : "Mary";
    const std::string phone = PhoneDigits(c.phone1);
    ok = w.Put("CONTSUPP", {{"ACCOUNTNO", account},
                            {"RECTYPE", "C"},
                            {"CONTACT", other + " " + c.last},
                            {"TITLE", random.Pick(kTitles)},
                            {"CONTSUPREF", random.Pick(kDepartments)},
                            {"DEAR", other},
                            {"PHONE", FormatPhone(phone.substr(0, 3), NewExchange(random), Digits(random, 4),
                                                  kParenSpace)},
                            {"ADDRESS1", c.address1},
                            {"CITY", c.city},
                            {"STATE", c.state},
                            {"ZIP", c.zip}});
  }
  // Between 0 and 2 history rows; the loop stops at the first failed write.
  for (int i = random.Between(0, 2); ok && i > 0; --i) {
    ok = w.Put("CONTHIST", {{"ACCOUNTNO", account},
                            {"ACTVCODE", random.Chance(50) ? "CAL" : "MTG"},
                            {"REF", random.Pick(kActivities)},
                            {"RESULTCODE", random.Chance(50) ? "COM" : "LVM"},
                            {"STATUS", random.Chance(50) ? "C" : "O"},
                            {"NOTES", random.Chance(30) ? "Spoke with " + c.first : ""}});
  }
  return ok;
}

}  // namespace

// The contact stream and the three name lists live here, behind the pointer, for the whole life of
// a SampleContacts.
struct SampleContacts::State {
  explicit State(uint64_t seed)
      : random(seed), last(CensusLastNames()), female(CensusFemaleFirstNames()), male(CensusMaleFirstNames()) {}
  Random random;
  NameList last, female, male;
  // First entries are kept so that a later entry can repeat one of them.
  std::vector<Contact> firsts;
  // Rises by one on every Next call, second entries included.
  int64_t serial = 0;
};

// The destructor is defined here, where State is complete, as std::unique_ptr needs for deleting
// it.
SampleContacts::SampleContacts(uint64_t seed) : state_(std::make_unique<State>(seed)) {}
SampleContacts::~SampleContacts() = default;

// False when any census list gave no name; Next must not be called then, since a Draw needs at
// least one name.
bool SampleContacts::Ready() const { return !state_->last.empty() && !state_->female.empty() && !state_->male.empty(); }

// Once a first entry exists, 12 calls in 100 return a second entry of one of the first entries,
// picked with equal chance. Second entries are never added to firsts, so a second entry is never
// copied again, although a first entry can be copied more than once.
SampleContact SampleContacts::Next() {
  State& s = *state_;
  ++s.serial;
  if (!s.firsts.empty() && s.random.Chance(12)) {
    const Contact& original = s.firsts[s.random.Below(s.firsts.size())];
    std::vector<const char*> kinds;
    for (const char* kind : kDuplicateKinds)
      if (Applies(kind, original)) kinds.push_back(kind);
    const char* kind = s.random.Pick(kinds);
    return Duplicate(s.random, original, kind).Row(kind);
  }
  Contact c = NewContact(s.random, s.last, s.female, s.male);
  // A first entry's person is the serial of its own Next call.
  c.person = s.serial;
  s.firsts.push_back(c);
  return c.Row("");
}

// error is written on every failure. summary, or a local one when it is null, is reset first and
// counts the contacts and second entries written.
bool FillSampleData(ContactDatabase& db, int64_t count, uint64_t seed, SampleSummary* summary, std::string* error) {
  SampleSummary local;
  SampleSummary& s = summary ? *summary : local;
  s = SampleSummary{};
  for (const TableDef& t : AllTables()) {
    // Any result other than 0 stops here, a failed count included.
    if (db.Count(t) != 0) {
      *error = "The contact database already holds data; sample contacts go only into an empty one.";
      return false;
    }
  }
  SampleContacts contacts(seed);
  if (!contacts.Ready()) {
    *error = "The census name lists are missing.";
    return false;
  }

  // A stream of its own for the rows' extra values, so writing rows never shifts the contacts
  // drawn from SampleContacts.
  Random random(seed ^ 0x5A4D504C45524F57ull);  // the rows' other fields
  Writer w(db);
  // Every insert from here on falls inside this one transaction.
  if (!db.Begin()) {
    *error = "Cannot write to the contact database.";
    return false;
  }
  bool ok = true;
  // The eight dictionary rows go first; a failure stops the contacts from being written at all.
  for (const UserField& f : kUserFields)
    ok = ok && w.Put("CONTUDEF", {{"FIELD_NAME", f.name}, {"FIELD_TYPE", f.type}, {"FIELD_LEN", f.length},
                                  {"FIELD_DESC", f.description}});
  // i + 1 gives each contact's account number its serial, counting from 1.
  for (int64_t i = 0; ok && i < count; ++i) {
    const SampleContact c = contacts.Next();
    if (!c.kind.empty()) {
      ++s.duplicates;
      // Counted by kind name, so the summary shows how often each change was drawn.
      ++s.duplicatesByKind[c.kind];
    }
    ok = WriteContact(w, random, i + 1, c);
    ++s.contacts;
  }
  // Any failed write or a failed commit rolls back the whole transaction, so an empty database
  // stays empty.
  if (!ok || !db.Commit()) {
    db.Rollback();
    *error = "Writing the sample contacts failed.";
    return false;
  }
  return true;
}

}  // namespace brimlode
