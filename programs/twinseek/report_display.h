// Showing the duplicate report: the last step of a match run, the preview of the report on
// display, and the saved reports opened from the File menu (TMainForm::OpenExistingReport1Click).
//
// The report on display is named by ReportFile and NewReport (twinseek_state.h): the working
// report of the last run (NewReport set until it is saved or given up) or a saved ".MRP" report.
#pragma once

#include <cstdint>
#include <string>

namespace twinseek {

class TMainForm;

// The working report's file name in WorkDir.
inline constexpr const char* kWorkingReportName = "TwinseekRpt.mdr";

// The last step of a match run, called after the working report and the progress window have
// been closed, with the duplicate finder's GroupCount and DuplicateCount (RecordTotal and the
// column captions are read from the program's globals). Says so when the run found no
// duplicates; otherwise shows the chart (when "Graphical Analysis" is marked) and the preview,
// and deletes the working report afterwards unless it was saved.
void DisplayMatchReport(TMainForm& form, std::int64_t groupCount, std::int64_t duplicateCount);

// Previews the report on display in the preview window and returns when that window has closed.
// While the preview is open the main window cannot start a run or open another report, so the
// working report on display is never rewritten under it.
void PreviewMatchReport(TMainForm& form);

// True while the preview window shows a report.
bool ReportPreviewOpen();

// Makes the Temp folder the current folder, as the report dialogs open there; false after the
// error message when it is gone.
bool EnterTempFolder();

}  // namespace twinseek
