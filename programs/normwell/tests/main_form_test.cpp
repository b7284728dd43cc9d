// Normwell's main window: start-up, the folders, "pref.dat", the field list, hints, help, close.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <filesystem>

#include "normwell_fixture.h"

namespace normwell {
namespace {

namespace fs = std::filesystem;

TEST_F(NormwellFixture, StartsWithTheFoldersOfTheKitAndTheFirstFieldCurrent) {
  MakeKit({"Help", "Schemes", "Temp"});
  TMainForm& form = Start();
  EXPECT_EQ(form.ProgramFolder, bin_);
  EXPECT_EQ(form.HelpFolder, root_ + "Help/");
  EXPECT_EQ(form.SchemesFolder, root_ + "Schemes/");
  EXPECT_EQ(form.TempFolder, root_ + "Temp/");
  EXPECT_EQ(form.TableName, "CONTACT1");
  ASSERT_EQ(form.FieldsComboBox->count(), 25);
  EXPECT_EQ(form.FieldsComboBox->itemText(0), "ADDRESS1");
  EXPECT_EQ(form.FieldsComboBox->itemText(24), "ZIP");
  EXPECT_EQ(form.CurrentField(), "ADDRESS1");
  EXPECT_EQ(form.StatusWord(), "Ready");
  EXPECT_EQ(form.Analysis.MergedNext(), 1);
}

TEST_F(NormwellFixture, MissingWorkingFoldersFallBackToTheProgramFolder) {
  MakeKit({});
  TMainForm& form = Start();
  EXPECT_EQ(form.HelpFolder, bin_);
  EXPECT_EQ(form.SchemesFolder, bin_);
  EXPECT_EQ(form.TempFolder, bin_);
}

}  // namespace
}  // namespace normwell
