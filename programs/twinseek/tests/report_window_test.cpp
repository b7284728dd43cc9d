// The report display offscreen: a run's chart and preview, saving (every case), reopening a saved
// report, page moves, zoom, keys, printing the report and the chart to PDF, and the lock that
// keeps a second run from rewriting the working report under the preview.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "graph_form.h"
#include "kit_fixture.h"
#include "main_form.h"
#include "preview_form.h"
#include "printer_setup.h"
#include "private_files.h"
#include "recorder_seam.h"
#include "report_display.h"
#include "report_form.h"
#include "run_hold.h"
#include "twinseek_state.h"
#include "twinseek_windows.h"

namespace twinseek {
namespace {

namespace fs = std::filesystem;

// Points every printer set-up at a PDF file, or cancels it.
class PdfSetup : public platform::report::PrinterSetup {
 public:
  PdfSetup() { previous_ = Install(this); }
  ~PdfSetup() override { Install(previous_); }
  bool Run(QPrinter& printer, int) override {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    return accept;
  }
  std::string file;
  bool accept = true;

 private:
  PrinterSetup* previous_;
};

// Three groups of two among 12 records; the second group's company holds the separator.
const char* const kWorkingReport =
    "COMPANY*\tCONTACT*\tADDRESS\tCITY\tSTATE & ZIP\tPHONE1\r\n"
    "ACME\tJohn Smith\t1 Main St\tBoston\tMA, 02110\t555-1234\r\n"
    "Acme Inc\tJon Smith\t1 Main Street\tBoston\tMA, 02110\t555-1234\r\n"
    "\t\t\t\t\t\r\n"
    "\"Tab\tCo\"\tAnn Lee\t2 Elm\tSalem\tMA\t\r\n"
    "Tab Co\tAnne Lee\t2 Elm St\tSalem\tMA\t\r\n"
    "\t\t\t\t\t\r\n";

class ReportWindowTest : public KitFixture {
 protected:
  void SetUp() override {
    KitFixture::SetUp();
    MakeKit({"Lib", "Help", "Temp"});
    fs::current_path(bin_);
    form = std::make_unique<TMainForm>();
    MainForm = form.get();
    GraphForm = new TGraphForm(form.get());
    ReportForm = new TReportForm(form.get());
    PreviewForm = new TPreviewForm(form.get());
    ColumnCaptions = {"COMPANY*", "CONTACT*", "ADDRESS", "CITY", "STATE & ZIP", "PHONE1"};
    RecordTotal = 12;
    working = WorkDir + kWorkingReportName;
    ReportFile = working;
    NewReport = false;
    WriteWorkingReport(kWorkingReport);
  }

  // Writes the working report as a run does: a private file whose identity the program keeps.
  void WriteWorkingReport(const std::string& text) {
    std::FILE* file = common::CreatePrivateStream(working, &WorkingReportIdentity);
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  void TearDown() override {
    form.reset();
    ForgetProgramWindows();
    KitFixture::TearDown();
  }

  // Runs `step` once the event loop turns (inside a modal chart or the preview's wait), as a user
  // would act: not while the pages are prepared, when the windows are held.
  static void Later(std::function<void()> step) {
    QTimer::singleShot(0, [step = std::move(step)]() mutable {
      if (common::RunHold::Active())
        Later(std::move(step));
      else
        step();
    });
  }

  // Displays the run's report with the chart off; `inPreview` runs while the preview is open and
  // must close it.
  void DisplayWithoutChart(std::function<void()> inPreview) {
    form->GraphicalAnalysis1->setChecked(false);
    Later(std::move(inPreview));
    DisplayMatchReport(*form, 2, 4);
  }

  QStringList PageTexts(int page = 1) { return ReportForm->MatchQuickRep.Generator().PageAt(page).Texts(); }
  // The page's texts without the time of printing, which differs between two generations.
  QStringList PageTextsWithoutTime(int page = 1) {
    QStringList texts = PageTexts(page);
    texts.removeIf([](const QString& t) { return t.startsWith("Printed:"); });
    return texts;
  }

  platform::RecorderSeam seam;
  std::unique_ptr<TMainForm> form;
  std::string working;
};

TEST_F(ReportWindowTest, NoDuplicatesOnlySaySo) {
  DisplayMatchReport(*form, 0, 0);
  EXPECT_EQ(seam.Texts(), std::vector<std::string>{"Processing Complete. No duplicate records were identified."});
  EXPECT_FALSE(PreviewForm->isVisible());
  EXPECT_TRUE(fs::exists(working));
}

TEST_F(ReportWindowTest, ChartOfARunAndLeavingItWithClose) {
  Later([] {
    ASSERT_TRUE(GraphForm->isVisible());
    EXPECT_EQ(GraphForm->Chart1->Title(), "CONTACT1 - DUPLICATE RECORD ANALYSIS");
    ASSERT_EQ(GraphForm->Chart1->SliceCount(), 2);
    EXPECT_EQ(GraphForm->Chart1->SliceValue(0), 4);
    EXPECT_EQ(GraphForm->Chart1->SliceValue(1), 8);
    EXPECT_EQ(GraphForm->Chart1->SliceName(0), "Duplicate Records");
    EXPECT_EQ(GraphForm->Chart1->SliceColor(1), QColor(0, 0, 255));
    GraphForm->CloseButton->click();
  });
  DisplayMatchReport(*form, 2, 4);
  EXPECT_FALSE(PreviewForm->isVisible());
  EXPECT_FALSE(fs::exists(working));  // deleted at once
}

TEST_F(ReportWindowTest, ChartSpecialCasesOfARun) {
  GraphForm->FillForRun(12, 12);
  ASSERT_EQ(GraphForm->Chart1->SliceCount(), 1);
  EXPECT_EQ(GraphForm->Chart1->SliceName(0), "Duplicate Records");
  EXPECT_EQ(GraphForm->Chart1->SliceValue(0), 100);
  EXPECT_EQ(GraphForm->Chart1->SliceMark(0), "100 %");
  GraphForm->FillForRun(3, 12);
  EXPECT_EQ(GraphForm->Chart1->SliceValue(1), 9);
  EXPECT_EQ(GraphForm->Chart1->SliceMark(0), "25 %");
}

// The pie is 300 by 160 pixels on screen and keeps its proportions on a printed page; its
// percentages stand on white marks. A third of duplicates runs from 12 to 4 o'clock.
TEST_F(ReportWindowTest, ChartDrawsItsPieWithFixedRadiiAndWhiteMarks) {
  GraphForm->FillForRun(4, 12);
  GraphForm->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(GraphForm));
  QApplication::processEvents();
  if (const char* png = std::getenv("CHART_SCREENSHOT")) GraphForm->grab().save(png);

  platform::report::PieChart& chart = *GraphForm->Chart1;
  const QRectF pie = chart.PieRect();
  EXPECT_EQ(pie.size(), QSizeF(300, 160));
  const QColor background(255, 255, 230), red(255, 0, 0), blue(0, 0, 255);
  struct Probe {
    const char* where;
    QPointF offset;  // from the pie's centre, in radii
    QColor color;
  } probes[] = {{"3 o'clock", {0.9, 0}, red},         {"9 o'clock", {-0.9, 0}, blue},
                {"6 o'clock", {0, 0.8}, blue},        {"below the pie", {0, 1.15}, background},
                {"above the pie", {0, -1.15}, background}};
  auto check = [&](const QImage& image, const QPointF& center, double scale) {
    for (const Probe& p : probes) {
      const QPointF at = center + QPointF(p.offset.x() * 150 * scale, p.offset.y() * 80 * scale);
      EXPECT_EQ(image.pixelColor(at.toPoint()), p.color) << p.where << " at scale " << scale;
    }
  };
  const QImage screen = chart.grab().toImage();
  check(screen, pie.center(), 1);
  for (int i = 0; i < chart.SliceCount(); ++i) {
    const QRectF mark = chart.MarkRect(i);
    ASSERT_FALSE(mark.isEmpty());
    EXPECT_EQ(screen.pixelColor(QPointF(mark.left() + 2, mark.center().y()).toPoint()), QColor(Qt::white)) << i;
  }

  // Drawn into a rectangle twice the chart's size, as onto a printed page.
  QImage page(chart.width() * 2 + 200, chart.height() * 2 + 200, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  chart.DrawInto(painter, QRectF(100, 100, chart.width() * 2, chart.height() * 2));
  painter.end();
  check(page, QPointF(100, 100) + pie.center() * 2, 2);
  GraphForm->hide();
}

TEST_F(ReportWindowTest, ChartCloseBoxShowsThePreviewWithHeaderGroupsAndPageLabel) {
  RecordTotal = 16;
  Later([this] {
    GraphForm->reject();  // the close box keeps the choice
    Later([this] {
      ASSERT_TRUE(PreviewForm->isVisible());
      EXPECT_EQ(PreviewForm->windowTitle(), "Kestrix for Brimlode - Match Report");
      EXPECT_EQ(PreviewForm->Panel1->text(), "Page 1 of 1 ");
      const QStringList texts = PageTexts();
      for (const char* t : {"Duplicate Data Report:", "Contact1", "16", "2", "4", "25.00", "COMPANY*", "PHONE1",
                            "ACME", "Jon Smith", "Tab\tCo", "Page 1"})
        EXPECT_TRUE(texts.contains(t)) << t;
      EXPECT_TRUE(PreviewForm->SaveReportButton->isEnabled());
      EXPECT_TRUE(PreviewForm->PrintButton->isEnabled());
      EXPECT_FALSE(form->NextButton->isEnabled());  // no second run while the preview is open
      EXPECT_FALSE(form->OpenExistingReport1->isEnabled());
      EXPECT_TRUE(ReportPreviewOpen());
      seam.answers = {platform::ButtonNo};  // do not save
      PreviewForm->CloseButton->click();
    });
  });
  const bool nextEnabled = form->NextButton->isEnabled();
  DisplayMatchReport(*form, 2, 4);
  EXPECT_FALSE(PreviewForm->isVisible());
  EXPECT_FALSE(NewReport);
  EXPECT_FALSE(fs::exists(working));
  EXPECT_EQ(form->NextButton->isEnabled(), nextEnabled);
  EXPECT_TRUE(form->OpenExistingReport1->isEnabled());
  EXPECT_FALSE(ReportPreviewOpen());
}

TEST_F(ReportWindowTest, SavingTheWorkingReportThenReopeningItShowsTheSameReport) {
  const std::string saved = TempFolder + "dups.MRP";
  DisplayWithoutChart([&] {
    seam.fileAnswers = {TempFolder + "dups"};  // the default extension is added
    PreviewForm->SaveReportButton->click();
    EXPECT_EQ(seam.Texts().back(), "Report saved.");
    EXPECT_FALSE(NewReport);
    EXPECT_EQ(ReportFile, saved);
    EXPECT_EQ(PreviewForm->windowTitle().toStdString(), "Kestrix for Brimlode - Match Report - " + saved);
    PreviewForm->CloseButton->click();  // no question now
  });
  EXPECT_EQ(seam.boxes.size(), 1u);
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_FALSE(fs::exists(working));
  EXPECT_EQ(ReadFile(saved), "2\r\n4\r\n12\r\n33.33\r\nContact1\r\nCOMPANY*\r\nCONTACT*\r\nADDRESS\r\nCITY\r\n"
                            "STATE & ZIP\r\nPHONE1\r\n\t\r\n\"\r\n" +
                                std::string(kWorkingReport));

  // Reopened with the chart on: the saved counts, then the same pages.
  const QStringList before = PageTextsWithoutTime();
  for (auto* label : {ReportForm->QRLabel10, ReportForm->QRLabel7, ReportForm->QRLabel1}) label->caption = "stale";
  seam.fileAnswers = {saved};
  form->GraphicalAnalysis1->setChecked(true);
  Later([&] {
    EXPECT_EQ(GraphForm->Chart1->Title(), "Contact1 - DUPLICATE RECORD ANALYSIS");
    EXPECT_EQ(GraphForm->Chart1->SliceValue(0), 4);
    EXPECT_EQ(GraphForm->Chart1->SliceValue(1), 8);
    GraphForm->ShowRepButton->click();
    Later([&] {
      EXPECT_EQ(PageTextsWithoutTime(), before);
      PreviewForm->CloseButton->click();
    });
  });
  form->OpenExistingReport1Click();
  EXPECT_FALSE(PreviewForm->isVisible());
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_EQ(seam.fileFilters, (std::vector<std::string>{"Match Reports (*.MRP)", "Brim Match Report (*.MRP)"}));
}

TEST_F(ReportWindowTest, SaveCasesOfASavedReport) {
  const std::string saved = TempFolder + "a.MRP";
  const std::string other = TempFolder + "b.MRP";
  std::ofstream(saved, std::ios::binary) << "1\r\n2\r\n3\r\n66.67\r\nContact1\r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\n\t\r\n\"\r\n"
                                         << kWorkingReport;
  std::ofstream(other) << "keep me";
  ReportFile = saved;
  form->GraphicalAnalysis1->setChecked(false);
  Later([&] {
    // Another name that exists: refused, then confirmed.
    seam.fileAnswers = {other};
    seam.answers = {platform::ButtonNo};
    PreviewForm->SaveReportButtonClick();
    EXPECT_EQ(ReadFile(other), "keep me");
    EXPECT_EQ(seam.boxes.back().text, other + " already exists. Do you wish to replace the existing file?");
    seam.fileAnswers = {other};
    seam.answers = {platform::ButtonYes};
    PreviewForm->SaveReportButtonClick();
    EXPECT_EQ(ReadFile(other), ReadFile(saved));
    EXPECT_EQ(ReportFile, saved);  // the opened file stays on display
    EXPECT_EQ(PreviewForm->windowTitle().toStdString(), "Kestrix for Brimlode - Match Report - " + other);
    // The same file under another spelling: nothing written, nothing lost.
    fs::create_symlink(saved, TempFolder + "link.MRP");
    seam.fileAnswers = {TempFolder + "link.MRP"};
    seam.answers = {platform::ButtonYes};
    PreviewForm->SaveReportButtonClick();
    EXPECT_EQ(seam.boxes.back().text, "Report saved.");
    EXPECT_TRUE(fs::is_symlink(TempFolder + "link.MRP"));
    // A target that cannot be written.
    fs::create_directory(TempFolder + "dir.MRP");
    seam.fileAnswers = {TempFolder + "dir.MRP"};
    seam.answers = {platform::ButtonYes};
    PreviewForm->SaveReportButtonClick();
    EXPECT_EQ(seam.boxes.back().text, "Error saving report");
    EXPECT_EQ(seam.beeps, 1);
    EXPECT_EQ(seam.busy, false);
    PreviewForm->CloseButton->click();
  });
  PreviewMatchReport(*form);
  EXPECT_EQ(ReportFile, saved);
  EXPECT_EQ(ReadFile(saved).substr(0, 3), "1\r\n");
}

TEST_F(ReportWindowTest, FileNamesAreShownAsTheFileSystemNamesThem) {
  // "Bericht-ä.MRP" and "Ordner-ä.MRP" in the file system's UTF-8; messages are Windows-1252 text.
  const std::string name = TempFolder + "Bericht-\xC3\xA4.MRP";
  const std::string folder = TempFolder + "Ordner-\xC3\xA4.MRP";
  std::ofstream(name) << "old";
  fs::create_directory(folder);
  DisplayWithoutChart([&] {
    seam.fileAnswers = {name};
    seam.answers = {platform::ButtonYes};
    PreviewForm->SaveReportButtonClick();
    ASSERT_GE(seam.boxes.size(), 2u);
    EXPECT_EQ(seam.boxes[seam.boxes.size() - 2].text,
              TempFolder + "Bericht-\xE4.MRP already exists. Do you wish to replace the existing file?");
    EXPECT_EQ(PreviewForm->windowTitle(),
              QString::fromUtf8("Kestrix for Brimlode - Match Report - " + TempFolder + "Bericht-\xC3\xA4.MRP"));

    seam.fileAnswers = {folder};
    seam.answers = {platform::ButtonYes};
    PreviewForm->SaveReportButtonClick();
    EXPECT_EQ(seam.boxes.back().text.rfind("Error saving report", 0), 0u);
    PreviewForm->CloseButton->click();
  });
  // A failed save of the working report names the file as the user knows it.
  WriteWorkingReport(kWorkingReport);
  ReportFile = working;  // as the run that wrote it sets it
  DisplayWithoutChart([&] {
    seam.fileAnswers = {folder};
    PreviewForm->SaveReportButtonClick();
    EXPECT_EQ(seam.boxes.back().text.rfind("Error saving report. " + TempFolder + "Ordner-\xE4.MRP: ", 0), 0u)
        << seam.boxes.back().text;
    seam.answers = {platform::ButtonNo};
    PreviewForm->CloseButton->click();
  });
}

TEST_F(ReportWindowTest, ANameTooLongToLookUpIsReportedNotACrash) {
  const std::string tooLong = TempFolder + std::string(300, 'n') + ".MRP";
  form->GraphicalAnalysis1->setChecked(false);
  DisplayWithoutChart([&] {
    seam.fileAnswers = {tooLong};
    PreviewForm->SaveReportButtonClick();
    EXPECT_EQ(seam.boxes.back().text.rfind("Error saving report. ", 0), 0u);
    EXPECT_TRUE(NewReport);
    EXPECT_EQ(ReadFile(working), kWorkingReport);
    seam.answers = {platform::ButtonNo};
    PreviewForm->CloseButton->click();
  });
  // A report of such a name cannot be opened; the preview says so and closes cleanly.
  ReportFile = tooLong;
  Later([&] {
    EXPECT_EQ(seam.boxes.back().text.rfind("Error opening report. ", 0), 0u);
    PreviewForm->CloseButton->click();
  });
  PreviewMatchReport(*form);
  EXPECT_FALSE(PreviewForm->isVisible());
}

TEST_F(ReportWindowTest, AFailedSaveOfTheWorkingReportKeepsItAndThePreviewOpen) {
  fs::create_directory(TempFolder + "dir.MRP");
  DisplayWithoutChart([&] {
    // Close, Yes to saving, the save fails: the window stays open.
    seam.answers = {platform::ButtonYes, platform::ButtonYes};
    seam.fileAnswers = {TempFolder + "dir.MRP"};
    PreviewForm->CloseButton->click();
    EXPECT_TRUE(PreviewForm->isVisible());
    EXPECT_TRUE(NewReport);
    EXPECT_EQ(ReportFile, working);
    EXPECT_EQ(ReadFile(working), kWorkingReport);
    EXPECT_EQ(seam.boxes.back().text.rfind("Error saving report. ", 0), 0u);
    // Yes again and the save dialog cancelled: still open.
    seam.answers = {platform::ButtonYes};
    PreviewForm->CloseButton->click();
    EXPECT_TRUE(PreviewForm->isVisible());
    // Saved onto the working report itself by a relative name: nothing written, nothing lost,
    // and the report is still the unsaved working report.
    fs::current_path(TempFolder);
    seam.fileAnswers = {std::string("./") + kWorkingReportName};
    seam.answers = {platform::ButtonYes};
    PreviewForm->SaveReportButtonClick();
    EXPECT_EQ(ReadFile(working), kWorkingReport);
    EXPECT_TRUE(NewReport);
    seam.answers = {platform::ButtonNo};
    PreviewForm->CloseButton->click();
  });
  EXPECT_FALSE(PreviewForm->isVisible());
  EXPECT_FALSE(fs::exists(working));
}

TEST_F(ReportWindowTest, ASavedReportIsReadWithItsOwnSeparatorAndLeavesTheProgramsAlone) {
  const std::string saved = TempFolder + "comma.MRP";
  std::ofstream(saved, std::ios::binary) << "1\r\n2\r\n5\r\n40.00\r\nContact1\r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\n,\r\n'\r\n"
                                         << "A,B,C,D,E,F\r\n'x,y',2,3,4,5,6\r\nq,2,3,4,5,6\r\n,,,,,,\r\n";
  ReportFile = saved;
  form->GraphicalAnalysis1->setChecked(false);
  Later([&] {
    const QStringList texts = PageTexts();
    EXPECT_TRUE(texts.contains("x,y"));
    EXPECT_TRUE(texts.contains("q"));
    PreviewForm->CloseButton->click();
  });
  PreviewMatchReport(*form);
  EXPECT_EQ(Separator, '\t');
  EXPECT_EQ(QuoteChar, '"');
}

// The 13 header lines of a saved report that counts `groups` duplicate groups, and the working
// report's header line.
std::string SavedHeader(int groups) {
  return std::to_string(groups) +
         "\r\n4\r\n12\r\n33.33\r\nContact1\r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\n\t\r\n\"\r\n"
         "COMPANY\tCONTACT\tADDRESS\tCITY\tSTATE & ZIP\tPHONE1\r\n";
}

// A saved report read line by line by the report itself: each line shows its own fields only, a
// short line's missing ones empty, and the report ends at the first empty line.
TEST_F(ReportWindowTest, EachReportLineShowsItsOwnFieldsOnly) {
  struct Case {
    std::string line;
    DetailFieldArray fields;
  } const cases[] = {
      {"Acme\tJo Smith\t1 Main St\tBoston\tMA, 02134\t555-0100",
       {"Acme", "Jo Smith", "1 Main St", "Boston", "MA, 02134", "555-0100"}},
      {"Zed Company", {"Zed Company", "", "", "", "", ""}},
      {"\"Tab\tCo\"\tAnn Lee", {"Tab\tCo", "Ann Lee", "", "", "", ""}},
      {"\t\t\t\t\t\t", {}},
      {"a\tb\tc", {"a", "b", "c", "", "", ""}},
      {"", {}},
  };
  std::string file = SavedHeader(1);
  for (const Case& c : cases) file += c.line + "\r\n";
  file += "After\tthe\tempty\tline\t\t\r\n";
  ReportFile = TempFolder + "lines.MRP";
  std::ofstream(ReportFile, std::ios::binary) << file;
  ASSERT_TRUE(ReportForm->MatchQuickRepBeforePrint());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ReportForm->MatchQuickRepNeedData(), !c.line.empty());
    EXPECT_EQ(ReportForm->DetailFields, c.fields);
    EXPECT_EQ(ReportForm->QRLabel20->caption, c.fields[5]);
  }
}

// A saved report cut short opens with the groups it holds, after one warning that names the file;
// preparing its pages again for printing does not repeat it.
TEST_F(ReportWindowTest, ASavedReportWithFewerGroupsThanItsHeaderCountsOpensWithAWarning) {
  const std::string group1 = "ACME\tJo\t1 Main\tBoston\tMA\t1\r\nAcme\tJo\t1 Main\tBoston\tMA\t1\r\n\t\t\t\t\t\t\r\n";
  const std::string group2 = "Brim\tAnn\t2 Elm\tSalem\tMA\t2\r\nBrim\tAnn\t2 Elm\tSalem\tMA\t2\r\n\t\t\t\t\t\t\r\n";
  struct Case {
    const char* name;
    std::string body;
    int groupsHeld;
  } const cases[] = {
      {"whole", group1 + group2, 2},
      {"cut in its last group", group1 + group2.substr(0, 40), 1},
      {"cut at its last group's closing line", group1 + group2.substr(0, group2.size() - 8), 1},
      {"an empty line before its last group", group1 + "\r\n" + group2, 1},
      {"no group at all", "", 0},
  };
  PdfSetup setup;
  setup.accept = false;
  form->GraphicalAnalysis1->setChecked(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportFile = TempFolder + "cut.MRP";
    std::ofstream(ReportFile, std::ios::binary | std::ios::trunc) << SavedHeader(2) << c.body;
    seam.boxes.clear();
    Later([&] {
      const bool shown = ReportForm->MatchQuickRep.Generator().PageCount() > 0 && PageTexts().contains("ACME");
      EXPECT_EQ(shown, c.groupsHeld > 0);
      PreviewForm->PrintButton->click();  // prepares the pages again; the print set-up is cancelled
      PreviewForm->CloseButton->click();
    });
    PreviewMatchReport(*form);
    if (c.groupsHeld == 2) {
      EXPECT_EQ(seam.Texts(), std::vector<std::string>{});
    } else {
      ASSERT_EQ(seam.boxes.size(), 1u);
      EXPECT_EQ(seam.boxes[0].kind, platform::BoxKind::Warning);
      EXPECT_EQ(seam.boxes[0].text, ReportEndsEarlyMessage(ReportFile, 2, c.groupsHeld));
    }
  }
  EXPECT_EQ(ReportEndsEarlyMessage("/r/cut.MRP", 2, 1),
            "The report file /r/cut.MRP ends early: its header gives 2 as the number of duplicate record groups, but "
            "the file holds 1. The report shows the groups the file holds.");
}

TEST_F(ReportWindowTest, UnreadableReportsAreReported) {
  // A saved report without its separator line.
  const std::string bad = TempFolder + "bad.MRP";
  std::ofstream(bad) << "1\r\n2\r\n3\r\n";
  ReportFile = bad;
  form->GraphicalAnalysis1->setChecked(false);
  Later([&] {
    EXPECT_EQ(seam.boxes.back().text.rfind("Error opening report. ", 0), 0u);
    EXPECT_EQ(PreviewForm->windowTitle(), "Kestrix for Brimlode - Match Report");
    EXPECT_TRUE(PreviewForm->Panel1->text().isEmpty());
    EXPECT_TRUE(PreviewForm->LoadReportButton->isEnabled());
    EXPECT_FALSE(PreviewForm->NextPageButton->isEnabled());
    PreviewForm->CloseButton->click();
  });
  PreviewMatchReport(*form);

  // With the chart on: a file that cannot be opened, and a count that is not a number.
  form->GraphicalAnalysis1->setChecked(true);
  seam.fileAnswers = {TempFolder + "none.MRP"};
  form->OpenExistingReport1Click();
  EXPECT_EQ(seam.boxes.back().text, "Error reading the Report File!");
  std::ofstream(bad) << "1\r\nx2\r\n3\r\n0\r\nContact1\r\n";
  seam.fileAnswers = {bad};
  form->OpenExistingReport1Click();
  EXPECT_EQ(seam.boxes.back().text, "'x2' is not a valid integer value.");
  EXPECT_FALSE(GraphForm->isVisible());
}

TEST_F(ReportWindowTest, SavedCountsThatNoRunCouldGiveAreRefused) {
  struct Case {
    const char* duplicates;
    const char* total;
  } cases[] = {{"-1", "10"}, {"2", "-10"}, {"11", "10"}, {"1", "9223372036854775807"}, {"1", "2147483648"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.duplicates) + " of " + c.total);
    seam.boxes.clear();
    EXPECT_FALSE(GraphForm->FillForSavedReport("Contact1", c.duplicates, c.total));
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, TGraphForm::InvalidCountsMessage(c.duplicates, c.total));
  }
  EXPECT_EQ(TGraphForm::InvalidCountsMessage("11", "10"),
            "The report's counts cannot be charted: 11 duplicate records of 10 records. The report may be damaged.");
  EXPECT_TRUE(GraphForm->FillForSavedReport("Contact1", "0", "2147483647"));
}

TEST_F(ReportWindowTest, SavedReportOfOnlyDuplicatesGetsAnEmptyUniqueSlice) {
  EXPECT_TRUE(GraphForm->FillForSavedReport("Contact1", "7", "7"));
  ASSERT_EQ(GraphForm->Chart1->SliceCount(), 2);
  EXPECT_EQ(GraphForm->Chart1->SliceValue(1), 0);
}

TEST_F(ReportWindowTest, PagesZoomAndKeys) {
  std::ofstream out(working, std::ios::binary | std::ios::app);
  for (int i = 0; i < 60; ++i) out << "Company " << i << "\tContact\tAddress\tCity\tST\tPhone\r\n\t\t\t\t\t\r\n";
  out.close();
  DisplayWithoutChart([&] {
    auto* preview = PreviewForm->QRPreview1;
    const int count = preview->PageCount();
    ASSERT_GE(count, 3);
    EXPECT_EQ(PreviewForm->Panel1->text(), QString("Page 1 of %1 ").arg(count));
    PreviewForm->PrevPageButton->click();
    EXPECT_EQ(preview->PageNumber(), 1);
    PreviewForm->NextPageButton->click();
    EXPECT_EQ(PreviewForm->Panel1->text(), QString("Page 2 of %1 ").arg(count));
    PreviewForm->LastPageButton->click();
    PreviewForm->NextPageButton->click();
    EXPECT_EQ(preview->PageNumber(), count);
    EXPECT_EQ(PreviewForm->Panel1->text(), QString("Page %1 of %1 ").arg(count));
    EXPECT_TRUE(PageTexts(count).contains(QString("Page %1").arg(count)));
    EXPECT_FALSE(PageTexts(2).contains("Duplicate Data Report:"));
    EXPECT_TRUE(PageTexts(2).contains("COMPANY*"));
    // Page Up and Down from a control inside the window.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QApplication::sendEvent(PreviewForm->Panel1, &up);
    EXPECT_EQ(preview->PageNumber(), count - 1);
    PreviewForm->FirstPageButton->click();
    EXPECT_EQ(preview->PageNumber(), 1);
    // Zoom in steps of 10 within 2..2000.
    PreviewForm->ZoomInButton->click();
    EXPECT_EQ(preview->Zoom(), 110);
    preview->SetZoom(5);
    PreviewForm->ZoomOutButton->click();
    EXPECT_EQ(preview->Zoom(), 5);
    seam.answers = {platform::ButtonNo};
    PreviewForm->CloseButton->click();
    EXPECT_EQ(preview->PageNumber(), 1);
    EXPECT_FALSE(preview->Connected());
  });
}

TEST_F(ReportWindowTest, PrintsTheReportAndTheChartToPdf) {
  PdfSetup setup;
  setup.file = base_.string() + "/report.pdf";
  DisplayWithoutChart([&] {
    PreviewForm->PrintButton->click();
    EXPECT_FALSE(seam.busy);
    EXPECT_EQ(ReportForm->MatchQuickRep.Generator().Progress(), 100);
    seam.answers = {platform::ButtonNo};
    PreviewForm->CloseButton->click();
  });
  ASSERT_TRUE(fs::exists(setup.file));
  EXPECT_EQ(ReadFile(setup.file).substr(0, 4), "%PDF");

  setup.accept = false;  // a cancelled set-up prints nothing
  setup.file = base_.string() + "/none.pdf";
  GraphForm->FillForRun(4, 12);
  GraphForm->PrintButtonClick();
  EXPECT_FALSE(fs::exists(setup.file));
  setup.accept = true;
  setup.file = base_.string() + "/chart.pdf";
  GraphForm->PrintButtonClick();
  EXPECT_GT(fs::file_size(setup.file), 1000u);
  EXPECT_FALSE(seam.busy);
}

// While the pages of a long report are prepared, the preview is on screen: its frame, the first
// page as soon as it is ready and the page label after the pages that follow, with the main
// window behind painted too. What the user clicks meanwhile is dropped.
TEST_F(ReportWindowTest, ThePreviewIsPaintedWhileItsPagesArePrepared) {
  std::string lines = kWorkingReport;
  for (int i = 0; i < 600; ++i) lines += "Company " + std::to_string(i) + "\tContact\tAddress\tCity\tST\tPhone\r\n\t\t\t\t\t\t\r\n";
  WriteWorkingReport(lines);
  const auto pacing = common::PaintPacer::interval;
  common::PaintPacer::interval = std::chrono::milliseconds(0);  // every page is painted
  auto& pages = ReportForm->MatchQuickRep.Generator();
  // The Save button is enabled once the last line is read: until then the pages are prepared.
  auto preparing = [] { return !PreviewForm->SaveReportButton->isEnabled(); };
  QStringList labels;
  int pagesShown = 0, mainPaints = 0, clicksOnNext = 0;
  bool clickPosted = false;
  platform::EventHook labelPaint(QEvent::Paint, [&] {
    if (preparing()) labels << PreviewForm->Panel1->text();
  });
  platform::EventHook pagePaint(QEvent::Paint, [&] {
    if (preparing() && pages.PageCount() >= 1 && PreviewForm->QRPreview1->Connected()) ++pagesShown;
    if (pagesShown >= 1 && !clickPosted) {
      clickPosted = true;
      platform::PostClick(PreviewForm->NextPageButton);
    }
  });
  platform::EventHook mainPaint(QEvent::Paint, [&] {
    if (PreviewForm->isVisible() && preparing()) ++mainPaints;
  });
  PreviewForm->Panel1->installEventFilter(&labelPaint);
  PreviewForm->QRPreview1->widget()->installEventFilter(&pagePaint);
  form->installEventFilter(&mainPaint);
  QObject::connect(PreviewForm->NextPageButton, &QToolButton::clicked, [&] { ++clicksOnNext; });
  form->show();
  DisplayWithoutChart([&] {
    const int count = pages.PageCount();
    EXPECT_GE(count, 10);
    EXPECT_EQ(PreviewForm->Panel1->text(), QString("Page 1 of %1 ").arg(count));
    EXPECT_TRUE(labels.contains("Page 1 of 1 ")) << labels.join('|').toStdString();
    EXPECT_TRUE(labels.contains(QString("Page 1 of %1 ").arg(count / 2))) << labels.join('|').toStdString();
    EXPECT_GE(pagesShown, 2);
    EXPECT_GE(mainPaints, 1);
    EXPECT_TRUE(clickPosted);
    EXPECT_EQ(clicksOnNext, 0);
    EXPECT_EQ(PreviewForm->QRPreview1->PageNumber(), 1);
    seam.answers = {platform::ButtonNo};
    PreviewForm->CloseButton->click();
  });
  common::PaintPacer::interval = pacing;
  EXPECT_EQ(seam.Texts(), std::vector<std::string>{"Would you like to save the report so that it may be viewed later?"});
}

// The working report is read, for the preview and for saving, only while its name holds the file
// the run wrote: a link, a FIFO or another file put in its place is not read.
TEST_F(ReportWindowTest, AWorkingReportReplacedAfterTheRunIsNotRead) {
  const std::string secret = base_.string() + "/secret";
  std::ofstream(secret) << "SECRET\tLINE\t\t\t\t\r\nSECRET\tLINE\t\t\t\t\r\n";
  const struct {
    const char* name;
    std::function<void()> replace;
  } cases[] = {
      {"symbolic link", [&] { fs::remove(working); fs::create_symlink(secret, working); }},
      {"hard link", [&] { fs::remove(working); fs::create_hard_link(secret, working); }},
      {"FIFO", [&] { fs::remove(working); ASSERT_EQ(::mkfifo(working.c_str(), 0666), 0); }},
      {"another file",
       [&] {
         fs::copy_file(secret, working + ".new");
         fs::rename(working + ".new", working);
       }},
  };
  const std::string target = TempFolder + "saved.MRP";
  auto secretShown = [&] {
    const auto& pages = ReportForm->MatchQuickRep.Generator();
    for (int n = 1; n <= pages.PageCount(); ++n)
      if (pages.PageAt(n).Texts().contains("SECRET")) return true;
    return false;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaced before the preview.
    WriteWorkingReport(kWorkingReport);
    c.replace();
    seam.boxes.clear();
    DisplayWithoutChart([&] {
      ASSERT_FALSE(seam.boxes.empty());
      EXPECT_EQ(seam.boxes.back().text,
                "Error opening report. " + working + " is no longer the working report the run wrote.");
      EXPECT_FALSE(secretShown());
      seam.answers = {platform::ButtonNo};
      PreviewForm->CloseButton->click();
    });
    // Replaced while the preview shows it, before the save.
    WriteWorkingReport(kWorkingReport);
    seam.boxes.clear();
    DisplayWithoutChart([&] {
      EXPECT_TRUE(PageTexts().contains("ACME"));
      c.replace();
      seam.fileAnswers = {target};
      PreviewForm->SaveReportButton->click();
      EXPECT_EQ(seam.boxes.back().text,
                "Error saving report. " + working + " is no longer the working report the run wrote.");
      EXPECT_FALSE(fs::exists(target));
      EXPECT_TRUE(NewReport);
      seam.answers = {platform::ButtonNo};
      PreviewForm->CloseButton->click();
    });
    EXPECT_EQ(ReadFile(secret).substr(0, 6), "SECRET");
  }
}

}  // namespace
}  // namespace twinseek
