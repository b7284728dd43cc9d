// The standardization run's work over the command layer: open the current table, walk the
// records that pass the filter, standardize the field's value by the loaded scheme and write
// every changed value back. The window's handler shows what it reports; this part has no window.
#pragma once

#include <optional>
#include <string>

#include "TDdeClientConv.h"

namespace normwell {

struct StandardizeRequest {
  std::string table;             // CONTACT1, CONTACT2, CONTSUPP or CONTHIST
  std::string field;             // the field read and replaced, e.g. ADDRESS2
  std::string schemesFolder;     // ends in '/'
  std::string schemeName;        // mode letter + scheme field, e.g. PADDRESS
  char modeLetter = 'P';         // 'P' phrase mode, 'E' element mode
  std::string filterExpression;  // the filter argument, already enclosed in double quotes
};

// How a run ended. Each ending has its box and status word in the window.
enum class StandardizeEnd {
  Complete,         // every record was read; the table and the link are closed
  LinkFailed,       // the link could not be opened; nothing was sent
  TableAccess,      // opening, counting, filtering or the first move failed (message says why)
  BrimlodeAccess,   // no cursor handle, or a move got no answer: Brimlode no longer answers
  SchemeNotLoaded,  // the scheme file did not load
  WriteFailed,      // writing a value back failed (message says why)
};

struct StandardizeOutcome {
  StandardizeEnd end = StandardizeEnd::Complete;
  std::string message;  // the failure's own text where the ending has one, else ""
  long recordsRead = 0;
  long total = 0;    // replacements made in records whose write-back Brimlode accepted
  long refused = 0;  // records whose changed value was not written: Brimlode refused it, or a NUL
                     // in the value or the result would have cut it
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

// Runs the standardization on `conv` (set to "BRIMLODE", "DATA" and opened here). The scheme is
// loaded into the change library for the run and unloaded on every way out once loading began.
// Failures after the table was opened leave the table and the conversation open.
StandardizeOutcome RunStandardization(dde::TDdeClientConv& conv, const StandardizeRequest& request,
                                      StandardizeView& view);

}  // namespace normwell
