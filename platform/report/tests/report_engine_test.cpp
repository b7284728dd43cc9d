// The report engine offscreen: page layout of the bands, the events, the preview control's page
// moves and zoom limits, printing a range to PDF, and the pie chart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTimer>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "pie_chart.h"
#include "preview_control.h"
#include "printer_setup.h"
#include "report.h"
#include "test_application.h"

namespace platform::report {
namespace {

// Answers the printer set-up at once: PDF into a file, an optional page range, or a cancel.
class PdfSetup : public PrinterSetup {
 public:
  // Installs itself as the current printer set-up and keeps the one it replaced, which the
  // destructor puts back, so each test's answers end with the test.
  explicit PdfSetup(QString file) : file_(std::move(file)) { previous_ = Install(this); }
  ~PdfSetup() override { Install(previous_); }
  // Records the page limit it was offered, then either refuses like a cancelled dialog or points
  // the printer at the PDF file, adding a page range only when `from` was set.
  bool Run(QPrinter& printer, int maxPage) override {
    lastMaxPage = maxPage;
    if (!accept) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file_);
    if (from > 0) {
      printer.setPrintRange(QPrinter::PageRange);
      printer.setFromTo(from, to);
    }
    return true;
  }
  bool accept = true;
  int from = 0, to = 0, lastMaxPage = -1;

 private:
  QString file_;
  PrinterSetup* previous_;
};

// Counts the pages of a PDF written by Qt (one "/Type /Page" object per page).
int PdfPageCount(const QString& file) {
  QFile pdf(file);
  if (!pdf.open(QIODevice::ReadOnly)) return -1;
  const QByteArray data = pdf.readAll();
  // Counts "/Type /Page" only when a line break follows, so the "/Type /Pages" tree object, where
  // an 's' follows, is not counted as a page.
  return static_cast<int>(data.count("/Type /Page\n")) + static_cast<int>(data.count("/Type /Page\r"));
}

// A report of `lines` detail lines: title "T", column header "H", detail = the line's text, and
// a page-number footer.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::TestApplication();
    // The title band is framed and 60 pixels high; its label's caption "TITLE" marks the page that
    // carries it.
    report.AddBand(BandKind::Title, "Title", 60, true)->AddLabel("T", {4, 10, 200, 20}, {})->caption = "TITLE";
    report.AddBand(BandKind::ColumnHeader, "Header", 30)->AddLabel("H", {0, 0, 150, 20}, {})->caption = "HEADER";
    // The detail label is 155 pixels wide and wraps and stretches, so a long caption makes its
    // band taller than 18.
    detail = report.AddBand(BandKind::Detail, "Detail", 18)->AddLabel("D", {0, 0, 155, 18}, {});
    detail->wordWrap = detail->autoStretch = true;
    // The footer label spans the whole band and, with caption "Page " and page-number data, reads
    // "Page 1", "Page 2" and so on at the right.
    Label* page = report.AddBand(BandKind::PageFooter, "Footer", 20)->AddLabel("P", {0, 0, kBandWidth, 20}, {});
    page->data = Label::Data::PageNumber;
    page->caption = "Page ";
    page->alignment = Qt::AlignRight;
    // Hands out `lines` one per call and answers false once they run out, so an empty `lines`
    // gives a report with no detail lines.
    report.NeedData = [this] {
      if (next >= lines.size()) return false;
      detail->caption = lines[next++];
      return true;
    };
    report.EndPage = [this](int n) { endPages.push_back(n); };
  }
  void Feed(int count) {
    for (int i = 1; i <= count; ++i) lines.push_back("line " + std::to_string(i));
  }

  Report report;
  Label* detail = nullptr;
  std::vector<std::string> lines;
  size_t next = 0;
  std::vector<int> endPages;
};

TEST_F(EngineTest, LaysOutTitleOnceHeaderAndFooterOnEveryPage) {
  // The band area is kPageHeight 816 less two margins of 48, or 720 pixels, while 70 lines of 18
  // need 1260, so at least two pages follow even before the other bands are counted.
  Feed(70);  // more than one page of 18-pixel lines
  ASSERT_TRUE(report.Prepare());
  const PageGenerator& pages = report.Generator();
  ASSERT_GE(pages.PageCount(), 2);
  EXPECT_EQ(endPages.size(), static_cast<size_t>(pages.PageCount()));
  int details = 0;
  for (int n = 1; n <= pages.PageCount(); ++n) {
    const QStringList texts = pages.PageAt(n).Texts();
    EXPECT_EQ(texts.count("TITLE"), n == 1 ? 1 : 0) << n;
    EXPECT_EQ(texts.count("HEADER"), 1) << n;
    EXPECT_TRUE(texts.contains(QString("Page %1").arg(n))) << n;
    details += static_cast<int>(texts.filter("line ").size());
    for (const PageItem& item : pages.PageAt(n).items)  // everything within the page's margins
      EXPECT_LE(item.rect.bottom(), kPageHeight - kMargin + 0.5) << item.text.toStdString();
  }
  EXPECT_EQ(details, 70);
  EXPECT_EQ(endPages.front(), 1);
  EXPECT_EQ(endPages.back(), pages.PageCount());
}

TEST_F(EngineTest, LongTextGrowsItsBandDownwards) {
  // 200 'x's with spaces at 10, 50 and 120 give words of 10, 39, 69 and 79 characters, too wide
  // together for the 155-pixel label, so the text must wrap onto several lines.
  lines = {std::string(200, 'x').replace(10, 1, " ").replace(50, 1, " ").replace(120, 1, " "), "after"};
  ASSERT_TRUE(report.Prepare());
  const Page& page = report.Generator().PageAt(1);
  QRectF first, second;
  for (const PageItem& item : page.items) {
    if (item.text.startsWith("xxx")) first = item.rect;
    if (item.text == "after") second = item.rect;
  }
  EXPECT_GT(first.height(), 18);
  // The next detail line starts no higher than the grown one ends, within half a pixel.
  EXPECT_GE(second.top(), first.bottom() - 0.5);
}

// With `lines` empty, NeedData answers false at its first call.
TEST_F(EngineTest, NoDetailLinesGiveNoPageUnlessAsked) {
  ASSERT_TRUE(report.Prepare());
  EXPECT_EQ(report.Generator().PageCount(), 0);
  EXPECT_TRUE(endPages.empty());
  report.PrintIfEmpty = true;
  ASSERT_TRUE(report.Prepare());
  EXPECT_EQ(report.Generator().PageCount(), 1);
}

TEST_F(EngineTest, BeforePrintCanRefuseTheReport) {
  Feed(3);
  bool asked = false;
  // The comma operator sets `asked` and then answers false, refusing the report.
  report.BeforePrint = [&] { return asked = true, false; };
  EXPECT_FALSE(report.Prepare());
  EXPECT_TRUE(asked);
  EXPECT_EQ(next, 0u);  // no line asked for
  EXPECT_EQ(report.Generator().PageCount(), 0);
}

TEST_F(EngineTest, PreviewShowsBeforeGeneratingAndPreviewControlMovesWithinLimits) {
  Feed(150);
  PreviewControl control;
  int countAtPreview = -1;
  // Runs before generation, so it sees no pages; the control connected here follows the generator
  // as the pages are added.
  report.OnPreview = [&](PageGenerator& pages) {
    countAtPreview = pages.PageCount();
    control.Connect(&pages);
  };
  report.Preview();
  EXPECT_EQ(countAtPreview, 0);
  const int count = control.PageCount();
  ASSERT_GE(count, 3);
  EXPECT_EQ(control.PageNumber(), 1);
  // Page moves are held between 1 and the page count: 0 gives 1 and count + 1 gives count.
  control.SetPageNumber(0);
  EXPECT_EQ(control.PageNumber(), 1);
  control.SetPageNumber(count);
  EXPECT_EQ(control.PageNumber(), count);
  control.SetPageNumber(count + 1);
  EXPECT_EQ(control.PageNumber(), count);

  struct ZoomCase {
    int from, to, expected;
  };
  // Each case sets a zoom and then tries another: 110 and 2 are taken, 1 is refused while 2 stays,
  // 2001 is refused while 2000 stays, and 2000 is taken from 1990, so zoom runs from 2 to 2000.
  for (const ZoomCase& c : {ZoomCase{100, 110, 110}, {10, 2, 2}, {2, 1, 2}, {2000, 2001, 2000}, {1990, 2000, 2000}}) {
    control.SetZoom(c.from);
    control.SetZoom(c.to);
    EXPECT_EQ(control.Zoom(), c.expected) << c.from << " -> " << c.to;
  }
  control.SetZoom(50);
  // At 50 % the shown page is half of kPageWidth 1056, that is 528 pixels wide.
  EXPECT_EQ(control.RenderShownPage().width(), kPageWidth / 2);
  control.Disconnect();
  EXPECT_EQ(control.PageCount(), 0);
}

TEST_F(EngineTest, PrintsAllPagesOrTheChosenRangeToPdf) {
  QTemporaryDir dir;
  const QString file = dir.filePath("report.pdf");
  PdfSetup setup(file);
  Feed(150);
  ASSERT_TRUE(report.Prepare());
  const int count = report.Generator().PageCount();
  ASSERT_GE(count, 3);

  // The set-up is offered the page count as its highest page, and acceptance sets Tag to 0.
  ASSERT_TRUE(report.PrinterSetup());
  EXPECT_EQ(setup.lastMaxPage, count);
  EXPECT_EQ(report.Tag, 0);
  bool afterPrint = false;
  report.AfterPrint = [&] { afterPrint = true; };
  ASSERT_TRUE(report.Print());
  EXPECT_TRUE(afterPrint);
  // With no range chosen, every prepared page reaches the PDF.
  EXPECT_EQ(PdfPageCount(file), count);

  // Setting from 2 to 3 makes the next set-up answer with a page range, which becomes the
  // generator's print range.
  setup.from = 2;
  setup.to = 3;
  ASSERT_TRUE(report.PrinterSetup());
  EXPECT_EQ(report.Generator().FirstPage, 2);
  EXPECT_EQ(report.Generator().LastPage, 3);
  ASSERT_TRUE(report.Print());
  // Pages 2 and 3 are printed into the same file, which now holds those two pages only.
  EXPECT_EQ(PdfPageCount(file), 2);

  setup.accept = false;
  EXPECT_FALSE(report.PrinterSetup());
  EXPECT_EQ(report.Tag, 1);
}

TEST(PieChartTest, SlicesKeepNamesValuesColoursAndShowPercentages) {
  platform::TestApplication();
  PieChart chart;
  chart.SetTitle("TITLE");
  // Values 3 and 9 make a total of 12, so the slices read 3/12 = 25 % and 9/12 = 75 %.
  chart.AddSlice("Duplicate Records", 3, Qt::red);
  chart.AddSlice("Unique Records", 9, Qt::blue);
  ASSERT_EQ(chart.SliceCount(), 2);
  EXPECT_EQ(chart.SliceName(1), "Unique Records");
  EXPECT_EQ(chart.SliceValue(1), 9);
  EXPECT_EQ(chart.SliceColor(0), QColor(Qt::red));
  EXPECT_EQ(chart.SliceMark(0), "25 %");
  EXPECT_EQ(chart.SliceMark(1), "75 %");
  // Clear removes the title as well as the slices.
  chart.Clear();
  EXPECT_EQ(chart.SliceCount(), 0);
  EXPECT_TRUE(chart.Title().isEmpty());
}

TEST(PieChartTest, TheTitleStandsLeftAlignedInAFrame) {
  platform::TestApplication();
  PieChart chart;
  chart.resize(445, 300);
  chart.SetTitle("TITLE");
  chart.AddSlice("Duplicate Records", 3, Qt::red);
  chart.AddSlice("Unique Records", 9, Qt::blue);
  chart.show();
  QCoreApplication::processEvents();
  const QImage image = chart.grab().toImage();
  const QRect title = chart.TitleRect().toRect();
  ASSERT_FALSE(title.isEmpty());
  EXPECT_LT(title.right(), image.width() / 3) << "a short title stays at the left";
  EXPECT_LT(title.bottom(), chart.PieRect().top());
  // The frame: dark on its left edge; the text: dark pixels inside it, none in the chart's middle
  // at the title's height.
  auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 100; };
  // The frame counts as found when either pixel of a pair is fairly dark, which allows for a thin
  // line that is anti-aliased across two pixels.
  auto edge = [&](int x, int y) { return qGray(image.pixel(x, y)) < 160 || qGray(image.pixel(x + 1, y)) < 160; };
  EXPECT_TRUE(edge(title.left() - 1, title.center().y()));
  int inkInside = 0, inkInMiddle = 0;
  // Only rows two pixels inside the title rectangle are scanned, so the frame itself is not
  // counted as ink of the text.
  for (int y = title.top() + 2; y < title.bottom() - 1; ++y) {
    for (int x = title.left() + 2; x < title.right() - 1; ++x) inkInside += dark(x, y);
    // An 80-pixel strip at the chart's middle, at the title's rows, must stay clear: a
    // left-aligned short title ends before it.
    for (int x = image.width() / 2 - 40; x < image.width() / 2 + 40; ++x) inkInMiddle += dark(x, y);
  }
  EXPECT_GT(inkInside, 20);
  EXPECT_EQ(inkInMiddle, 0);
}

TEST(PieChartTest, DrawsIntoARectangleOfAPdfPage) {
  platform::TestApplication();
  QTemporaryDir dir;
  PieChart chart;
  chart.resize(445, 369);
  chart.AddSlice("Duplicate Records", 1, Qt::red);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("chart.pdf"));
  QPainter painter(&printer);
  // The chart is drawn into a rectangle of the page larger than the widget, which scales it.
  chart.DrawInto(painter, QRectF(100, 100, 2000, 1500));
  ASSERT_TRUE(painter.end());
  // A file of more than 1000 bytes is taken as evidence that something was drawn into the PDF.
  EXPECT_GT(QFile(dir.filePath("chart.pdf")).size(), 1000);
}

}  // namespace
}  // namespace platform::report

namespace platform::report {
namespace {

// The print dialog itself, accepted as the user leaves it: a second job, of another printer,
// is offered the output file chosen in the first.
TEST(PrintDialogTest, OffersTheOutputFileChosenLast) {
  platform::TestApplication();
  QTemporaryDir dir;
  const QString chosen = dir.filePath("chosen.pdf");
  // Each dialog is accepted once it is shown, however long the showing takes.
  QTimer accepter;
  // Polls every 20 ms and accepts whatever modal dialog is active, so the real set-up dialog
  // closes without a person.
  QObject::connect(&accepter, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
  });
  accepter.start(20);
  QPrinter first(QPrinter::HighResolution);
  first.setOutputFormat(QPrinter::PdfFormat);
  first.setOutputFileName(chosen);
  // No PdfSetup is installed here, so Current() is the set-up that shows the print dialog; a page
  // limit of 0 is passed for the first job.
  ASSERT_TRUE(PrinterSetup::Current().Run(first, 0));
  ASSERT_EQ(first.outputFileName(), chosen);

  QPrinter second(QPrinter::HighResolution);
  ASSERT_TRUE(PrinterSetup::Current().Run(second, 3));
  // The second printer never had a file name set, so any name it has came from the first dialog.
  EXPECT_EQ(second.outputFileName(), chosen);
}

}  // namespace
}  // namespace platform::report
