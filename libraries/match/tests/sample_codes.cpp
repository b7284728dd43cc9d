// Every exported generator's codes over brimapp's sample contacts, compared with digests recorded
// from a build known to be right: any change of any code, for any of these inputs, fails here.
// The inputs are the generator's fields as drawn and as a CONTACT1 row cuts them. A digest of the
// inputs themselves is checked first, so that a change of the sample generator is told apart from
// a change of the codes (record the digests again only after the former).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "match.h"
#include "sample_data.h"
#include "schema.h"

namespace {

constexpr int kContacts = 20000;
constexpr uint64_t kSeed = 1990;

// FNV-1a, 64 bits, fed piece by piece.
class Digest {
 public:
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) hash_ = (hash_ ^ p[i]) * 1099511628211ull;
  }
  void Add(std::string_view text) {
    Add(text.data(), text.size());
    Add("\n", 1);
  }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 14695981039346656037ull;
};

using Single = int (*)(const char*, char*);

// What the test checks of one call beyond the code: exactly 16 bytes written, the last a NUL.
struct Output {
  static constexpr unsigned char kCanary = 0xA5;
  unsigned char bytes[48];
  Output() { std::memset(bytes, kCanary, sizeof bytes); }
  char* Out() { return reinterpret_cast<char*>(bytes) + 8; }
  bool Sound() const {
    for (size_t i = 0; i < 8; ++i)
      if (bytes[i] != kCanary) return false;
    for (size_t i = 24; i < sizeof bytes; ++i)
      if (bytes[i] != kCanary) return false;
    return bytes[8 + 15] == '\0';
  }
};

enum Generator {
  kOrg,
  kOrgCluster,
  kText,
  kCity,
  kState,
  kPhone,
  kName,
  kParsedName,
  kAddr,
  kParsedAddr,
  kGenerators
};
const char* const kNames[kGenerators] = {"Org",  "OrgCluster",  "Text", "City", "State",
                                         "Phone", "Name", "ParsedName", "Addr", "ParsedAddr"};

class SampleCodes {
 public:
  Digest inputs;
  Digest codes[kGenerators];
  int unsound = 0;

  void Single(Generator g, Single generate, const std::string& text) {
    inputs.Add(text);
    Output out;
    generate(text.c_str(), out.Out());
    Record(g, out);
  }
  void Parsed(Generator g, const std::string& a, const std::string& b, const std::string& c) {
    inputs.Add(a), inputs.Add(b), inputs.Add(c);
    Output out;
    if (g == kParsedName)
      QZGenParsedNameMatchCode(a.c_str(), b.c_str(), c.c_str(), out.Out());
    else
      QZGenParsedAddrMatchCode(a.c_str(), b.c_str(), c.c_str(), out.Out());
    Record(g, out);
  }

 private:
  void Record(Generator g, const Output& out) {
    codes[g].Add(out.bytes + 8, 15);
    if (!out.Sound()) ++unsound;
  }
};

// The fields of one contact: the house number (its first word) and the rest of the first address
// line feed the parsed address code, with the second line as its unit.
void CodeContact(const brimlode::SampleContact& c, SampleCodes& s) {
  for (const std::string* org : {&c.company, &c.title, &c.department}) {
    s.Single(kOrg, QZGenOrgMatchCode, *org);
    s.Single(kOrgCluster, QZGenOrgClusterCode, *org);
    s.Single(kText, QZGenTextMatchCode, *org);
  }
  s.Single(kCity, QZGenCityMatchCode, c.city);
  s.Single(kState, QZGenStateMatchCode, c.state);
  for (const std::string* phone : {&c.phone1, &c.phone2, &c.fax, &c.ext1}) s.Single(kPhone, QZGenPhoneMatchCode, *phone);
  s.Single(kName, QZGenNameMatchCode, c.contact);
  s.Parsed(kParsedName, c.first, c.middle, c.last);
  s.Single(kAddr, QZGenAddrMatchCode, c.address1);
  s.Single(kAddr, QZGenAddrMatchCode, c.address2);
  s.Single(kAddr, QZGenAddrMatchCode, c.address1 + " " + c.address2);  // as Twinseek's run joins them
  const size_t blank = c.address1.find(' ');
  const std::string number = c.address1.substr(0, blank);
  const std::string street = blank == std::string::npos ? std::string() : c.address1.substr(blank + 1);
  s.Parsed(kParsedAddr, number, street, c.address2);
}

// The contact as its CONTACT1 row holds it: every field cut to the field's length.
brimlode::SampleContact Stored(brimlode::SampleContact c) {
  const brimlode::TableDef& table = *brimlode::FindTable("CONTACT1");
  auto cut = [&](std::string& value, const char* field) {
    const int index = brimlode::FindField(table, field);
    if (index >= 0) value.resize(std::min(value.size(), static_cast<size_t>(table.fields[static_cast<size_t>(index)].length)));
  };
  cut(c.company, "COMPANY"), cut(c.title, "TITLE"), cut(c.department, "DEPARTMENT");
  cut(c.city, "CITY"), cut(c.state, "STATE"), cut(c.contact, "CONTACT");
  cut(c.phone1, "PHONE1"), cut(c.phone2, "PHONE2"), cut(c.fax, "FAX"), cut(c.ext1, "EXT1");
  cut(c.address1, "ADDRESS1"), cut(c.address2, "ADDRESS2");
  cut(c.first, "FIRSTNAME"), cut(c.middle, "MIDDLE"), cut(c.last, "LASTNAME");
  return c;
}

// Recorded from the build whose codes every program and stored key relies on.
constexpr uint64_t kInputDigest = 0x9a74e94c227aa76dull;
constexpr uint64_t kCodeDigests[kGenerators] = {
    0xfbe46f0d0f047c80ull,  // Org
    0x2cb38e45d9e9365aull,  // OrgCluster
    0xb9bf7ade41ea1ff7ull,  // Text
    0x3aa46a06769ba25full,  // City
    0x99ca9a0a4d771d51ull,  // State
    0xda5b2f112b48ea25ull,  // Phone
    0xeab686a79720e2b9ull,  // Name
    0xc3f1589cb6288fe9ull,  // ParsedName
    0x21481a3af111f60bull,  // Addr
    0xf2c7aa15acbf6875ull,  // ParsedAddr
};

TEST(SampleCodes, EveryCodeIsTheRecordedOne) {
  ASSERT_EQ(QZLoadMatchLibrary(KIT_DIR "/Lib/"), 0);
  brimlode::SampleContacts sample(kSeed);
  ASSERT_TRUE(sample.Ready()) << "the census name lists are missing";
  SampleCodes s;
  for (int i = 0; i < kContacts; ++i) {
    const brimlode::SampleContact contact = sample.Next();
    CodeContact(contact, s);
    CodeContact(Stored(contact), s);
  }
  QZUnLoadMatchLibrary();

  EXPECT_EQ(s.unsound, 0) << "calls that wrote outside their 16 bytes or left the code unterminated";
  ASSERT_EQ(s.inputs.Value(), kInputDigest) << std::hex << "the sample contacts changed: record the code digests again";
  for (int g = 0; g < kGenerators; ++g)
    EXPECT_EQ(s.codes[g].Value(), kCodeDigests[g]) << std::hex << kNames[g] << " codes changed";
}

}  // namespace
