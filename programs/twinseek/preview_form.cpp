/*
 * Runs the preview window, which drives the page control from its toolbar and the Page Up and Page
 * Down keys and saves, opens or prints the report through ReportForm. The state it shares with the
 * run and the main window is NewReport (a working report that has not been saved), ReportFile and
 * TempFolder. SaveWithDialog is the one route to a save; the open and close paths call it and then
 * read NewReport to learn whether to go on. closeEvent turns FormClose's choice into accepting or
 * ignoring the close, and only an accepted close emits PreviewClosed, which ends the wait in
 * PreviewMatchReport.
 */
#include "preview_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "path_text.h"
#include "report_display.h"
#include "report_form.h"
#include "saved_report.h"
#include "seam.h"
#include "twinseek_state.h"
#include "twinseek_windows.h"

namespace twinseek {

using platform::BoxKind;
using platform::Seam;

namespace {

// The key codes FormKeyDown compares; eventFilter turns Qt's Page Up and Page Down into these.
constexpr std::uint16_t kKeyPageUp = 33;
constexpr std::uint16_t kKeyPageDown = 34;
constexpr const char* kSaveQuestion = "Would you like to save the report so that it may be viewed later?";

// The picture of a toolbar button, by its index in the window's image list.
QIcon Picture(int index) {
  // The order matches the indices AddButton is given: 0 to 3 page moves, 4 and 5 zoom, 6 save, 7
  // open, 8 print, 9 close; an index outside 0 to 9 reads past the array.
  static const QStyle::StandardPixmap pictures[] = {
      QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward,
      QStyle::SP_MediaSkipForward,  QStyle::SP_ArrowUp,           QStyle::SP_ArrowDown,
      QStyle::SP_DialogSaveButton,  QStyle::SP_DialogOpenButton,  QStyle::SP_FileDialogDetailedView,
      QStyle::SP_DialogCloseButton};
  return QApplication::style()->standardIcon(pictures[index]);
}

// A chosen file name without an extension gets the default one.
std::string WithDefaultExtension(const std::string& path) {
  // "dupes" becomes "dupes." plus kSavedReportExtension, while "dupes.rpt" is kept as it is.
  if (std::filesystem::path(path).has_extension()) return path;
  return path + "." + kSavedReportExtension;
}

}  // namespace

TPreviewForm::TPreviewForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("PreviewForm");
  setWindowTitle("Kestrix - Match Preview - ");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  layout->addWidget(ToolBar1);
  ZoomInButton = AddButton("ZoomInButton", 4, "Zoom In", true);
  ZoomOutButton = AddButton("ZoomOutButton", 5, "Zoom Out", true);
  FirstPageButton = AddButton("FirstPageButton", 0, "First Page", true);
  PrevPageButton = AddButton("PrevPageButton", 1, "Previous Page", true);
  NextPageButton = AddButton("NextPageButton", 2, "Next Page", true);
  LastPageButton = AddButton("LastPageButton", 3, "Last Page", true);
  // Save, Open and Print start disabled, unlike the page, zoom and close buttons.
  SaveReportButton = AddButton("SaveReportButton", 6, "Save Report", false);
  LoadReportButton = AddButton("LoadReportButton", 7, "Open Report", false);
  PrintButton = AddButton("PrintButton", 8, "Print Report", false);
  CloseButton = AddButton("CloseButton", 9, "Close", true);
  connect(ZoomInButton, &QToolButton::clicked, this, &TPreviewForm::ZoomInButtonClick);
  connect(ZoomOutButton, &QToolButton::clicked, this, &TPreviewForm::ZoomOutButtonClick);
  connect(FirstPageButton, &QToolButton::clicked, this, &TPreviewForm::FirstPageButtonClick);
  connect(PrevPageButton, &QToolButton::clicked, this, &TPreviewForm::PrevPageButtonClick);
  connect(NextPageButton, &QToolButton::clicked, this, &TPreviewForm::NextPageButtonClick);
  connect(LastPageButton, &QToolButton::clicked, this, &TPreviewForm::LastPageButtonClick);
  connect(SaveReportButton, &QToolButton::clicked, this, &TPreviewForm::SaveReportButtonClick);
  connect(LoadReportButton, &QToolButton::clicked, this, &TPreviewForm::LoadReportButtonClick);
  connect(PrintButton, &QToolButton::clicked, this, &TPreviewForm::PrintButtonClick);
  connect(CloseButton, &QToolButton::clicked, this, &TPreviewForm::CloseButtonClick);

  QRPreview1 = new platform::report::PreviewControl(this);
  // Stretch 1 gives the page control all the height left between the toolbar and the page label.
  layout->addWidget(QRPreview1, 1);
  Panel1 = new QLabel("Page 1   ", this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(22);
  Panel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Panel1->setFrameShape(QFrame::Panel);
  layout->addWidget(Panel1);
  // The window sees its keys before its controls do.
  qApp->installEventFilter(this);
}

// The filter was installed on the application, so it must be removed before this object goes, or
// the application would keep calling into a destroyed window.
TPreviewForm::~TPreviewForm() { qApp->removeEventFilter(this); }

QToolButton* TPreviewForm::AddButton(const char* name, int picture, const char* hint, bool enabled) {
  auto* button = new QToolButton(ToolBar1);
  button->setObjectName(name);
  button->setIcon(Picture(picture));
  button->setToolTip(hint);
  button->setFixedWidth(28);
  button->setEnabled(enabled);
  ToolBar1->addWidget(button);
  return button;
}

void TPreviewForm::ShowPageLabel() {
  // For example "Page 3 of 10 ", read back from the control after each move.
  Panel1->setText(QString("Page %1 of %2 ").arg(QRPreview1->PageNumber()).arg(QRPreview1->PageCount()));
}

void TPreviewForm::FirstPageButtonClick() {
  QRPreview1->SetPageNumber(1);
  ShowPageLabel();
}
void TPreviewForm::PrevPageButtonClick() {
  QRPreview1->SetPageNumber(QRPreview1->PageNumber() - 1);
  ShowPageLabel();
}
void TPreviewForm::NextPageButtonClick() {
  QRPreview1->SetPageNumber(QRPreview1->PageNumber() + 1);
  ShowPageLabel();
}
void TPreviewForm::LastPageButtonClick() {
  QRPreview1->SetPageNumber(QRPreview1->PageCount());
  ShowPageLabel();
}
// Each click changes the zoom by 10, in whatever unit the control uses.
void TPreviewForm::ZoomInButtonClick() { QRPreview1->SetZoom(QRPreview1->Zoom() + 10); }
void TPreviewForm::ZoomOutButtonClick() { QRPreview1->SetZoom(QRPreview1->Zoom() - 10); }

void TPreviewForm::FormKeyDown(std::uint16_t& key, Qt::KeyboardModifiers) {
  if (key == kKeyPageUp) PrevPageButtonClick();
  if (key == kKeyPageDown) NextPageButtonClick();
}

bool TPreviewForm::eventFilter(QObject* watched, QEvent* event) {
  // Returning false lets every other event through untouched.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  // Only keys aimed at this window or one of its child controls count; other windows keep their
  // Page keys.
  if (widget->window() != this) return false;
  auto* press = static_cast<QKeyEvent*>(event);
  std::uint16_t key = press->key() == Qt::Key_PageUp     ? kKeyPageUp
                      : press->key() == Qt::Key_PageDown ? kKeyPageDown
                                                         : 0;
  if (key == 0) return false;
  FormKeyDown(key, press->modifiers());
  // Consuming the press keeps the focused control from handling the same key as well.
  return true;
}

void TPreviewForm::SaveWithDialog() {
  // EnterTempFolder has already shown the error if TempFolder cannot be made current.
  if (!EnterTempFolder()) return;
  const auto chosen = Seam::Current().SaveFileName("Save Report", TempFolder, kSavedReportFilter);
  if (!chosen) return;
  const std::string target = WithDefaultExtension(*chosen);
  std::error_code ec;  // a name that cannot even be looked up is left to the save to report
  // If the lookup itself fails, exists returns false, so no replace question is asked.
  if (std::filesystem::exists(target, ec)) {
    const auto answer = Seam::Current().MessageBox(
        BoxKind::Warning, platform::PathText(target) + " already exists. Do you wish to replace" + " the existing file?",
        platform::ButtonYes | platform::ButtonNo);
    if (answer != platform::ButtonYes) return;
  }
  platform::BusyCursor busy;
  ReportForm->SaveReport(target);
}

void TPreviewForm::SaveReportButtonClick() { SaveWithDialog(); }

void TPreviewForm::LoadReportButtonClick() {
  if (NewReport) {
    const auto answer = Seam::Current().MessageBox(BoxKind::Information, kSaveQuestion,
                                                   platform::ButtonYes | platform::ButtonNo);
    if (answer == platform::ButtonYes) {
      SaveWithDialog();
      // If NewReport is still set after the save attempt, the open is abandoned so the unsaved
      // working report is not replaced.
      if (NewReport) return;
    }
  }
  const auto chosen = Seam::Current().OpenFileName("Open Report", TempFolder, kOpenReportFilter);
  if (!chosen) return;
  // An opened report is a saved one, so NewReport is cleared and closing will not offer to save
  // it.
  ReportFile = *chosen;
  NewReport = false;
  // The page is reset to 1 before the new report is laid out.
  FirstPageButtonClick();
  ReportForm->PreviewPages();
}

void TPreviewForm::PrintButtonClick() {
  auto& report = ReportForm->MatchQuickRep;
  if (!ReportForm->PreparePages()) return;  // the report has said why it cannot be read
  report.PrinterSetup();
  if (report.Tag != 0) return;
  platform::BusyCursor busy;
  if (!report.Print())
    Seam::Current().MessageBox(BoxKind::Error, "The printer could not be opened.", platform::ButtonOk);
}

void TPreviewForm::CloseButtonClick() { close(); }

// Setting action to None keeps the window open, and Hide lets it close.
void TPreviewForm::FormClose(CloseAction& action) {
  if (NewReport) {
    const auto answer = Seam::Current().MessageBox(BoxKind::Information, kSaveQuestion,
                                                   platform::ButtonYes | platform::ButtonNo);
    if (answer == platform::ButtonYes) {
      SaveWithDialog();
      if (NewReport) {
        // No save took place, so the window stays open with the report still unsaved.
        action = CloseAction::None;
        return;
      }
    } else {
      // Answering No discards the offer, so a later close or open will not ask again.
      NewReport = false;
    }
  }
  action = CloseAction::Hide;
  // The next showing starts on page 1.
  FirstPageButtonClick();
  QRPreview1->Disconnect();
  // ReportForm is checked for null here, unlike the other uses in this window.
  if (ReportForm != nullptr) ReportForm->MatchQuickRep.PreviewEnded();
}

void TPreviewForm::closeEvent(QCloseEvent* event) {
  // Hide is the default, and only FormClose can turn it into None.
  CloseAction action = CloseAction::Hide;
  FormClose(action);
  if (action == CloseAction::None) {
    event->ignore();
    return;
  }
  event->accept();
  // PreviewClosed is emitted only for an accepted close, so PreviewMatchReport's event loop keeps
  // waiting while the user chooses to stay.
  emit PreviewClosed();
}

}  // namespace twinseek
