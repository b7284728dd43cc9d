// The record line and the match key of one contact, as the match run builds them from the
// fields Brimlode answers and the criteria ticked in the main window's grid.
//
// Record line: six cleaned fields (company, contact, address, city, state and postal code,
// phone), each enclosed in the quote character when it holds the separator or begins with the
// quote character, and each followed by the separator. Match key: the match codes of the
// criteria that are on, in grid order, each cut to its sensitivity, joined without anything
// between them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace twinseek {

// How TruncateMatchCode cuts a code: by the layout of the code's kind.
enum class CodeKind { FullName, FullAddress, Phone, Other };

// The criteria rows of the grid, in grid order.
enum CriterionRow { kCompanyRow, kContactRow, kAddressRow, kCityRow, kStateRow, kPostalCodeRow, kPhoneRow };
inline constexpr int kCriterionRows = 7;

// One row of the grid: ticked or not, and the text of its Sensitivity cell.
struct Criterion {
  bool on = false;
  std::string sensitivity;
};
using Criteria = std::array<Criterion, kCriterionRows>;

// The fields of CONTACT1 a run reads for one contact, as Brimlode answered them.
struct ContactFields {
  std::string company, contact, address1, address2, city, state, zip, phone1;
};

// The six report fields, cleaned and not yet quoted.
using RecordFields = std::array<std::string, 6>;

// Replaces every byte from 0 to 31 by a blank.
void BlankControlChars(std::string& text);
// True when the character occurs in the text.
bool CharInString(char c, std::string_view text);
// Trimmed (bytes 0 to 32 removed at both ends), then control characters blanked.
std::string CleanField(std::string_view text);

// The part of a 15-character match code that one criterion contributes. "High" keeps the whole
// code; "Medium" and "Low" keep the slices of the kind's layout. Any other text keeps the whole
// code too, so a key is never longer than MatchCodeLen allows.
std::string TruncateMatchCode(std::string_view code, std::string_view sensitivity, CodeKind kind);
// True when the key is empty or every character is '$' (the code of a field without data).
bool IsBlankMatchKey(std::string_view key);

// The longest key the criteria can make: 15 for each criterion on, 5 for the postal code.
int MatchCodeLenOf(const Criteria& criteria);
// The six column captions, starred where their criterion is on.
std::array<std::string, 6> ColumnCaptionsOf(const Criteria& criteria);
// The captions joined by the separator.
std::string HeaderLineOf(const std::array<std::string, 6>& captions, char separator);

RecordFields RecordFieldsOf(const ContactFields& contact);
// The record line: each field quoted where it holds the separator or begins with the quote
// character, then the separator.
std::string RecordLineOf(const RecordFields& fields, char separator, char quote);
// The match key of a contact (the match library must be loaded). The state and the postal code
// enter the key trimmed and with their control characters blanked, so that no byte of contact
// data can split a bucket line or move the key in it.
std::string MatchKeyOf(const Criteria& criteria, const ContactFields& contact, const RecordFields& fields);

}  // namespace twinseek
