// The report window: holds the duplicate record report MatchQuickRep, which reads the report
// file on display (ReportFile) line by line and lays it out for the preview, the printer and PDF.
// The window itself is never shown. It also writes saved reports (SaveReport).
#pragma once

#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <string>

#include "progress_form.h"
#include "report.h"
#include "saved_report.h"

namespace twinseek {

class TReportForm : public QWidget {
  Q_OBJECT

 public:
  explicit TReportForm(QWidget* parent = nullptr);
  ~TReportForm() override;

  platform::report::Report MatchQuickRep;

  // Bands and their labels, named as the report's design names them.
  platform::report::Band* QRBand1;  // title
  platform::report::Band* QRBand4;  // column header
  platform::report::Band* QRBand2;  // detail
  platform::report::Band* QRBand3;  // page footer
  platform::report::Label *QRLabel6, *QRLabel7, *QRLabel22, *QRLabel21, *QRSysData1, *QRLabel9, *QRLabel10,
      *QRLabel11, *QRLabel12, *QRLabel13, *QRLabel14;
  platform::report::Label *QRLabel1, *QRLabel2, *QRLabel3, *QRLabel4, *QRLabel5, *QRLabel8;
  platform::report::Label *QRLabel15, *QRLabel16, *QRLabel17, *QRLabel18, *QRLabel19, *QRLabel20;
  platform::report::Label* QRSysData2;

  // The detail fields of the report line last read.
  DetailFieldArray DetailFields;

  // Prepares the pages of MatchQuickRep, or shows the preview window and prepares them into it,
  // holding the windows meanwhile as a run does: the preview and the main window are painted as
  // the pages get ready, and what the user clicks or types is dropped. PreparePages answers
  // whether the report could be read. A saved report that holds fewer duplicate groups than its
  // header counts (the file was cut short) is shown with the groups it holds, and PreviewPages
  // then warns once that it ends early.
  bool PreparePages();
  void PreviewPages();

  // Events of MatchQuickRep.
  bool MatchQuickRepBeforePrint();
  bool MatchQuickRepNeedData();
  void MatchQuickRepEndPage(int page);
  void MatchQuickRepPreview(platform::report::PageGenerator& pages);
  void MatchQuickRepAfterPreview();
  void MatchQuickRepAfterPrint();

  // Writes the report on display into `target` as a saved report; reports success and failure
  // itself. Saving the working report makes the saved file the report on display.
  void SaveReport(const std::string& target);

  // The separator and quote character the report on display is read with: the program's for
  // the working report, a saved report's own lines 12 and 13 otherwise.
  char ReportSeparator() const { return reportSeparator_; }
  char ReportQuote() const { return reportQuote_; }
  // The eleven header texts, the separator and the quote character as a saved report's header.
  std::string SavedReportHeader() const;

 private:
  void BuildReport();
  void CloseReader();
  bool OpenFailed(const std::string& description);

  std::FILE* reader_ = nullptr;
  // The group separator lines read by this generation, and the groups a saved report's header
  // counts (0 for the working report, or a count that is no number), known once the lines end.
  std::int64_t groupsRead_ = 0;
  int claimedGroups_ = 0;
  common::PaintPacer pagePacer_;  // the preview's paints while the pages are prepared
  char reportSeparator_ = '\t';
  char reportQuote_ = '"';
};

// The warning for a saved report `file` whose header counts `claimed` duplicate groups while the
// file holds only `found`.
std::string ReportEndsEarlyMessage(const std::string& file, int claimed, std::int64_t found);

// The preview window's captions.
inline constexpr const char* kReportCaption = "Kestrix for Brimlode - Match Report";
inline constexpr const char* kSavedReportCaptionPrefix = "Kestrix for Brimlode - Match Report - ";

}  // namespace twinseek
