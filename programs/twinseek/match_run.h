// The match run (TMainForm::MatchButtonClick in match_run.cpp): reads the contacts of CONTACT1
// that the filter lets through, builds a record line and a match key for each, buckets them
// through the duplicate finder, optionally writes each key back into a field of the contact,
// searches the buckets into the working report and hands over to the report display.
#pragma once

#include <string>

#include "duplicate_finder.h"

namespace twinseek {

class TMainForm;

// The program's duplicate finder, working in WorkDir. After a run it holds the counts of the
// search (GroupCount, DuplicateCount) for the report display.
DuplicateFinder& MatchFinder();

// True while a match run is under way. The run lets paint events through while it works, and a
// close request of the window system comes with them: the main window refuses it meanwhile.
bool MatchRunning();

// The clean-up after a failed run: closes and deletes every bucket file, closes and deletes the
// working report the run created (a partial report is never left behind to be taken for a
// whole one), closes the conversation, restores the normal cursor and closes the progress window
// (the run and the finder close it before their error boxes already; this covers the ways out
// without a box).
void ExitCleanup(TMainForm& form);

// The run's messages.
inline constexpr const char* kLinkErrorMessage =
    "Error establishing DDE link with Brimlode. Please be sure Brimlode is running.";
inline constexpr const char* kNoCriteriaMessage =
    "No Match Criteria have been selected. Please check at least one item in the Match Criteria box in order "
    "to process the table.";
inline constexpr const char* kRebuildWarning =
    "You must rebuild\\maintain your Brimlode contact database before appending match codes. This will ensure "
    "that the links between the Contact1 and Contact2 databases are up-to-date, and that the match codes will be "
    "appended correctly. Do you wish to continue?";
inline constexpr const char* kUpdateConnectionMessage =
    "Error allocating an update connection to the Brimlode Contact file.";
inline constexpr const char* kContinueWithoutAppendMessage = "Do you wish to continue and report the duplicate records.";
inline constexpr const char* kCreateReportMessage = "Error creating a temporary file.";
inline constexpr const char* kOpenContact1Message = "Error opening Brimlode Contact1 file.";
inline constexpr const char* kReadErrorMessage = "Error reading data from the Brimlode Contact file.";
inline constexpr const char* kCloseErrorMessage = "Error closing the Brimlode Contact file.";
inline constexpr const char* kWriteHeaderMessage = "Error writing to report file.  Disk may be full.";

// Told after the search when the write-back stopped at a contact it could not find: the loop
// ends there, so the report covers only the contacts read up to it.
std::string SeekStoppedMessage(const std::string& accountNo, const std::string& table, int contactsRead);
// What a run that stopped part-way had done: no report, and with the write-back on, the number of
// contacts whose key Brimlode had written to `field`, which stay written.
std::string RunStoppedText(bool writeBack, int keysWritten, const std::string& field);
// Told when the link to Brimlode was lost while the write of a contact's match key waited for its
// answer: Brimlode may have made that write before the link went (a server killed between its
// commit and its answer), so the contact is named and its write left out of `done`, which counts
// only the writes Brimlode confirmed.
std::string WriteCutOffMessage(const std::string& accountNo, const std::string& field, const std::string& done);
// Told after the search when Brimlode did not write the match key of some contacts.
std::string NotAppendedMessage(int contacts, const std::string& field);

}  // namespace twinseek
