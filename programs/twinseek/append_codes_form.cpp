/*
 * Shows a dialog in which the user picks CONTACT1 or CONTACT2 and a field of it to hold a match
 * code. CONTACT1 offers KEY1 to KEY5, each 20 long, and CONTACT2 offers whatever the `userFields`
 * callback returns. OK passes through done(), which keeps the dialog open with an error box until
 * a field is chosen that can hold MatchCodeLen characters. Cancel and the close button always
 * close. MatchCodeLen must be set before OK, and ChosenField points into the list built for the
 * current table.
 */
#include "append_codes_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "seam.h"
#include "tables/cp1252.h"
#include "twinseek_state.h"

namespace twinseek {
namespace {

// The longest key that CONTACT1's key fields hold.
constexpr int kKeyFieldLength = 20;

}  // namespace

const char* const TAppendCodesForm::kNoFieldMessage =
    "No field has been selected to store the match code. Please select a field, or press Cancel.";

// The window flags allow a title bar with a system menu and a close button, and a fixed-size hint.
// The widgets get their parent when the layout is set on the dialog.
TAppendCodesForm::TAppendCodesForm(std::function<std::vector<UserField>()> userFields, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Label3(new QLabel("Please select the target table and field where the Match Code will be inserted.")),
      Label1(new QLabel("Table:")),
      TblComboBox(new QComboBox),
      Label2(new QLabel("Field:")),
      FldComboBox(new QComboBox),
      OkButton(new QPushButton("&OK")),
      CancelButton(new QPushButton("&Cancel")),
      userFields_(std::move(userFields)) {
  setObjectName("AppendCodesForm");
  setWindowTitle("Match Code Detail");
  Label3->setObjectName("Label3");
  Label1->setObjectName("Label1");
  TblComboBox->setObjectName("TblComboBox");
  Label2->setObjectName("Label2");
  FldComboBox->setObjectName("FldComboBox");
  OkButton->setObjectName("OkButton");
  CancelButton->setObjectName("CancelButton");

  Label3->setWordWrap(true);
  TblComboBox->setEditable(false);
  FldComboBox->setEditable(false);
  TblComboBox->addItems({"CONTACT1", "CONTACT2"});
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  auto* fields = new QGridLayout;
  fields->addWidget(Label1, 0, 0);
  fields->addWidget(TblComboBox, 0, 1);
  fields->addWidget(Label2, 1, 0);
  fields->addWidget(FldComboBox, 1, 1);
  fields->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label3);
  layout->addLayout(fields);
  layout->addStretch();
  layout->addLayout(buttons);
  // The size is at least 236 by 144, or larger if the layout's hint needs it, and is then fixed.
  resize(std::max(236, sizeHint().width()), std::max(144, sizeHint().height()));
  setFixedSize(size());

  // The field list is filled once by the explicit call before the change signal is connected.
  // Every later table change refills it through the signal.
  FormCreate();
  connect(TblComboBox, &QComboBox::currentIndexChanged, this, &TAppendCodesForm::TblComboBoxChange);
}

std::string TAppendCodesForm::TooShortMessage(int matchCodeLen) {
  return "The length of the field selected to store the match code is smaller than the match codes (" +
         std::to_string(matchCodeLen) +
         ") that will be generated. Please select a field that is large enough to store the entire match code.";
}

void TAppendCodesForm::FormCreate() {
  TblComboBox->setCurrentIndex(kContact1);
  TblComboBoxChange();
}

void TAppendCodesForm::TblComboBoxChange() {
  listed_.clear();
  if (TblComboBox->currentIndex() == kContact2) {
    // An empty callback leaves CONTACT2 with no fields, so the list has no current item and OK
    // reports that no field is chosen.
    if (userFields_) listed_ = userFields_();
  } else {
    for (int i = 1; i <= 5; ++i) listed_.push_back({"KEY" + std::to_string(i), kKeyFieldLength});
  }
  FldComboBox->clear();
  for (const UserField& field : listed_) FldComboBox->addItem(QString::fromStdString(tables::Cp1252ToUtf8(field.name)));
  // The first field is preselected whenever there is one.
  FldComboBox->setCurrentIndex(listed_.empty() ? -1 : 0);
}

const UserField* TAppendCodesForm::ChosenField() const {
  const int index = FldComboBox->currentIndex();
  // The pointer is into `listed_` and becomes invalid at the next table change, which clears and
  // rebuilds it.
  return index >= 0 && index < static_cast<int>(listed_.size()) ? &listed_[index] : nullptr;
}

bool TAppendCodesForm::FormCloseAllowed() {
  const int index = FldComboBox->currentIndex();
  if (index < 0 || index >= static_cast<int>(listed_.size())) {
    platform::Seam::Current().MessageBox(platform::BoxKind::Error, kNoFieldMessage, platform::ButtonOk);
    return false;
  }
  // CONTACT2 compares the chosen field's own length and CONTACT1 the fixed key length. For
  // example, with MatchCodeLen 24 any KEY field fails because 24 > 20, while a CONTACT2 field of
  // length 24 passes because the test is strictly less.
  const bool tooShort = TblComboBox->currentIndex() == kContact2 ? listed_[index].length < MatchCodeLen
                                                                  : MatchCodeLen > kKeyFieldLength;
  if (tooShort) {
    platform::Seam::Current().MessageBox(platform::BoxKind::Error, TooShortMessage(MatchCodeLen), platform::ButtonOk);
    return false;
  }
  return true;
}

void TAppendCodesForm::done(int result) {
  // Only OK is checked. Returning without calling QDialog::done keeps the dialog open, so the user
  // can choose again or cancel.
  if (result == QDialog::Accepted && !FormCloseAllowed()) return;
  QDialog::done(result);
}

}  // namespace twinseek
