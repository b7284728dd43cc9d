#include "sample_data.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

#include "census_names.h"

namespace brimlode {
namespace {

// splitmix64: small, fast and the same on every platform, so a seed always gives the same data.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in [0, n).
  size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }
  int Between(int low, int high) { return low + static_cast<int>(Below(static_cast<size_t>(high - low + 1))); }
  bool Chance(int percent) { return Below(100) < static_cast<size_t>(percent); }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

 private:
  uint64_t state_;
};

// Names with their census frequencies, drawn in proportion to them.
class NameList {
 public:
  explicit NameList(std::string_view text) {
    uint64_t total = 0;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t eol = text.find('\n', pos);
      if (eol == std::string_view::npos) eol = text.size();
      std::string_view line = text.substr(pos, eol - pos);
      pos = eol + 1;
      size_t nameEnd = line.find(' ');
      if (nameEnd == 0 || nameEnd == std::string_view::npos) continue;
      // The frequency in thousandths of a percent; the rarest names still get a chance.
      std::string_view rest = line.substr(nameEnd);
      size_t digits = rest.find_first_not_of(' ');
      uint64_t weight = 0;
      for (size_t i = digits; i < rest.size() && rest[i] != ' '; ++i)
        if (rest[i] >= '0' && rest[i] <= '9') weight = weight * 10 + static_cast<uint64_t>(rest[i] - '0');
      total += std::max<uint64_t>(weight, 1);
      names_.push_back(ProperCase(line.substr(0, nameEnd)));
      cumulative_.push_back(total);
    }
  }
  const std::string& Draw(Random& random) const {
    uint64_t point = random.Next() % cumulative_.back();
    size_t i = static_cast<size_t>(std::upper_bound(cumulative_.begin(), cumulative_.end(), point) - cumulative_.begin());
    return names_[i];
  }
  bool empty() const { return names_.empty(); }

 private:
  static std::string ProperCase(std::string_view upper) {
    std::string name;
    for (size_t i = 0; i < upper.size(); ++i) {
      char c = upper[i];
      bool capital = i == 0 || (i == 2 && name.starts_with("Mc"));
      name += (!capital && c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return name;
  }
  std::vector<std::string> names_;
  std::vector<uint64_t> cumulative_;
};

struct City {
  const char* name;
  const char* state;
  const char* zip3;
  const char* areaCode;
};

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

constexpr const char* kStreetNames[] = {
    "Main", "Oak", "Maple", "Cedar", "Pine", "Elm", "Washington", "Lake", "Hill", "Park", "Walnut", "Spring",
    "Ridge", "Church", "Willow", "Mill", "Sunset", "Highland", "Jackson", "Franklin", "Lincoln", "Madison",
    "Jefferson", "Center", "Chestnut", "River", "Union", "Market", "Water", "Broad", "Commerce", "Harbor",
    "Summit", "Meadow", "Forest", "Prospect", "Pleasant", "School", "Front", "Adams", "King", "Liberty",
    "Dogwood", "Birch", "Orchard", "Valley", "Industrial", "Second", "Third", "Fifth"};

struct Word {
  const char* full;
  const char* abbreviation;
};

constexpr Word kStreetTypes[] = {
    {"Street", "St."},   {"Avenue", "Ave."}, {"Road", "Rd."},     {"Boulevard", "Blvd."}, {"Drive", "Dr."},
    {"Lane", "Ln."},     {"Court", "Ct."},   {"Place", "Pl."},    {"Parkway", "Pkwy."},   {"Highway", "Hwy."},
    {"Circle", "Cir."},  {"Street", "St"},   {"Avenue", "Ave"},   {"Road", "Rd"},
};

constexpr Word kDirections[] = {{"North", "N."}, {"South", "S."}, {"East", "E."}, {"West", "W."}};

constexpr Word kCompanySuffixes[] = {
    {"Incorporated", "Inc."}, {"Corporation", "Corp."}, {"Company", "Co."}, {"Limited", "Ltd."},
    {"Associates", "Assoc."},
};

constexpr const char* kTrades[] = {
    "Plumbing",   "Electric",     "Construction", "Landscaping", "Consulting",       "Data Systems",
    "Software",   "Manufacturing", "Insurance",   "Realty",      "Dental Group",     "Medical Group",
    "Accounting", "Printing",     "Trucking",     "Foods",       "Bakery",           "Caf\xE9",
    "Auto Repair", "Hardware",    "Engineering",  "Marketing",   "Financial Services", "Travel",
    "Logistics",  "Supply",       "Industries",   "Technologies", "Design",          "Optical",
    "Roofing",    "Furniture",    "Graphics",     "Staffing",    "Veterinary Clinic", "Landscape Architects"};

constexpr const char* kCompanyWords[] = {
    "Northeast", "Pacific", "Atlantic", "Summit", "Keystone", "Pioneer", "Liberty", "Premier", "Heritage",
    "Evergreen", "Golden Gate", "Great Lakes", "Blue Ridge", "Midwest", "Coastal", "United", "American",
    "National", "Allied", "Precision", "Capital", "Frontier", "Cornerstone", "Riverside", "Lakeside"};

constexpr const char* kTitles[] = {
    "President", "Vice President", "Owner", "Office Manager", "Purchasing Manager", "Sales Manager",
    "Director of Operations", "Controller", "CEO", "CFO", "Marketing Director", "Account Executive",
    "Engineer", "Administrative Assistant", "General Manager", "Partner", "Buyer", "IT Manager"};

constexpr const char* kDepartments[] = {"Sales", "Purchasing", "Accounting", "Operations", "Marketing",
                                        "Engineering", "Administration", "Customer Service", "IT", ""};

constexpr const char* kSources[] = {"Trade Show", "Referral", "Web Site", "Cold Call", "Advertisement",
                                    "Mailing", "Seminar", "Partner"};
constexpr const char* kKey1[] = {"Customer", "Prospect", "Vendor", "Former Customer", "Partner", "Press"};
constexpr const char* kKey2[] = {"Northeast", "Southeast", "Midwest", "Southwest", "West", "Central"};
constexpr const char* kUsers[] = {"MASTER", "JSMITH", "KLEE", "RGARCIA", "ANGUYEN", "TBROWN"};
constexpr const char* kActivities[] = {"Call back about proposal", "Sent brochure", "Meeting at their office",
                                       "Quoted annual contract", "Left message", "Demo scheduled",
                                       "Follow-up on invoice", "Thank-you letter"};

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

// One contact as the generator builds it, before it is written.
struct Contact {
  std::string first, middle, last;
  std::string company, title, department;
  std::string streetNumber, direction, street, streetType, address2;
  const City* city = nullptr;
  std::string zip, phone1, phone2, fax, ext1;
  int phoneFormat = 0;
  std::string source, key1, key2, owner;

  std::string ContactName() const {
    std::string name = first;
    if (!middle.empty()) name += " " + middle;
    return name + " " + last;
  }
  std::string Address1() const {
    std::string a = streetNumber + " ";
    if (!direction.empty()) a += direction + " ";
    return a + street + " " + streetType;
  }
};

std::string Digits(Random& random, int n) {
  std::string d;
  for (int i = 0; i < n; ++i) d += static_cast<char>('0' + random.Below(10));
  return d;
}

std::string FormatPhone(const std::string& area, const std::string& exchange, const std::string& line, int format) {
  switch (format) {
    case 1: return area + "-" + exchange + "-" + line;
    case 2: return area + "." + exchange + "." + line;
    case 3: return "(" + area + ")" + exchange + "-" + line;
    default: return "(" + area + ") " + exchange + "-" + line;
  }
}

std::string NewPhone(Random& random, const City& city, int format) {
  // Exchanges from 200 to 999, never the 555 of fiction films.
  int exchange = random.Between(200, 998);
  if (exchange == 555) exchange = 556;
  return FormatPhone(city.areaCode, std::to_string(exchange), Digits(random, 4), format);
}

std::string PhoneDigits(const std::string& phone) {
  std::string d;
  for (char c : phone)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

std::string MakeCompany(Random& random, const NameList& last, const City& city) {
  std::string suffix = random.Chance(50) ? random.Pick(kCompanySuffixes).abbreviation
                                         : (random.Chance(50) ? "LLC" : "Inc.");
  switch (random.Below(7)) {
    case 0: return last.Draw(random) + " & " + last.Draw(random) + (random.Chance(40) ? " LLP" : "");
    case 1: return last.Draw(random) + " " + random.Pick(kTrades) + " " + suffix;
    case 2: return std::string(random.Pick(kCompanyWords)) + " " + random.Pick(kTrades) + " " + suffix;
    case 3: return std::string(city.name) + " " + random.Pick(kTrades) + " Co.";
    case 4: return last.Draw(random) + ", " + last.Draw(random) + " and Associates";
    case 5: return "The " + std::string(random.Pick(kCompanyWords)) + " " + random.Pick(kTrades) + " Company";
    default: return last.Draw(random) + " " + random.Pick(kTrades);
  }
}

Contact NewContact(Random& random, const NameList& last, const NameList& female, const NameList& male) {
  Contact c;
  c.first = random.Chance(50) ? female.Draw(random) : male.Draw(random);
  if (random.Chance(15)) c.middle = std::string(1, static_cast<char>('A' + random.Below(26))) + ".";
  c.last = last.Draw(random);
  c.city = &random.Pick(kCities);
  if (!random.Chance(8)) c.company = MakeCompany(random, last, *c.city);
  c.title = random.Pick(kTitles);
  c.department = random.Pick(kDepartments);
  c.streetNumber = std::to_string(random.Between(1, random.Chance(70) ? 999 : 19999));
  if (random.Chance(12)) c.direction = random.Chance(50) ? random.Pick(kDirections).full : random.Pick(kDirections).abbreviation;
  c.street = random.Pick(kStreetNames);
  const Word& type = random.Pick(kStreetTypes);
  c.streetType = random.Chance(60) ? type.abbreviation : type.full;
  int extra = static_cast<int>(random.Below(100));
  if (extra < 12) c.address2 = "Suite " + std::to_string(random.Between(1, 9) * 100 + random.Between(0, 20));
  else if (extra < 17) c.address2 = "P.O. Box " + std::to_string(random.Between(10, 9999));
  else if (extra < 21) c.address2 = "Floor " + std::to_string(random.Between(2, 30));
  else if (extra < 23) c.address2 = "Bldg " + std::to_string(random.Between(1, 12));
  c.zip = std::string(c.city->zip3) + Digits(random, 2);
  if (random.Chance(15)) c.zip += "-" + Digits(random, 4);
  c.phoneFormat = random.Chance(70) ? 0 : static_cast<int>(random.Below(4));
  c.phone1 = NewPhone(random, *c.city, c.phoneFormat);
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

std::string ReplaceWord(const std::string& text, std::string_view from, std::string_view to) {
  size_t at = text.find(from);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + std::string(to) + text.substr(at + from.size());
}

std::string WithoutPunctuation(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != '.' && c != ',') t += c;
  return t;
}

std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// A second entry of the same contact, changed in the way of `kind`.
Contact Duplicate(Random& random, const Contact& original, const std::string& kind) {
  Contact d = original;
  if (kind == "typo") {
    switch (random.Below(3)) {
      case 0: d.last = Typo(random, d.last); break;
      case 1: d.company = d.company.empty() ? d.company : Typo(random, d.company); break;
      default: d.street = Typo(random, d.street); break;
    }
    if (d.company == original.company && d.street == original.street) d.last = Typo(random, d.last);
  } else if (kind == "nickname") {
    std::vector<const char*> nicknames;
    for (const auto& [name, nickname] : kNicknames)
      if (d.first == name) nicknames.push_back(nickname);
    d.first = nicknames.empty() ? d.first.substr(0, 1) + "." : std::string(random.Pick(nicknames));
    d.middle.clear();
  } else if (kind == "abbreviation") {
    for (const Word& w : kStreetTypes) {
      if (d.streetType == w.full) { d.streetType = w.abbreviation; break; }
      if (d.streetType == w.abbreviation) { d.streetType = w.full; break; }
    }
    for (const Word& w : kCompanySuffixes) {
      if (d.company.ends_with(w.abbreviation)) { d.company = ReplaceWord(d.company, w.abbreviation, w.full); break; }
      if (d.company.ends_with(w.full)) { d.company = ReplaceWord(d.company, w.full, w.abbreviation); break; }
    }
    d.company = d.company.find(" & ") != std::string::npos ? ReplaceWord(d.company, " & ", " and ")
                                                           : ReplaceWord(d.company, " and ", " & ");
    for (const Word& w : kDirections)
      if (d.direction == w.full) d.direction = w.abbreviation;
  } else if (kind == "format") {
    switch (random.Below(4)) {
      case 0: {
        std::string digits = PhoneDigits(d.phone1);
        int format = (d.phoneFormat + 1 + static_cast<int>(random.Below(3))) % 4;
        d.phone1 = FormatPhone(digits.substr(0, 3), digits.substr(3, 3), digits.substr(6), format);
        break;
      }
      case 1:
        d.company = WithoutPunctuation(d.company);
        d.streetType = WithoutPunctuation(d.streetType);
        break;
      case 2:
        d.company = UpperCase(d.company);
        d.last = UpperCase(d.last);
        break;
      default:
        d.zip = d.zip.size() > 5 ? d.zip.substr(0, 5) : d.zip + "-" + Digits(random, 4);
        break;
    }
  } else if (kind == "moved digits") {
    std::string moved = random.Chance(50) ? MoveDigits(random, d.phone1) : d.phone1;
    if (moved == d.phone1) d.streetNumber = MoveDigits(random, d.streetNumber);
    d.phone1 = moved;
    if (d.phone1 == original.phone1 && d.streetNumber == original.streetNumber) d.zip = MoveDigits(random, d.zip);
  }
  // Someone else typed it in, from another lead.
  d.source = random.Pick(kSources);
  d.owner = random.Pick(kUsers);
  return d;
}

constexpr const char* kDuplicateKinds[] = {"typo", "nickname", "abbreviation", "format", "moved digits", "exact"};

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

class Writer {
 public:
  explicit Writer(ContactDatabase& db) : db_(db) {}
  bool Put(const char* tableName, std::initializer_list<std::pair<const char*, std::string>> values) {
    const TableDef& table = *FindTable(tableName);
    row_.clear();
    for (const auto& [name, value] : values) {
      int field = FindField(table, name);
      if (field < 0) return false;
      size_t length = static_cast<size_t>(table.fields[static_cast<size_t>(field)].length);
      row_.emplace_back(field, value.substr(0, length));
    }
    return db_.Insert(table, row_) != 0;
  }

 private:
  ContactDatabase& db_;
  std::vector<std::pair<int, std::string>> row_;
};

std::string AccountNumber(Random& random, int64_t serial, const Contact& c) {
  char text[32];
  std::snprintf(text, sizeof text, "B%02d%02d%02d%06lld", random.Between(88, 99), random.Between(1, 12),
                random.Between(1, 28), static_cast<long long>(serial));
  std::string account = text;
  account += UpperCase(c.first.substr(0, 1) + c.last.substr(0, 2));
  return account;
}

bool WriteContact(Writer& w, Random& random, int64_t serial, const Contact& c) {
  std::string account = AccountNumber(random, serial, c);
  std::string date = std::to_string(random.Between(1995, 2001)) + "0" + std::to_string(random.Between(1, 9)) +
                     std::to_string(random.Between(10, 28));
  bool ok = w.Put("CONTACT1", {{"ACCOUNTNO", account},
                               {"COMPANY", c.company},
                               {"CONTACT", c.ContactName()},
                               {"LASTNAME", c.last},
                               {"DEPARTMENT", c.department},
                               {"TITLE", c.title},
                               {"PHONE1", c.phone1},
                               {"PHONE2", c.phone2},
                               {"FAX", c.fax},
                               {"EXT1", c.ext1},
                               {"ADDRESS1", c.Address1()},
                               {"ADDRESS2", c.address2},
                               {"CITY", c.city->name},
                               {"STATE", c.city->state},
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
  if (ok && random.Chance(30)) {
    Contact other;
    other.first = c.first == "Mary" ? "John" : "Mary";
    ok = w.Put("CONTSUPP", {{"ACCOUNTNO", account},
                            {"RECTYPE", "C"},
                            {"CONTACT", other.first + " " + c.last},
                            {"TITLE", random.Pick(kTitles)},
                            {"CONTSUPREF", random.Pick(kDepartments)},
                            {"DEAR", other.first},
                            {"PHONE", NewPhone(random, *c.city, c.phoneFormat)},
                            {"ADDRESS1", c.Address1()},
                            {"CITY", c.city->name},
                            {"STATE", c.city->state},
                            {"ZIP", c.zip}});
  }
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

bool FillSampleData(ContactDatabase& db, int64_t count, uint64_t seed, SampleSummary* summary, std::string* error) {
  SampleSummary local;
  SampleSummary& s = summary ? *summary : local;
  s = SampleSummary{};
  for (const TableDef& t : AllTables()) {
    if (db.Count(t) != 0) {
      *error = "The contact database already holds data; sample contacts go only into an empty one.";
      return false;
    }
  }
  NameList last(CensusLastNames());
  NameList female(CensusFemaleFirstNames());
  NameList male(CensusMaleFirstNames());
  if (last.empty() || female.empty() || male.empty()) {
    *error = "The census name lists are missing.";
    return false;
  }

  Random random(seed);
  Writer w(db);
  if (!db.Begin()) {
    *error = "Cannot write to the contact database.";
    return false;
  }
  bool ok = true;
  for (const UserField& f : kUserFields)
    ok = ok && w.Put("CONTUDEF", {{"FIELD_NAME", f.name}, {"FIELD_TYPE", f.type}, {"FIELD_LEN", f.length},
                                  {"FIELD_DESC", f.description}});

  // Originals are kept so that a later entry can repeat one of them; recent ones more often.
  std::vector<Contact> written;
  written.reserve(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
  for (int64_t i = 0; ok && i < count; ++i) {
    Contact c;
    if (!written.empty() && random.Chance(12)) {
      std::string kind = random.Pick(kDuplicateKinds);
      c = Duplicate(random, written[random.Below(written.size())], kind);
      ++s.duplicates;
      ++s.duplicatesByKind[kind];
    } else {
      c = NewContact(random, last, female, male);
      written.push_back(c);
    }
    ok = WriteContact(w, random, i + 1, c);
    ++s.contacts;
  }
  if (!ok || !db.Commit()) {
    db.Rollback();
    *error = "Writing the sample contacts failed.";
    return false;
  }
  return true;
}

}  // namespace brimlode
