/*
 * Shows a pie chart of duplicate against unique records, filled either from a finished run's
 * counts (FillForRun) or from the text count lines of a saved report (FillForSavedReport), which
 * are parsed and range-checked first. The report choice rides on ShowRepButton's "Tag" property:
 * the constructor sets it to 0, and Show Report or Close set it again just before ending the
 * dialog, so a caller reads ReportChoice after exec. Print asks for a printer through PrinterSetup
 * and draws the chart into the lower part of the page.
 */
#include "graph_form.h"

#include <algorithm>

#include <QChart>
#include <QFont>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <limits>

#include "brimlode_commands.h"
#include "printer_setup.h"
#include "seam.h"
#include "tables/cp1252.h"

namespace twinseek {

using platform::BoxKind;
using platform::Seam;

namespace {

// Slice colours shared by both fill paths, so a run and a saved report draw duplicates and unique
// records alike.
const QColor kDuplicateColor(255, 0, 0);
const QColor kUniqueColor(0, 0, 255);

// A saved report's count line as a whole number, as the conversion of the system reads it
// (blanks around it allowed, nothing else).
bool WholeNumber(const std::string& text, std::int64_t& value) {
  // All blanks or an empty line gives npos and is refused; for " 42 " begin is 1 and end is 2, so
  // only "42" reaches the parser.
  size_t begin = text.find_first_not_of(' '), end = text.find_last_not_of(' ');
  if (begin == std::string::npos) return false;
  const char* first = text.data() + begin;
  const char* last = text.data() + end + 1;
  // from_chars takes no leading plus sign, so a "+7" written into the report is stepped over here.
  if (*first == '+') ++first;
  const auto result = std::from_chars(first, last, value);
  // Out-of-range values fail through ec, and trailing text such as "12a" fails because ptr stops
  // short of last.
  return result.ec == std::errc() && result.ptr == last;
}

}  // namespace

// The counts are trimmed only for display, so " 5 " and " 3 " read as "5 duplicate records of 3
// records".
std::string TGraphForm::InvalidCountsMessage(const std::string& duplicates, const std::string& total) {
  return "The report's counts cannot be charted: " + commands::Trim(duplicates) + " duplicate records of " +
         commands::Trim(total) + " records. The report may be damaged.";
}

TGraphForm::TGraphForm(QWidget* parent) : QDialog(parent) {
  setObjectName("GraphForm");
  setWindowTitle("Kestrix for Brimlode - Duplication Chart");
  resize(445, 410);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The pie fills all spare height above the fixed 41-pixel button bar because of its stretch
  // factor of 1.
  Chart1 = new platform::report::PieChart(this);
  Chart1->setObjectName("Chart1");
  Chart1->SetSeriesTitle("Duplicate Records");
  QChart* chart = Chart1->Chart();
  QFont titleFont("Arial");
  titleFont.setPixelSize(15);
  titleFont.setBold(true);
  chart->setTitleFont(titleFont);
  chart->setBackgroundBrush(QColor(255, 255, 230));
  chart->setBackgroundPen(QPen(Qt::black));
  chart->setTitle("DUPLICATE RECORD ANALYSIS");
  chart->legend()->setAlignment(Qt::AlignBottom);
  // A pie 300 pixels wide and 160 high, its percentages on white marks at 15-pixel arrows.
  Chart1->SetRadii(QSizeF(150, 80));
  Chart1->SetMarkBrush(Qt::white);
  Chart1->SetArrowLength(15);
  layout->addWidget(Chart1, 1);

  ButtonBar = new QWidget(this);
  ButtonBar->setFixedHeight(41);
  auto* bar = new QHBoxLayout(ButtonBar);
  bar->addStretch(1);
  auto button = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(caption, ButtonBar);
    b->setObjectName(name);
    // 75 by 25 as designed, wider where this machine's font needs more room for the caption.
    b->setFixedSize(std::max(75, b->sizeHint().width()), 25);
    // With auto-default off, focusing a button does not make it the one Enter presses.
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
  };
  PrintButton = button("PrintButton", "Print");
  ShowRepButton = button("ShowRepButton", "Show Report");
  ShowRepButton->setToolTip("Display Detailed Match Report");
  CloseButton = button("CloseButton", "Close");
  layout->addWidget(ButtonBar);
  // The default choice of 0 also stands when the dialog is dismissed another way, such as Escape,
  // which ends it without touching the Tag.
  SetReportChoice(0);
  connect(PrintButton, &QPushButton::clicked, this, &TGraphForm::PrintButtonClick);
  connect(ShowRepButton, &QPushButton::clicked, this, &TGraphForm::ShowRepButtonClick);
  connect(CloseButton, &QPushButton::clicked, this, &TGraphForm::CloseButtonClick);
}

int TGraphForm::ReportChoice() const { return ShowRepButton->property("Tag").toInt(); }
void TGraphForm::SetReportChoice(int choice) { ShowRepButton->setProperty("Tag", choice); }

void TGraphForm::ShowRepButtonClick() {
  // The choice is stored before done() so that it is already set when exec returns to the caller.
  SetReportChoice(0);
  done(QDialog::Accepted);
}

void TGraphForm::CloseButtonClick() {
  SetReportChoice(1);
  done(QDialog::Rejected);
}

void TGraphForm::FillForRun(std::int64_t duplicateCount, std::int64_t recordTotal) {
  Chart1->Clear();
  Chart1->SetTitle("CONTACT1 - DUPLICATE RECORD ANALYSIS");
  // Two slices only when both kinds are present, for example 30 of 100 gives slices of 30 and 70;
  // an all-duplicate or all-unique run gets a single slice of 100 that fills the circle.
  if (duplicateCount > 0 && duplicateCount < recordTotal) {
    Chart1->AddSlice(kDuplicateSlice, static_cast<double>(duplicateCount), kDuplicateColor);
    Chart1->AddSlice(kUniqueSlice, static_cast<double>(recordTotal - duplicateCount), kUniqueColor);
  } else if (duplicateCount == recordTotal) {
    Chart1->AddSlice(kDuplicateSlice, 100, kDuplicateColor);
  } else if (duplicateCount == 0) {
    Chart1->AddSlice(kUniqueSlice, 100, kUniqueColor);
  }
}

bool TGraphForm::FillForSavedReport(const std::string& tableName, const std::string& duplicates,
                                    const std::string& total) {
  std::int64_t duplicateCount = 0, recordTotal = 0;
  // Both lines are checked in order, duplicates first, and the first one that fails stops the fill
  // with its own untrimmed text quoted.
  for (const auto& [text, value] : {std::pair{&duplicates, &duplicateCount}, std::pair{&total, &recordTotal}}) {
    if (!WholeNumber(*text, *value)) {
      Seam::Current().MessageBox(BoxKind::Error, "'" + *text + "' is not a valid integer value.", platform::ButtonOk);
      return false;
    }
  }
  // A run counts at most INT_MAX contacts, and its duplicates are among them: other counts come
  // from a damaged or made-up file, whose chart would show nonsense or fail to draw.
  if (duplicateCount < 0 || recordTotal < 0 || recordTotal > std::numeric_limits<int>::max() ||
      duplicateCount > recordTotal) {
    Seam::Current().Beep();
    Seam::Current().MessageBox(BoxKind::Error, InvalidCountsMessage(duplicates, total), platform::ButtonOk);
    return false;
  }
  // Unlike FillForRun, both slices are always added here, even when one of them is zero.
  Chart1->Clear();
  // The table name and title are converted from Windows-1252 bytes to UTF-8 before they become a
  // QString.
  Chart1->SetTitle(QString::fromStdString(tables::Cp1252ToUtf8(tableName + " - DUPLICATE RECORD ANALYSIS")));
  Chart1->AddSlice(kDuplicateSlice, static_cast<double>(duplicateCount), kDuplicateColor);
  Chart1->AddSlice(kUniqueSlice, static_cast<double>(recordTotal - duplicateCount), kUniqueColor);
  return true;
}

void TGraphForm::PrintButtonClick() {
  QPrinter printer(QPrinter::HighResolution);
  // A cancelled printer setup returns false and nothing is printed.
  if (!platform::report::PrinterSetup::Current().Run(printer, 0)) return;
  // The busy cursor lasts until the function returns, on every path.
  platform::BusyCursor busy;
  QPainter painter;
  if (!painter.begin(&printer)) {
    Seam::Current().MessageBox(BoxKind::Error, "The printer could not be opened.", platform::ButtonOk);
    return;
  }
  const int w = printer.width(), h = printer.height();
  // Integer margins of a tenth of the width at each side, a third of the height above and a tenth
  // below; on a 4800 by 6000 page the chart fills (480, 2000) to (4320, 5400).
  const QRectF target(QPointF(w / 10, h / 3), QPointF(w - w / 10, h - h / 10));
  Chart1->DrawInto(painter, target);
  // A failed end abandons the job instead of sending a partial page.
  if (!painter.end()) {
    printer.abort();
    Seam::Current().MessageBox(BoxKind::Error, "The chart could not be printed.", platform::ButtonOk);
  }
}

}  // namespace twinseek
