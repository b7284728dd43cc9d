// The "Match Code Detail" dialog: its table and field lists and the length check on OK.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "append_codes_form.h"
#include "recorder_seam.h"
#include "test_application.h"
#include "twinseek_state.h"

namespace twinseek {
namespace {

class AppendCodesFormTest : public ::testing::Test {
 protected:
  // The test application exists before each test creates any widget.
  void SetUp() override { platform::TestApplication(); }
  // MatchCodeLen is a program global, so it is reset to keep one test's length from reaching the
  // next.
  void TearDown() override { MatchCodeLen = 0; }

  // Shows the dialog, presses OK and tells whether it closed with OK.
  static bool PressOk(TAppendCodesForm& form) {
    form.show();
    form.OkButton->click();
    // Closed with OK means hidden and accepted; a refused OK leaves the dialog shown.
    return !form.isVisible() && form.result() == QDialog::Accepted;
  }
  static QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }

  // The lister's fields with their lengths, offered in this order once CONTACT2 is chosen.
  std::vector<UserField> fields{{"UMATCH", 35}, {"USHORT", 30}, {"UNOTES", 60}};
  platform::RecorderSeam seam;
};

const QStringList kKeyFields{"KEY1", "KEY2", "KEY3", "KEY4", "KEY5"};

TEST_F(AppendCodesFormTest, StartsOnContact1WithTheKeyFieldsAndSwitchesTables) {
  // Counts calls to the lister: none while CONTACT1 shows its fixed key fields, and one after
  // switching to CONTACT2.
  int listings = 0;
  TAppendCodesForm form([&] {
    ++listings;
    return fields;
  });
  EXPECT_EQ(form.windowTitle(), "Match Code Detail");
  EXPECT_EQ(Items(form.TblComboBox), (QStringList{"CONTACT1", "CONTACT2"}));
  EXPECT_EQ(form.TblComboBox->currentIndex(), TAppendCodesForm::kContact1);
  EXPECT_EQ(Items(form.FldComboBox), kKeyFields);
  EXPECT_EQ(form.FldComboBox->currentText(), "KEY1");
  EXPECT_EQ(listings, 0);

  form.TblComboBox->setCurrentIndex(TAppendCodesForm::kContact2);
  EXPECT_EQ(Items(form.FldComboBox), (QStringList{"UMATCH", "USHORT", "UNOTES"}));
  EXPECT_EQ(form.FldComboBox->currentText(), "UMATCH");
  EXPECT_EQ(listings, 1);

  // After choosing UNOTES, switching back shows the key fields again, starting at KEY1.
  form.FldComboBox->setCurrentIndex(2);
  form.TblComboBox->setCurrentIndex(TAppendCodesForm::kContact1);
  EXPECT_EQ(Items(form.FldComboBox), kKeyFields);
  EXPECT_EQ(form.FldComboBox->currentText(), "KEY1");
}

TEST_F(AppendCodesFormTest, Contact1TakesKeysOfUpToTwentyCharacters) {
  struct Case {
    int matchCodeLen;
    bool accepted;
  };
  // Twenty is the limit for CONTACT1. At 21 and above OK is refused with one error box with an OK
  // button, and the dialog stays open.
  for (const Case c : {Case{15, true}, Case{20, true}, Case{21, false}, Case{75, false}}) {
    seam.boxes.clear();
    TAppendCodesForm form([&] { return fields; });
    MatchCodeLen = c.matchCodeLen;
    EXPECT_EQ(PressOk(form), c.accepted) << c.matchCodeLen;
    if (c.accepted) {
      EXPECT_TRUE(seam.boxes.empty());
    } else {
      ASSERT_EQ(seam.boxes.size(), 1u);
      EXPECT_EQ(seam.boxes[0].kind, platform::BoxKind::Error);
      EXPECT_EQ(seam.boxes[0].buttons, platform::ButtonOk);
      EXPECT_TRUE(form.isVisible());
    }
  }
  EXPECT_EQ(TAppendCodesForm::TooShortMessage(75),
            "The length of the field selected to store the match code is smaller than the match codes (75) that "
            "will be generated. Please select a field that is large enough to store the entire match code.");
}

TEST_F(AppendCodesFormTest, Contact2ChecksTheLengthOfTheFieldChosen) {
  TAppendCodesForm form([&] { return fields; });
  form.TblComboBox->setCurrentIndex(TAppendCodesForm::kContact2);
  MatchCodeLen = 35;

  form.FldComboBox->setCurrentIndex(1);  // USHORT, 30
  EXPECT_FALSE(PressOk(form));
  ASSERT_EQ(seam.Texts(), std::vector<std::string>{TAppendCodesForm::TooShortMessage(35)});

  form.FldComboBox->setCurrentIndex(0);  // UMATCH, 35: equal lengths pass
  EXPECT_TRUE(PressOk(form));
  EXPECT_EQ(form.FldComboBox->currentText(), "UMATCH");

  // The last entry of the list is checked by its own length too.
  MatchCodeLen = 60;
  form.FldComboBox->setCurrentIndex(2);
  EXPECT_TRUE(PressOk(form));
  // The one box is still the refusal of USHORT from the first OK.
  EXPECT_EQ(seam.boxes.size(), 1u);
}

TEST_F(AppendCodesFormTest, OkWithNoFieldListedIsRefusedAndCancelAlwaysCloses) {
  // An empty field list leaves FldComboBox with nothing to choose on CONTACT2.
  TAppendCodesForm form([] { return std::vector<UserField>{}; });
  form.TblComboBox->setCurrentIndex(TAppendCodesForm::kContact2);
  EXPECT_EQ(form.FldComboBox->count(), 0);
  MatchCodeLen = 15;
  EXPECT_FALSE(PressOk(form));
  EXPECT_EQ(seam.Texts(), std::vector<std::string>{TAppendCodesForm::kNoFieldMessage});

  form.CancelButton->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);

  // With a length CONTACT1 would refuse, Cancel still closes without a box, so the count stays at
  // one.
  MatchCodeLen = 75;
  form.TblComboBox->setCurrentIndex(TAppendCodesForm::kContact1);
  form.show();
  form.CancelButton->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(seam.boxes.size(), 1u);
}

}  // namespace
}  // namespace twinseek
