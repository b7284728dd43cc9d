// Twinseek's working state: the globals that live from start-up to the end of the program.
// The folders, the separator and the quote character are set at start-up (TMainForm::FormCreate);
// the rest belongs to the match run, the report display and the append dialog, as noted.
// The duplicate finder keeps its own state in the finder library.
#pragma once

#include <array>
#include <string>

#include "private_files.h"
#include "user_fields.h"

namespace twinseek {

// Folders, each ending in '/', decided once at start-up by the folder rule.
extern std::string ProgramFolder;
extern std::string LibFolder;   // the match library's vocabulary tables
extern std::string HelpFolder;  // the help file
extern std::string TempFolder;  // bucket files and the working report
extern std::string WorkDir;     // the folder of the temporary files: the Temp folder

// Separator of the fields of a report line (TAB at start) and the character that encloses a
// field holding it (the double quote at start); opening a saved report replaces both.
extern char Separator;
extern char QuoteChar;

// Match run: the six column captions, the header line, the group separator, the current record
// line and match key, the longest key the criteria can make, the record count and the number
// of user-defined fields listed.
extern std::array<std::string, 6> ColumnCaptions;
extern std::string HeaderLine;
extern std::string GroupSep;
extern std::string RecordLine;
extern std::string MatchKey;
extern int MatchCodeLen;
extern int RecordTotal;
extern int UserDefCount;
// The user-defined fields of the last listing, entries 1 to UserDefCount.
extern UserDefTable UserDefFields;

// Report display: the report file on display and whether it is the unsaved working report.
extern std::string ReportFile;
extern bool NewReport;
// The working report the last run wrote: it is read back only while its name still holds it.
extern common::FileIdentity WorkingReportIdentity;

// File names in the program folder and the Help folder.
inline constexpr const char* kTrafficPicture = "traffic.bmp";
inline constexpr const char* kArrowPicture = "arrow4r.bmp";
inline constexpr const char* kHelpFile = "raVirur.html";
inline constexpr const char* kHelpContactTopic = "Scribble60";

}  // namespace twinseek
