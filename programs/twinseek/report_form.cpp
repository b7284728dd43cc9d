/*
 * Lays out the duplicate report in TReportForm's MatchQuickRep and feeds it from the report file
 * on display, one line per detail band. BeforePrint opens the file and picks the separator and
 * quote character. For a saved report it also fills the title and column labels from the file's
 * header; for the working report those labels keep what was set before. NeedData then splits each
 * further line into the six detail labels, counting group separator lines until the lines end, and
 * PreviewPages compares that count with the saved header's. EndPage keeps the preview's page text,
 * paints and progress current, and SaveReport copies the report on display through
 * WriteReportFile.
 */
#include "report_form.h"

#include <QLabel>
#include <QToolButton>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "brimlode_commands.h"
#include "main_form.h"
#include "path_text.h"
#include "preview_form.h"
#include "private_files.h"
#include "report_display.h"
#include "run_hold.h"
#include "seam.h"
#include "tables/cp1252.h"
#include "text_file.h"
#include "twinseek_state.h"
#include "twinseek_windows.h"

namespace twinseek {

using platform::BoxKind;
using platform::Seam;
using platform::report::BandKind;
using platform::report::Label;
using platform::report::TextStyle;

namespace {

TextStyle Style(const char* family, int points, QColor color, bool bold = false, bool italic = false,
                bool underline = false) {
  TextStyle style;
  style.family = family;
  style.pointSize = points;
  style.color = color;
  style.bold = bold;
  style.italic = italic;
  style.underline = underline;
  return style;
}

// Every label in BuildReport is made here, added to its band at the given geometry with a fixed
// caption that BeforePrint or NeedData may overwrite later.
Label* Fixed(platform::report::Band* band, const char* name, QRect geometry, const TextStyle& style,
             const char* caption = "") {
  Label* label = band->AddLabel(name, geometry, style);
  label->caption = caption;
  return label;
}

// A zero-sized rectangle with autoSize, so only left and top are fixed and the label takes the
// size of its caption.
Label* Sized(platform::report::Band* band, const char* name, int left, int top, const TextStyle& style,
             const char* caption = "") {
  Label* label = Fixed(band, name, QRect(left, top, 0, 0), style, caption);
  label->autoSize = true;
  return label;
}

// Used for the table name, the column captions and the detail fields, whose texts vary in length;
// wordWrap and autoStretch are set together.
Label* Growing(platform::report::Band* band, const char* name, QRect geometry, const TextStyle& style) {
  Label* label = Fixed(band, name, geometry, style);
  label->wordWrap = label->autoStretch = true;
  return label;
}

// With true, the page navigation buttons are enabled and Load, Print and Save disabled; NeedData
// enables those three again once the lines end. Nothing happens without a preview window.
void SetPreviewButtons(bool generating) {
  if (PreviewForm == nullptr) return;
  for (QToolButton* b : {PreviewForm->ZoomInButton, PreviewForm->ZoomOutButton, PreviewForm->FirstPageButton,
                         PreviewForm->PrevPageButton, PreviewForm->NextPageButton, PreviewForm->LastPageButton})
    b->setEnabled(generating);
  for (QToolButton* b : {PreviewForm->LoadReportButton, PreviewForm->PrintButton, PreviewForm->SaveReportButton})
    b->setEnabled(!generating);
}

// Puts the preview, and the main window behind it, on screen while the pages are prepared.
void PaintPreview() {
  if (PreviewForm == nullptr || !PreviewForm->isVisible()) return;
  PreviewForm->repaint();
  if (MainForm != nullptr) MainForm->repaint();
  common::PaintPending();
}

// Opens the report on display for reading. The working report is read only while its name still
// holds the file the run wrote; a saved report is the file the user chose. nullptr with errno set.
std::FILE* OpenReportOnDisplay() {
  if (NewReport) return common::OpenPrivateStream(ReportFile, WorkingReportIdentity);
  return std::fopen(ReportFile.c_str(), "rb");
}

// Lets unique_ptr close the source file SaveReport opens on every return path; a null pointer is
// never passed to it.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Why the report on display could not be opened.
std::string OpenError(int error) {
  // Only ESTALE is put in terms of ReportFile; every other errno becomes the C library's text for
  // it.
  if (error == ESTALE) return ReportFile + " is no longer the working report the run wrote.";
  return std::strerror(error);
}

// The preview's caption: a text, followed by the path of the report on display when there is one.
void SetPreviewCaption(const std::string& caption, const std::string& path = std::string()) {
  // The caption goes through Cp1252ToUtf8 and the path through PathToQString, each converted by
  // its own rule before the two are joined.
  if (PreviewForm != nullptr)
    PreviewForm->setWindowTitle(QString::fromStdString(tables::Cp1252ToUtf8(caption)) + platform::PathToQString(path));
}

}  // namespace

// A window of its own, never shown: as a plain child it would lie, invisible, over the main
// window's corner and take the clicks meant for the menu bar.
TReportForm::TReportForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("ReportForm");
  setWindowTitle("Duplicate Record Report");
  BuildReport();
  // Each event of MatchQuickRep is routed to the member of the same name; the bool answers of
  // BeforePrint and NeedData are passed back to the report.
  MatchQuickRep.BeforePrint = [this] { return MatchQuickRepBeforePrint(); };
  MatchQuickRep.NeedData = [this] { return MatchQuickRepNeedData(); };
  MatchQuickRep.EndPage = [this](int page) { MatchQuickRepEndPage(page); };
  MatchQuickRep.OnPreview = [this](platform::report::PageGenerator& pages) { MatchQuickRepPreview(pages); };
  MatchQuickRep.AfterPreview = [this] { MatchQuickRepAfterPreview(); };
  MatchQuickRep.AfterPrint = [this] { MatchQuickRepAfterPrint(); };
}

// Closes a file left open by a generation that did not reach the end of its lines.
TReportForm::~TReportForm() { CloseReader(); }

void TReportForm::BuildReport() {
  MatchQuickRep.Title = "Duplicate Data Report";
  const QColor blue(Qt::blue), black(Qt::black);
  const TextStyle label12 = Style("Times New Roman", 12, blue);
  const TextStyle value8 = Style("Arial", 8, black);

  // Four bands, top to bottom: title at 89 high, column header 40, detail 18 per report line and
  // page footer 20. The title's value labels are filled by BeforePrint for a saved report.
  QRBand1 = MatchQuickRep.AddBand(BandKind::Title, "QRBand1", 89, true);
  QRLabel6 = Sized(QRBand1, "QRLabel6", 4, 11, Style("Times New Roman", 18, blue, true, true, true),
                   "Duplicate Data Report:");
  QRLabel7 = Growing(QRBand1, "QRLabel7", QRect(253, 17, 260, 25), Style("Times New Roman", 14, black, true));
  QRLabel22 = Sized(QRBand1, "QRLabel22", 571, 15, label12, "Total Records:");
  QRLabel21 = Sized(QRBand1, "QRLabel21", 674, 17, value8);
  QRSysData1 = Fixed(QRBand1, "QRSysData1", QRect(767, 15, 174, 20), label12, "Printed:");
  QRSysData1->data = Label::Data::DateTime;
  QRSysData1->alignment = Qt::AlignRight;
  QRLabel9 = Sized(QRBand1, "QRLabel9", 4, 56, label12, "Total Duplicate Record Groups:");
  QRLabel10 = Sized(QRBand1, "QRLabel10", 212, 58, value8);
  QRLabel11 = Sized(QRBand1, "QRLabel11", 392, 56, label12, "Total Duplicate Records:");
  QRLabel12 = Sized(QRBand1, "QRLabel12", 556, 58, value8);
  QRLabel13 = Sized(QRBand1, "QRLabel13", 741, 56, label12, "Percentage of Duplication:");
  QRLabel14 = Fixed(QRBand1, "QRLabel14", QRect(912, 58, 41, 17), value8);

  QRBand4 = MatchQuickRep.AddBand(BandKind::ColumnHeader, "QRBand4", 40);
  const TextStyle caption = Style("Arial", 10, blue, true, false, true);
  // The six columns start about 160 apart, captions 150 wide and detail fields 155, so each
  // caption sits over its detail field.
  const int captionLeft[] = {0, 160, 319, 479, 639, 798};
  const char* captionName[] = {"QRLabel1", "QRLabel2", "QRLabel3", "QRLabel4", "QRLabel5", "QRLabel8"};
  Label** captions[] = {&QRLabel1, &QRLabel2, &QRLabel3, &QRLabel4, &QRLabel5, &QRLabel8};
  for (int i = 0; i < 6; ++i)
    *captions[i] = Growing(QRBand4, captionName[i], QRect(captionLeft[i], 4, 150, 17), caption);

  QRBand2 = MatchQuickRep.AddBand(BandKind::Detail, "QRBand2", 18);
  const int detailLeft[] = {0, 161, 320, 479, 640, 800};
  const char* detailName[] = {"QRLabel15", "QRLabel16", "QRLabel17", "QRLabel18", "QRLabel19", "QRLabel20"};
  Label** details[] = {&QRLabel15, &QRLabel16, &QRLabel17, &QRLabel18, &QRLabel19, &QRLabel20};
  for (int i = 0; i < 6; ++i)
    *details[i] = Growing(QRBand2, detailName[i], QRect(detailLeft[i], 1, 155, 16), value8);

  QRBand3 = MatchQuickRep.AddBand(BandKind::PageFooter, "QRBand3", 20);
  QRSysData2 = Fixed(QRBand3, "QRSysData2", QRect(0, 2, platform::report::kBandWidth, 17), Style("Arial", 10, black),
                     "Page ");
  QRSysData2->data = Label::Data::PageNumber;
  QRSysData2->alignment = Qt::AlignRight;
}

void TReportForm::CloseReader() {
  if (reader_ != nullptr) std::fclose(reader_);  // a failure to close is of no consequence here
  reader_ = nullptr;
}

// Every failure in BeforePrint ends here. It closes the file, empties the page text and leaves
// only Load enabled so another report can be chosen, then restores the plain caption and shows the
// error. It answers false for BeforePrint to return.
bool TReportForm::OpenFailed(const std::string& description) {
  CloseReader();
  if (PreviewForm != nullptr) {
    PreviewForm->Panel1->clear();
    for (QToolButton* b : {PreviewForm->ZoomInButton, PreviewForm->ZoomOutButton, PreviewForm->FirstPageButton,
                           PreviewForm->PrevPageButton, PreviewForm->NextPageButton, PreviewForm->LastPageButton})
      b->setEnabled(false);
    PreviewForm->LoadReportButton->setEnabled(true);
  }
  SetPreviewCaption(kReportCaption);
  Seam::Current().Beep();
  Seam::Current().MessageBox(BoxKind::Error, "Error opening report. " + description, platform::ButtonOk);
  return false;
}

bool TReportForm::MatchQuickRepBeforePrint() {
  SetPreviewButtons(true);
  // Both counts start over on every generation, so an earlier one's counts never carry over.
  groupsRead_ = 0;
  claimedGroups_ = 0;
  // A file left from an earlier generation is closed before the report is opened again, so reading
  // starts at its first line.
  CloseReader();
  reader_ = OpenReportOnDisplay();
  if (reader_ == nullptr) return OpenFailed(OpenError(errno));
  std::string line;
  // The working report is read with the program's separator and quote character, and none of its
  // labels come from the file.
  if (NewReport) {
    reportSeparator_ = Separator;
    reportQuote_ = QuoteChar;
  } else {
    // The eleven header lines in the order SavedReportHeader writes them: group count, duplicate
    // count, record total, percentage, table name and the six column captions.
    Label* header[] = {QRLabel10, QRLabel12, QRLabel21, QRLabel14, QRLabel7, QRLabel1,
                       QRLabel2,  QRLabel3,  QRLabel4,  QRLabel5,  QRLabel8};
    for (Label* label : header) {
      common::ReadWholeLine(reader_, line);
      label->caption = line;
    }
    common::ReadWholeLine(reader_, line);
    if (line.empty()) return OpenFailed("The report has no separator line.");
    reportSeparator_ = line.front();
    common::ReadWholeLine(reader_, line);
    if (line.empty()) return OpenFailed("The report has no quote character line.");
    reportQuote_ = line.front();
  }
  // A saved report holds the working report's own header line after its 13 lines, so both kinds
  // skip one line here before the detail lines.
  common::ReadWholeLine(reader_, line);  // the working report's header line
  // A read error anywhere in the header is caught once here, as the results of ReadWholeLine are
  // not checked line by line.
  if (std::ferror(reader_)) return OpenFailed(std::strerror(EIO));
  // Nothing from an earlier generation shows before the first line is split.
  for (std::string& field : DetailFields) field.clear();
  MatchQuickRep.Generator().SetProgress(0);
  pagePacer_ = common::PaintPacer();
  PaintPreview();  // the frame, before the first page is ready
  return true;
}

bool TReportForm::MatchQuickRepNeedData() {
  std::string line;
  // Once the reader is closed, line stays empty and the call answers false again.
  if (reader_ != nullptr) common::ReadWholeLine(reader_, line);
  SplitReportLine(line, DetailFields, reportSeparator_, reportQuote_);
  Label* details[] = {QRLabel15, QRLabel16, QRLabel17, QRLabel18, QRLabel19, QRLabel20};
  for (int i = 0; i < 6; ++i) details[i]->caption = DetailFields[static_cast<size_t>(i)];
  // A line of separators only, such as five tabs with the tab separator, is not empty, so it still
  // counts as more and splits into six empty fields.
  const bool more = !line.empty();
  // A line of separators only closes a duplicate group.
  if (more && std::all_of(DetailFields.begin(), DetailFields.end(), [](const std::string& f) { return f.empty(); }))
    ++groupsRead_;
  if (!more) {
    // The claimed count is read only now, from the label BeforePrint filled; a caption that is no
    // number gives 0, which can never exceed groupsRead_, so no warning follows.
    if (!NewReport) claimedGroups_ = commands::ParseInteger(QRLabel10->caption).value_or(0);
    CloseReader();
    if (PreviewForm != nullptr)
      for (QToolButton* b : {PreviewForm->LoadReportButton, PreviewForm->PrintButton, PreviewForm->SaveReportButton})
        b->setEnabled(true);
  }
  return more;
}

void TReportForm::MatchQuickRepEndPage(int page) {
  auto& pages = MatchQuickRep.Generator();
  // The page text pairs the preview's current page with the pages prepared so far.
  if (PreviewForm != nullptr && PreviewForm->isVisible())
    PreviewForm->Panel1->setText(
        QString("Page %1 of %2 ").arg(PreviewForm->QRPreview1->PageNumber()).arg(pages.PageCount()));
  // The first page shows as soon as it is ready, the later ones at the pace of the runs.
  if (page == 1 || pagePacer_.Due()) PaintPreview();
  const int first = pages.FirstPage, last = pages.LastPage;
  if (page == first) pages.SetProgress(0);
  if (page == last) pages.SetProgress(100);
  // Between the first and last page, progress rises by 20 per fifth of the page range. With pages
  // 1 to 10, step is 2 and page 5 gives 20 * (4 / 2) = 40. With fewer than five pages step is 0,
  // and only the first and last pages set it.
  if (first > 0 && last > first && page > first && page < last) {
    const int step = (last - first + 1) / 5;
    if (step > 0) pages.SetProgress(std::min(100, 20 * ((page - first) / step)));
  }
}

void TReportForm::MatchQuickRepPreview(platform::report::PageGenerator& pages) {
  if (PreviewForm == nullptr) return;
  // Only a saved report's caption carries its path.
  PreviewForm->QRPreview1->Connect(&pages);
  if (NewReport)
    SetPreviewCaption(kReportCaption);
  else
    SetPreviewCaption(kSavedReportCaptionPrefix, ReportFile);
  PreviewForm->showMaximized();
}

void TReportForm::MatchQuickRepAfterPreview() {
  std::error_code ec;
  if (std::filesystem::exists(ReportFile, ec)) CloseReader();
}

bool TReportForm::PreparePages() {
  // The RunHold lives exactly as long as Prepare.
  common::RunHold hold;
  return MatchQuickRep.Prepare();
}

void TReportForm::PreviewPages() {
  {
    common::RunHold hold;
    MatchQuickRep.Preview();
  }
  // The hold ends with the inner block, before the warning, so the box can take the user's answer.
  // claimedGroups_ is above 0 only for a saved report.
  if (claimedGroups_ > groupsRead_)
    Seam::Current().MessageBox(BoxKind::Warning, ReportEndsEarlyMessage(ReportFile, claimedGroups_, groupsRead_),
                               platform::ButtonOk);
}

std::string ReportEndsEarlyMessage(const std::string& file, int claimed, std::int64_t found) {
  return "The report file " + platform::PathText(file) + " ends early: its header gives " + std::to_string(claimed) +
         " as the number of duplicate record groups, but the file holds " + std::to_string(found) +
         ". The report shows the groups the file holds.";
}

void TReportForm::MatchQuickRepAfterPrint() { MatchQuickRep.Generator().SetProgress(100); }

// The labels go in the order BeforePrint reads them back, each ending in CR LF, followed by the
// one-character separator and quote lines, kSavedHeaderLines in all.
std::string TReportForm::SavedReportHeader() const {
  std::string header;
  for (const Label* label : {QRLabel10, QRLabel12, QRLabel21, QRLabel14, QRLabel7, QRLabel1, QRLabel2, QRLabel3,
                             QRLabel4, QRLabel5, QRLabel8})
    header += label->caption + "\r\n";
  header += std::string(1, reportSeparator_) + "\r\n";
  header += std::string(1, reportQuote_) + "\r\n";
  return header;
}

void TReportForm::SaveReport(const std::string& target) {
  Seam& seam = Seam::Current();
  // Saving onto the file on display, under whatever name, writes nothing.
  if (SameFile(target, ReportFile)) {
    SetPreviewCaption(kSavedReportCaptionPrefix, target);
    seam.MessageBox(BoxKind::Information, "Report saved.", platform::ButtonOk);
    return;
  }
  std::string error;
  // The source is opened before either branch. A failure is only recorded in error here; each
  // branch then skips its write and reports it.
  const std::unique_ptr<std::FILE, FileCloser> source(OpenReportOnDisplay());
  if (!source) error = OpenError(errno);
  if (NewReport) {
    // The reader on the working report is closed first, since that file is removed once the copy
    // is written.
    CloseReader();
    reportSeparator_ = Separator;  // the characters the run wrote the working report with
    reportQuote_ = QuoteChar;
    // The saved copy gets the 13-line header ahead of the working report's bytes; on failure the
    // working report stays on display untouched.
    if (!source || !WriteReportFile(target, SavedReportHeader(), source.get(), ReportFile, &error)) {
      seam.Beep();
      seam.MessageBox(BoxKind::Error, "Error saving report. " + error, platform::ButtonOk);
      return;
    }
    SetPreviewCaption(kSavedReportCaptionPrefix, target);
    std::error_code ec;
    // A failed removal is ignored through ec; the saved file becomes the report on display either
    // way.
    std::filesystem::remove(ReportFile, ec);
    ReportFile = target;
    if (PreviewForm != nullptr && PreviewForm->isVisible())
      seam.MessageBox(BoxKind::Information, "Report saved.", platform::ButtonOk);
    NewReport = false;
    return;
  }
  // A saved report already starts with its own 13 header lines, so it is copied with an empty
  // header.
  if (!source || !WriteReportFile(target, std::string(), source.get(), ReportFile, &error)) {
    seam.Beep();
    seam.MessageBox(BoxKind::Error, "Error saving report", platform::ButtonOk);
    return;
  }
  SetPreviewCaption(kSavedReportCaptionPrefix, target);
  seam.MessageBox(BoxKind::Information, "Report saved.", platform::ButtonOk);
}

}  // namespace twinseek
