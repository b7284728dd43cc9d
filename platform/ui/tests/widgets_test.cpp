// The window stand-ins: the grid's cells and its edit event, the meter, the help window and the
// Qt seam's help call.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <tuple>
#include <vector>

#include "data_grid.h"
#include "help_window.h"
#include "percent_meter.h"
#include "recorder_seam.h"
#include "test_application.h"

namespace platform {
namespace {

// Tests the data grid, the percent meter, the help window and the Qt seam's help call. Each grid
// test gets a three-row grid of three columns: a text column, a check column and a drop-down
// column whose first entry is empty. Every CellEdit signal is recorded as its column, row and
// by-user flag, so a test can tell changes the program makes from changes made through the cell
// controls. The help tests write a long HTML file with an anchor near its end, so that opening at
// that anchor must scroll.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    grid = std::make_unique<DataGrid>(
        std::vector<GridColumn>{{"Column", 99, CellKind::Text, {}, true},
                                {"Criteria", 51, CellKind::Check, {}, false},
                                {"Sensitivity", 74, CellKind::DropDown, {"", "High", "Medium", "Low"}, false}},
        3);
    QObject::connect(grid.get(), &DataGrid::CellEdit,
                     [this](int c, int r, bool user) { edits.emplace_back(c, r, user); });
  }
  std::unique_ptr<DataGrid> grid;
  std::vector<std::tuple<int, int, bool>> edits;
};

TEST_F(GridTest, ProgramChangesReadBackAndAreReportedAsNotByUser) {
  grid->SetCell(1, 2, "Contact");
  grid->SetCell(2, 2, "1");
  grid->SetCell(3, 2, "Medium");
  EXPECT_EQ(grid->Cell(1, 2), "Contact");
  EXPECT_EQ(grid->Cell(2, 2), "1");
  EXPECT_EQ(grid->Cell(3, 2), "Medium");
  // A check cell that was never set reads "0", and an unset drop-down reads "".
  EXPECT_EQ(grid->Cell(2, 1), "0");
  EXPECT_EQ(grid->Cell(3, 1), "");
  ASSERT_EQ(edits.size(), 3u);
  // All three SetCell calls above came from the program, so none of them may be flagged as the
  // user's.
  for (auto& [c, r, user] : edits) EXPECT_FALSE(user) << c << "," << r;

  // A text that is not in the list chooses no entry; cells outside the grid read empty.
  grid->SetCell(3, 2, "Extreme");
  EXPECT_EQ(grid->Cell(3, 2), "");
  // Column 4 is past the last of the three columns.
  EXPECT_EQ(grid->Cell(4, 1), "");
  // Addresses are one-based, so row 0 lies outside the grid.
  EXPECT_EQ(grid->Cell(1, 0), "");
  grid->SetCell(0, 9, "x");  // ignored
}

TEST_F(GridTest, ChangesMadeThroughTheControlsAreByUserWithOneBasedAddresses) {
  // Row 3's check box in column 2 is clicked as a user would, so its edit is reported with the
  // user flag set.
  grid->CheckBox(2, 3)->click();
  grid->DropDown(3, 1)->setCurrentIndex(3);      // picking "Low"
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0], std::make_tuple(2, 3, true));
  EXPECT_EQ(edits[1], std::make_tuple(3, 1, true));
  EXPECT_EQ(grid->Cell(2, 3), "1");
  EXPECT_EQ(grid->Cell(3, 1), "Low");
  // Only cells of the matching kind have a control: the check column has no drop-down, and the
  // drop-down column has no check box.
  EXPECT_EQ(grid->DropDown(2, 1), nullptr);
  EXPECT_EQ(grid->CheckBox(3, 1), nullptr);
}

// The handler calls SetCell from inside a user edit. That nested change comes back as an edit
// without the user flag, so the handler ignores it and counts only the click.
TEST_F(GridTest, AHandlerChangingOtherCellsDoesNotSeeItsOwnChangesAsTheUsers) {
  int userEdits = 0;
  QObject::connect(grid.get(), &DataGrid::CellEdit, [&](int c, int r, bool user) {
    if (!user) return;
    ++userEdits;
    // After the click, cell (2, 1) reads "1", so the handler puts "High" in the drop-down of the
    // same row.
    if (c == 2) grid->SetCell(3, r, grid->Cell(2, r) == "1" ? "High" : "");
  });
  grid->CheckBox(2, 1)->click();
  EXPECT_EQ(userEdits, 1);
  EXPECT_EQ(grid->Cell(3, 1), "High");
}

TEST_F(GridTest, FullSizeShowsEveryColumnAndRow) {
  // Scroll bars are turned off so that their maxima show only whether the content fits the widget.
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->resize(grid->FullSize());
  grid->show();
  QApplication::processEvents();
  // The columns alone are 99 + 51 + 74 = 224 pixels wide.
  EXPECT_GE(grid->FullSize().width(), 99 + 51 + 74);
  EXPECT_EQ(grid->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
  // A row must be at least as tall as a drop-down wants to be.
  EXPECT_GE(grid->rowHeight(0), grid->DropDown(3, 1)->sizeHint().height());
}

TEST(PercentMeterTest, HoldsItsValueBetweenZeroAndHundred) {
  TestApplication();
  PercentMeter meter;
  // Each pair is an input and the value expected back; -5 rises to 0 and 250 falls to 100.
  for (auto [in, out] : std::vector<std::pair<int, int>>{{0, 0}, {42, 42}, {100, 100}, {-5, 0}, {250, 100}}) {
    meter.SetPercent(in);
    EXPECT_EQ(meter.Percent(), out) << in;
    // The text is the held value with a percent sign, for example "42%".
    EXPECT_EQ(meter.Text(), QString::number(out) + "%");
  }
  meter.resize(150, 20);
  // Grabbing a sized meter checks that it paints without failing.
  EXPECT_FALSE(meter.grab().isNull());
}

// A help file long enough that its last topic lies below the first screen.
QString WriteHelpFile(const QTemporaryDir& dir) {
  const QString path = dir.filePath("help.html");
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  QByteArray html = "<html><head><title>Test Help</title></head><body><h1>Contents</h1>";
  // Two hundred paragraphs push the anchor below the first screen.
  for (int i = 0; i < 200; ++i) html += "<p>line " + QByteArray::number(i) + "</p>";
  // The anchor named "Last" is the topic the tests open at.
  html += "<h2><a name=\"Last\">Last topic</a></h2><p>end</p></body></html>";
  file.write(html);
  return path;
}

TEST(HelpWindowTest, OpensAtTheContentsOrAtATopic) {
  TestApplication();
  QTemporaryDir dir;
  const QString path = WriteHelpFile(dir);
  HelpWindow window;
  window.show();
  ASSERT_TRUE(window.Open(path, "Last"));
  // The window's title comes from the file's title element.
  EXPECT_EQ(window.windowTitle(), "Test Help");
  // Opening at "Last" must have scrolled down to the anchor.
  EXPECT_GT(window.Browser()->verticalScrollBar()->value(), 0);
  ASSERT_TRUE(window.Open(path, ""));
  EXPECT_EQ(window.Browser()->verticalScrollBar()->value(), 0);

  // A missing file fails, and the file already shown stays current.
  EXPECT_FALSE(window.Open(dir.filePath("missing.html"), ""));
  EXPECT_EQ(window.CurrentFile(), QFileInfo(path).absoluteFilePath());
}

TEST(QtSeamTest, HelpResolvesARelativeNameAgainstTheCurrentFolder) {
  TestApplication();
  QTemporaryDir dir;
  const QString path = WriteHelpFile(dir);
  const QString before = QDir::currentPath();
  QDir::setCurrent(dir.path());
  // Installing nullptr sets no seam, so Current() gives the default seam.
  Seam::Install(nullptr);  // the Qt seam
  Seam::Current().ShowHelp("help.html", "Last");
  // The working folder is put back before checking; the relative name was resolved when ShowHelp
  // was called.
  QDir::setCurrent(before);
  EXPECT_EQ(HelpWindow::Instance().CurrentFile(), QFileInfo(path).absoluteFilePath());
  EXPECT_TRUE(HelpWindow::Instance().isVisible());
  // The help window is a single instance that outlives the test, so it is hidden again.
  HelpWindow::Instance().hide();
}

}  // namespace
}  // namespace platform
