/*
 * Builds the two things the match run makes for each contact: the report's record line and the
 * match key. Fields are trimmed and have their control bytes blanked, then joined with the
 * separator and quoted where needed. The key joins, in grid order, the code of each ticked
 * criterion. That code is the match library's 15-character code cut to the criterion's sensitivity
 * by fixed slices; the state code is kept whole and the postal code is its first five characters.
 * MatchCodeLenOf gives the longest key these criteria can make.
 */
#include "match_key.h"

#include <initializer_list>
#include <utility>

#include "brimlode_commands.h"
#include "match.h"

namespace twinseek {
namespace {

constexpr size_t kCodeLength = 15;
constexpr size_t kPostalCodeLength = 5;

// 1-based, inclusive slices of a code, joined in order.
using Slices = std::initializer_list<std::pair<size_t, size_t>>;

// Joins the slices in order: a 15-character code "ABCDEFGHIJKLMNO" with {1,4},{7,9} gives "ABCD" +
// "GHI" = "ABCDGHI". A slice starting past the code's end is skipped, and substr clamps one that
// runs past it.
std::string Slice(std::string_view code, Slices slices) {
  std::string part;
  for (auto [first, last] : slices)
    if (first <= code.size()) part.append(code.substr(first - 1, last - first + 1));
  return part;
}

using Generator = int (*)(const char*, char*);

std::string CodeOf(Generator generate, const std::string& text) {
  // The buffer starts zeroed and is terminated at index 15, so the string returned is at most 15
  // characters, and shorter where the generator ends it earlier.
  char code[kCodeLength + 1] = {};
  generate(text.c_str(), code);
  code[kCodeLength] = '\0';
  return code;
}

const char* const kCaptions[6] = {"COMPANY", "CONTACT", "ADDRESS", "CITY", "STATE & ZIP", "PHONE1"};

}  // namespace

void BlankControlChars(std::string& text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
}

bool CharInString(char c, std::string_view text) { return text.find(c) != std::string_view::npos; }

std::string CleanField(std::string_view text) {
  std::string field = commands::Trim(std::string(text));
  BlankControlChars(field);
  return field;
}

std::string TruncateMatchCode(std::string_view code, std::string_view sensitivity, CodeKind kind) {
  const bool medium = sensitivity == "Medium";
  // Only "Medium" and "Low" cut the code; "High", an empty cell or any other text keeps it whole.
  if (!medium && sensitivity != "Low") return std::string(code);
  switch (kind) {
    case CodeKind::FullName:
      return medium ? Slice(code, {{1, 4}, {7, 9}}) : Slice(code, {{1, 3}, {7, 7}});
    case CodeKind::FullAddress:
      return medium ? Slice(code, {{1, 3}, {6, 8}, {10, 12}}) : Slice(code, {{1, 2}, {6, 7}, {10, 11}});
    case CodeKind::Phone:
      // Medium keeps the first 10 characters and Low the first 7; a shorter code is kept as it is.
      return std::string(code.substr(0, medium ? 10 : 7));
    case CodeKind::Other:
      // For a 15-character code, Medium keeps 7 characters and Low keeps 5.
      return std::string(code.substr(0, medium ? code.size() / 2 : code.size() / 3));
  }
  return std::string(code);
}

bool IsBlankMatchKey(std::string_view key) { return key.find_first_not_of('$') == std::string_view::npos; }

int MatchCodeLenOf(const Criteria& criteria) {
  int length = 0;
  for (int row = 0; row < kCriterionRows; ++row)
    if (criteria[row].on) length += row == kPostalCodeRow ? static_cast<int>(kPostalCodeLength) : static_cast<int>(kCodeLength);
  return length;
}

std::array<std::string, 6> ColumnCaptionsOf(const Criteria& criteria) {
  // State and postal code share one caption, which is starred when either is on.
  const bool starred[6] = {criteria[kCompanyRow].on, criteria[kContactRow].on, criteria[kAddressRow].on,
                           criteria[kCityRow].on, criteria[kStateRow].on || criteria[kPostalCodeRow].on,
                           criteria[kPhoneRow].on};
  std::array<std::string, 6> captions;
  for (int i = 0; i < 6; ++i) captions[i] = std::string(kCaptions[i]) + (starred[i] ? "*" : "");
  return captions;
}

std::string HeaderLineOf(const std::array<std::string, 6>& captions, char separator) {
  std::string line;
  for (size_t i = 0; i < captions.size(); ++i) {
    if (i > 0) line += separator;
    line += captions[i];
  }
  return line;
}

RecordFields RecordFieldsOf(const ContactFields& contact) {
  RecordFields fields;
  fields[0] = CleanField(contact.company);
  fields[1] = CleanField(contact.contact);
  // The joined address is trimmed as a whole, so an empty second line leaves no trailing blank.
  fields[2] = CleanField(commands::Trim(contact.address1) + " " + contact.address2);
  fields[3] = CleanField(contact.city);
  const std::string state = commands::Trim(contact.state);
  const std::string zip = commands::Trim(contact.zip);
  // ", " goes in only when both parts are present: "NY" and "10001" give "NY, 10001", and a zip
  // alone gives "10001".
  fields[4] = state + (!state.empty() && !zip.empty() ? ", " : "") + zip;
  BlankControlChars(fields[4]);
  fields[5] = CleanField(contact.phone1);
  return fields;
}

std::string RecordLineOf(const RecordFields& fields, char separator, char quote) {
  std::string line;
  for (const std::string& field : fields) {
    // A field that begins with the quote character is enclosed too: unenclosed, a reader would
    // take its separator for one inside a quoted field and run the columns together.
    if (CharInString(separator, field) || (!field.empty() && field.front() == quote))
      line.append(1, quote).append(field).append(1, quote);
    else
      line += field;
    // Every field, the last one included, is followed by the separator, so a line holds six
    // separators.
    line += separator;
  }
  return line;
}

std::string MatchKeyOf(const Criteria& criteria, const ContactFields& contact, const RecordFields& fields) {
  std::string key;
  // Adds a criterion's code only when its row is ticked, which keeps the key in grid order.
  auto add = [&](CriterionRow row, Generator generate, const std::string& input, CodeKind kind) {
    if (criteria[row].on) key += TruncateMatchCode(CodeOf(generate, input), criteria[row].sensitivity, kind);
  };
  add(kCompanyRow, QZGenOrgMatchCode, fields[0], CodeKind::Other);
  add(kContactRow, QZGenNameMatchCode, fields[1], CodeKind::FullName);
  add(kAddressRow, QZGenAddrMatchCode, fields[2], CodeKind::FullAddress);
  add(kCityRow, QZGenCityMatchCode, fields[3], CodeKind::Other);
  if (criteria[kStateRow].on) {
    std::string state = commands::Trim(contact.state);
    BlankControlChars(state);
    key += CodeOf(QZGenStateMatchCode, state);  // always whole
  }
  if (criteria[kPostalCodeRow].on) {
    // The zip is cut to five characters to match the 5 that MatchCodeLenOf counts for it.
    std::string zip = commands::Trim(contact.zip).substr(0, kPostalCodeLength);
    BlankControlChars(zip);
    key += zip;
  }
  add(kPhoneRow, QZGenPhoneMatchCode, fields[5], CodeKind::Phone);
  return key;
}

}  // namespace twinseek
