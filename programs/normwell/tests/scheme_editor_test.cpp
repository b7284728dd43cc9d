// The scheme editor in the main window, offscreen: adds, deletes, bulk adds from the permutation
// list, Compare, the shared address scheme, and the saves that must not lose or misplace a scheme.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>

#include "brimlode_test_support.h"
#include "normwell_fixture.h"
#include "virtual_list_box.h"

namespace normwell {
namespace {

namespace fs = std::filesystem;

class SchemeEditorTest : public NormwellFixture {
 protected:
  TMainForm& StartWithSchemes() {
    MakeKit({"Schemes", "Temp"});
    schemes_ = root_ + "Schemes/";
    return Start();
  }
  std::vector<std::string> GridRows() const {
    std::vector<std::string> rows;
    for (int r = 0; r < form_->SchemeStringGrid->rowCount(); ++r)
      rows.push_back(form_->SchemeStringGrid->item(r, 0)->text().toStdString() + "=" +
                     form_->SchemeStringGrid->item(r, 1)->text().toStdString());
    return rows;
  }
  // Puts values into the permutation list as an analysis would.
  void Analyse(const std::vector<std::string>& values) {
    AnalysisEngine& a = form_->Analysis;
    a.ResetAnalysis();
    for (const std::string& v : values) a.TallyValue(v);
    ASSERT_TRUE(a.MergeSpillFiles());
    a.SortMode = AnalysisEngine::kByValue;
    a.BuildDisplayList();
    form_->VirtualListbox->SetNumItems(a.DisplayCount());
  }
  // The line that shows a value.
  int LineOf(const std::string& value) const {
    for (int k = 0; k < form_->VirtualListbox->NumItems(); ++k)
      if (form_->Analysis.TallyEntry(k + 1).value == value) return k;
    return -1;
  }
  void SelectRows(int top, int bottom) {
    form_->SchemeStringGrid->clearSelection();
    form_->SchemeStringGrid->setCurrentCell(top - 1, 0);
    form_->SchemeStringGrid->setRangeSelected(QTableWidgetSelectionRange(top - 1, 0, bottom - 1, 1), true);
  }
  std::string schemes_;
};

TEST_F(SchemeEditorTest, AddKeepsCaseVariantsRefusesExactDuplicatesAndTurnsABlankStandardIntoRemoval) {
  TMainForm& form = StartWithSchemes();
  Choose("COMPANY");
  EXPECT_FALSE(form.AddButton->isEnabled());
  form.DataEdit->setText("  ");
  EXPECT_FALSE(form.AddButton->isEnabled());
  Add("  First Bank ", "FIRST BANK");
  EXPECT_TRUE(form.AddButton->isEnabled());
  EXPECT_EQ(form.DataEdit->text(), "First Bank");  // the trimmed texts go back into the edits
  EXPECT_EQ(form.StatusWord(), "Add Successful");
  Add("first bank", "");
  Add("1st Bank", "FIRST BANK");
  EXPECT_EQ(GridRows(), (std::vector<std::string>{"1st Bank=FIRST BANK", "First Bank=FIRST BANK",
                                                  "first bank=//Remove"}));
  EXPECT_EQ(form.SchemeCount, 3);
  EXPECT_TRUE(form.StandardizeButton->isEnabled());
  EXPECT_TRUE(form.PerformStandardization1->isEnabled());

  Add("First Bank", "Other");
  EXPECT_EQ(seam_.beeps, 1);
  EXPECT_EQ(seam_.Texts().back(), "Data Already Exists.");
  EXPECT_EQ(form.StatusWord(), "Add Failed");
  EXPECT_EQ(form.SchemeCount, 3);
}

TEST_F(SchemeEditorTest, TextsThatASchemeLineCannotHoldAreRefusedByBothAdds) {
  TMainForm& form = StartWithSchemes();
  Choose("CITY");
  Add(std::string(255, 'x'), "X");
  Add("ok", std::string(300, 's'));
  EXPECT_EQ(form.SchemeCount, 0);
  ASSERT_EQ(seam_.boxes.size(), 2u);
  EXPECT_NE(seam_.boxes[0].text.find("longer than 254 characters"), std::string::npos);
  EXPECT_EQ(seam_.boxes[1].text.rfind("Standard \"", 0), 0u);
  EXPECT_EQ(form.StatusWord(), "Add Failed");

  Analyse({"Boston", "Bos\nton", "Bos\rton", std::string(260, 'B')});
  for (int k = 0; k < form.VirtualListbox->NumItems(); ++k) form.Analysis.SetSelected(k, true);
  form.VirtualSelectStandard->setText("BOSTON");
  form.AddtoSchemeButtonClick();
  EXPECT_EQ(GridRows(), std::vector<std::string>{"Boston=BOSTON"});
  EXPECT_EQ(seam_.Texts().back(),
            "3 selected values could not be added to the current scheme: a scheme line cannot hold a line break, "
            "a NUL character or more than 254 characters.");

  seam_.boxes.clear();
  for (int k = 0; k < form.VirtualListbox->NumItems(); ++k) form.Analysis.SetSelected(k, true);
  form.VirtualSelectStandard->setText(QString(255, 'S'));
  form.AddtoSchemeButtonClick();
  ASSERT_EQ(seam_.boxes.size(), 1u);
  EXPECT_EQ(form.SchemeCount, 1);
}

TEST_F(SchemeEditorTest, DeletingRangesSingleEntriesAndTheLastEntry) {
  TMainForm& form = StartWithSchemes();
  Choose("STATE");
  for (const char* d : {"a", "b", "c", "d", "e"}) Add(d, "S");

  SelectRows(2, 4);
  seam_.answers = {platform::ButtonNo};
  form.DeleteButtonClick();
  EXPECT_EQ(seam_.Texts().back(), "Delete these 3 entries?");
  EXPECT_EQ(form.StatusWord(), "Delete Canceled");
  EXPECT_EQ(form.SchemeCount, 5);

  form.DeleteButtonClick();  // answered Yes
  EXPECT_EQ(GridRows(), (std::vector<std::string>{"a=S", "e=S"}));
  EXPECT_EQ(form.SchemeCount, 2);
  EXPECT_EQ(form.StatusWord(), "Delete Successful");

  SelectRows(2, 2);
  form.DeleteButtonClick();
  EXPECT_EQ(seam_.Texts().back(), "Delete: e --> S?");

  form.ConfirmDelete1->trigger();  // off: no question
  EXPECT_FALSE(form.ConfirmDelete1->isChecked());
  const size_t boxes = seam_.boxes.size();
  SelectRows(1, 1);
  form.FormClose();  // the one-entry scheme is on file
  ASSERT_TRUE(fs::exists(schemes_ + "PSTATE.sch"));
  form.DeleteButtonClick();
  EXPECT_EQ(seam_.boxes.size(), boxes);
  EXPECT_EQ(GridRows(), std::vector<std::string>{"="});  // the header and one blank row
  EXPECT_FALSE(form.DeleteButton->isEnabled());
  EXPECT_FALSE(form.StandardizeButton->isEnabled());
  EXPECT_FALSE(form.PerformStandardization1->isEnabled());
  form.DeleteButtonClick();  // nothing left: nothing happens
  EXPECT_EQ(seam_.boxes.size(), boxes);

  Choose("ZIP");  // the next save deletes the file of the empty scheme
  EXPECT_FALSE(fs::exists(schemes_ + "PSTATE.sch"));
}

TEST_F(SchemeEditorTest, AddressLinesShareOneSchemeAndSwitchesComeBackToTheSameEntries) {
  TMainForm& form = StartWithSchemes();
  EXPECT_EQ(form.SchemeField, "ADDRESS");
  Add("Ste", "Suite");
  Choose("CITY");
  Add("NYC", "New York");
  Choose("ADDRESS3");
  EXPECT_EQ(GridRows(), std::vector<std::string>{"Ste=Suite"});
  EXPECT_EQ(ReadFile(schemes_ + "PADDRESS.sch"), "# Do not edit this file directly\r\n1\r\nSte\r\nSuite\r\n");
  Choose("CITY");
  EXPECT_EQ(GridRows(), std::vector<std::string>{"NYC=New York"});
  EXPECT_EQ(form.StatusWord(), "Ready");
  EXPECT_EQ(form.DataEdit->text(), "");
}

TEST_F(SchemeEditorTest, BulkAddConflictsBlanksAndAnEmptySelection) {
  TMainForm& form = StartWithSchemes();
  Choose("COMPANY");
  const std::vector<std::string> seven = {"A1", "A2", "A3", "A4", "A5", "A6", "A7"};
  for (const std::string& v : seven) Add(v, "A");
  Analyse({"A1", "A2", "A3", "A4", "A5", "A6", "A7", "  ", "Fresh"});
  ASSERT_EQ(form.VirtualListbox->NumItems(), 9);

  for (int k = 0; k < 9; ++k) form.Analysis.SetSelected(k, true);
  form.VirtualSelectStandard->setText(" Acme ");
  EXPECT_TRUE(form.AddtoSchemeButton->isEnabled());
  EXPECT_TRUE(form.AddToScheme1->isEnabled());
  seam_.boxes.clear();
  form.AddToScheme1Click();
  EXPECT_EQ(seam_.Texts(), (std::vector<std::string>{
                               "The following could not be entered in the current scheme because they already "
                               "exist there: \"A1\", \"A2\", \"A3\", \"A4\", \"A5\" as well as others.",
                               "The blank value could not be added to the current scheme."}));
  EXPECT_EQ(form.StatusWord(), "Conflict During Add");
  EXPECT_EQ(form.Scheme.Row(form.Scheme.RowsWithData("Fresh").at(0)).Standard, "Acme");
  EXPECT_FALSE(form.Analysis.Selected(LineOf("Fresh")));

  seam_.boxes.clear();
  form.AddtoSchemeButtonClick();
  EXPECT_EQ(seam_.Texts(), std::vector<std::string>{"No entries have been selected."});
  EXPECT_EQ(form.StatusWord(), "No Entries Selected");

  form.VirtualSelectStandard->setText(" ");
  EXPECT_FALSE(form.AddtoSchemeButton->isEnabled());
  EXPECT_FALSE(form.AddToScheme1->isEnabled());
}

TEST_F(SchemeEditorTest, CompareMarksWhatTheSchemeDoesNotHold) {
  TMainForm& form = StartWithSchemes();
  Choose("COMPANY");
  form.CompareAnalysisToScheme1Click();
  EXPECT_EQ(seam_.Texts().back(), "No analysis results to compare.");

  Analyse({"Acme", "acme", "  ", "Zeta", "_x"});
  form.CompareAnalysisToScheme1Click();
  EXPECT_EQ(seam_.Texts().back(), "No scheme entries to compare.");

  Add("acme", "ACME");
  Analyse({"Acme", "acme", "  ", "Zeta", "_x"});  // the add left the list as it was; analyse again
  form.CompareAnalysisToScheme1Click();
  EXPECT_TRUE(form.Analysis.Unaccounted(LineOf("Acme")));
  EXPECT_FALSE(form.Analysis.Unaccounted(LineOf("acme")));
  EXPECT_FALSE(form.Analysis.Unaccounted(LineOf("  ")));  // blank values are never marked
  EXPECT_TRUE(form.Analysis.Unaccounted(LineOf("Zeta")));

  Add("Acme", "ACME");
  Add("_x", "X");  // lies between 'Z' and 'a' in byte order
  form.CompareAnalysisToScheme1Click();
  EXPECT_FALSE(form.Analysis.Unaccounted(LineOf("Acme")));
  EXPECT_FALSE(form.Analysis.Unaccounted(LineOf("_x")));
  EXPECT_TRUE(form.Analysis.Unaccounted(LineOf("Zeta")));

  form.LoadScheme();  // a load empties the permutation list
  form.CompareAnalysisToScheme1Click();
  EXPECT_EQ(seam_.Texts().back(), "No analysis results to compare.");
}

TEST_F(SchemeEditorTest, HandEditedFileInAnyOrderLoadsAsItStandsAndSearchesRight) {
  MakeKit({"Schemes"});
  WriteFile(root_ + "Schemes/PADDRESS.sch", "# x\n3\nzeta\nZ\n_x\nU\nAlpha\nA\n");
  TMainForm& form = Start();
  EXPECT_EQ(GridRows(), (std::vector<std::string>{"zeta=Z", "_x=U", "Alpha=A"}));
  for (const char* present : {"zeta", "_x", "Alpha"}) EXPECT_TRUE(form.IsInScheme(present)) << present;
  EXPECT_FALSE(form.IsInScheme("alpha"));
}

TEST_F(SchemeEditorTest, ASchemeThatCannotBeSavedIsNeverApplied) {
  TMainForm& form = StartWithSchemes();
  Choose("CITY");
  Add("NYC", "New York");
  fs::remove_all(schemes_);  // the save has nowhere to go
  form.StandardizeButtonClick();
  EXPECT_EQ(seam_.Texts().back(),
            "Error saving standardization scheme contents. " + schemes_ + "PCITY.sch: No such file or directory.");
  EXPECT_EQ(form.StatusWord(), "Scheme Save Failed");
  EXPECT_FALSE(form.DdeClientConv1.IsOpen());  // no run was started
  EXPECT_EQ(form.SchemeCount, 1);              // the grid is unchanged
}

// A scheme file that was not read whole is never written. Left unchanged it is not applied, and
// the user may leave it; changed, it keeps the field until the changes are undone.
TEST_F(SchemeEditorTest, ASchemeFileReadOnlyInPartIsNeverReplacedByTheShorterGrid) {
  MakeKit({"Schemes"});
  fs::create_directories(root_ + "Schemes/PADDRESS.sch");  // opens, but cannot be read
  TMainForm& form = Start();
  ASSERT_FALSE(seam_.boxes.empty());
  EXPECT_NE(seam_.boxes.back().text.find("could not be read to its end"), std::string::npos);
  EXPECT_FALSE(form.SchemeReadWhole);

  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed" : "unchanged");
    if (changed) Add("Ste", "Suite");
    seam_.boxes.clear();
    form.StandardizeButtonClick();
    ASSERT_EQ(seam_.boxes.size(), 1u);
    EXPECT_NE(seam_.boxes[0].text.find("not read whole"), std::string::npos);
    EXPECT_EQ(form.StatusWord(), "Scheme Save Failed");
    EXPECT_FALSE(form.DdeClientConv1.IsOpen());
    EXPECT_TRUE(fs::is_directory(root_ + "Schemes/PADDRESS.sch"));
  }

  Choose("CITY");  // refused: the added entry would be lost
  EXPECT_EQ(seam_.boxes.back().text.find("The standardization scheme of ADDRESS was not read whole"), 0u);
  EXPECT_EQ(form.CurrentField(), "ADDRESS1");
  EXPECT_EQ(GridRows(), std::vector<std::string>{"Ste=Suite"});

  SelectRows(1, 1);
  form.DeleteButtonClick();  // back to what was read: the switch goes ahead without a word
  seam_.boxes.clear();
  Choose("CITY");
  EXPECT_TRUE(seam_.boxes.empty());
  EXPECT_EQ(form.CurrentField(), "CITY");
  EXPECT_TRUE(fs::is_directory(root_ + "Schemes/PADDRESS.sch"));
  EXPECT_TRUE(form.SchemeReadWhole);
  Add("NYC", "New York");
  Choose("ZIP");
  EXPECT_TRUE(fs::exists(root_ + "Schemes/PCITY.sch"));
}

TEST_F(SchemeEditorTest, FieldNamesThatWouldLeaveTheSchemesFolderHaveNoSchemeFile) {
  setenv("XDG_RUNTIME_DIR", testing_support::socketFolder->folder().c_str(), 1);  // other tests move it
  testing_support::FakeDictionaryServer server(
      {{"U/../../ESCAPE", "10", "C"}, {"U..", "10", "C"}, {"USAFE", "10", "C"}});
  TMainForm& form = StartWithSchemes();
  form.Contact21Click();
  ASSERT_EQ(form.FieldsComboBox->count(), 3);
  EXPECT_EQ(form.TableName, "CONTACT2");
  for (const char* field : {"U/../../ESCAPE", "U.."}) {
    Choose(field);
    Add("x", "y");
    Choose("USAFE");
    Choose(field);
    EXPECT_EQ(form.SchemeCount, 0) << field;  // nothing was stored for it
    Add("x", "y");
    seam_.boxes.clear();
    form.StandardizeButtonClick();
    EXPECT_EQ(seam_.Texts(), std::vector<std::string>{"The field " + std::string(field) +
                                                      " has no scheme file, so it cannot be standardized."});
    EXPECT_EQ(form.StatusWord(), "No Scheme File");
  }
  Choose("USAFE");
  Add("x", "y");
  Choose("U..");
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(base_)) files.push_back(entry.path().filename());
  EXPECT_EQ(std::count(files.begin(), files.end(), "PUSAFE.sch"), 1);
  EXPECT_EQ(files.size(), std::set<std::string>(files.begin(), files.end()).size());
  for (const std::string& f : files) EXPECT_EQ(f.find("ESCAPE"), std::string::npos) << f;
}

}  // namespace
}  // namespace normwell
