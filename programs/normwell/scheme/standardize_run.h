// The standardization run's work over the command layer: open the current table, walk the
// records that pass the filter, standardize the field's value by the loaded scheme and write
// every changed value back. The window's handler shows what it reports; this part has no window.
// Its reader of one field, record by record, serves the analysis run too.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "TDdeClientConv.h"

namespace normwell {

struct StandardizeRequest {
  std::string table;             // CONTACT1, CONTACT2, CONTSUPP or CONTHIST
  std::string field;             // the field read and replaced, e.g. ADDRESS2
  std::string schemesFolder;     // ends in '/'
  std::string schemeName;        // mode letter + scheme field, e.g. PADDRESS
  char modeLetter = 'P';         // 'P' phrase mode, 'E' element mode
  std::string filterExpression;  // the filter argument, already enclosed in double quotes
  std::optional<int> fieldLength = std::nullopt;  // the characters the field holds, when known
};

// How a run ended. Each ending has its box and status word in the window.
enum class StandardizeEnd {
  Complete,         // every record was read; the table and the link are closed
  LinkFailed,       // the link could not be opened; nothing was sent
  TableAccess,      // opening, counting, filtering or the first move failed (message says why)
  BrimlodeAccess,   // no cursor handle, or a move got no answer: Brimlode could not read the
                    // table, or no longer answers (message: what was written before, when the
                    // walk had begun)
  SchemeNotLoaded,  // the scheme file did not load
  WriteFailed,      // writing a value back failed (message says why)
  Unreadable,       // a record's field read got no answer (message: which contact, why, and
                    // what was written before the stop)
};

// Why a changed value was not written back.
enum class NotWrittenReason {
  kLongerThanField,  // Brimlode answered "0" and the value is longer than the field holds
  kRefused,          // Brimlode answered "0": too long for the field or locked by another user,
                     // as far as the run can tell (it fits when the field's length is known)
  kNoAnswer,         // Brimlode answered nothing while the conversation went on
  kNulCharacter,     // a NUL in the value or the result would have cut it: not sent
};
inline constexpr size_t kNotWrittenReasons = 4;

// The records not written for one reason: how many, and the account numbers of the first ones.
struct NotWrittenRecords {
  static constexpr size_t kNamed = 5;
  long count = 0;
  std::vector<std::string> accounts;  // at most kNamed, those Brimlode told
};

struct StandardizeOutcome {
  StandardizeEnd end = StandardizeEnd::Complete;
  std::string message;  // the failure's own text where the ending has one, else ""
  long recordsRead = 0;
  long total = 0;    // replacements made in records whose write-back Brimlode accepted
  long written = 0;  // records whose write-back Brimlode accepted
  long refused = 0;  // records whose changed value was not written: Brimlode refused it, or a NUL
                     // in the value or the result would have cut it
  std::array<NotWrittenRecords, kNotWrittenReasons> notWritten;  // the refused, by reason
};

// What the run shows while it works. Every member has an empty default.
class StandardizeView {
 public:
  virtual ~StandardizeView() = default;
  // A status word for panel 1.
  virtual void Status(const std::string&) {}
  // The table is open: show the progress window (the meter only when the record count is known).
  virtual void ProgressShown(bool meterVisible) { (void)meterVisible; }
  // Every tenth record: the number read and, when the record count is above 0, the percentage.
  virtual void Progress(long recordsRead, std::optional<int> percent) {
    (void)recordsRead;
    (void)percent;
  }
  // The progress window closes (at the end, or on a failure after it was shown).
  virtual void ProgressClosed() {}
};

// The box text of a completed run: "N standardizations occurred." ("1 standardization
// occurred."), followed by how many records could not be written when there were any.
std::string StandardizeSummary(const StandardizeOutcome& outcome);

// Why the records of a completed run were not written, one paragraph per reason, each naming
// the first accounts; "" when every changed value was written.
std::string NotWrittenText(const StandardizeRequest& request, const StandardizeOutcome& outcome);

// What a run that stopped part-way had written: "N records were standardized before the stop;
// they stay written." (or the singular, or that none was).
std::string WrittenBeforeStop(long written);

// Reads one field of the current record of a walk, telling a record that cannot be read from a
// field that the table does not have. Brimlode answers a READ of either with nothing. A field the
// table does not have reads as empty in every record, as the runs have always read it; a record
// that cannot be read stops the run. At the first READ answered with nothing a READ of ACCOUNTNO,
// which every table the runs walk has, tells the two apart: when the first record's account
// number reads, its field is taken as one the table does not have; should a later record's field
// read after all, the first record was the unreadable one.
class FieldReader {
 public:
  FieldReader(dde::TDdeClientConv& conv, const std::string& handle, const std::string& field);
  // The untrimmed value of the current record's field into `value` ("" for a field the table does
  // not have). False when the record cannot be read; AccountNo() then names it when it is known.
  bool Read(std::string& value);
  const std::string& AccountNo() const { return accountNo_; }

 private:
  dde::TDdeClientConv& conv_;
  const std::string readCommand_, accountCommand_;
  bool first_ = true;
  bool fieldMissing_ = false;
  std::string accountNo_;  // of the unreadable record, or of the first record while fieldMissing_
};

// Runs the standardization on `conv` (set to "BRIMLODE", "DATA" and opened here). The scheme is
// loaded into the change library for the run and unloaded on every way out once loading began.
// Failures after the table was opened leave the table and the conversation open.
StandardizeOutcome RunStandardization(dde::TDdeClientConv& conv, const StandardizeRequest& request,
                                      StandardizeView& view);

}  // namespace normwell
