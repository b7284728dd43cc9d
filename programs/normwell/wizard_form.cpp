/*
 * Builds a fixed-size dialog of four pages held in a QStackedWidget, with Back, Next and Close
 * under them. Next and Back move one page at a time and keep the caption, Back's enabled state and
 * Next's "Start" text in step with the page; Next on the last page sets StartChosen and accepts,
 * and Close clears it and rejects. Choosing a table refills the field list from FieldsOf, sorted,
 * and the Chosen* getters read the choices back. FillListsForFirstShowing puts in the
 * first-showing lists and PrepareShowing resets only the page and buttons, so the combo contents
 * and the radio choice carry over between showings.
 */
#include "wizard_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "tables/cp1252.h"

namespace normwell {

namespace {

// Word wrap lets the long sentences break inside the fixed-size dialog; the texts are decoded as
// Latin-1.
QLabel* Text(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// The function-local static is built once, on the first call, and the returned reference stays
// valid for the rest of the program.
const std::vector<std::string>& TWizardForm::Tables() {
  static const std::vector<std::string> tables = {"CONTACT1", "CONTACT2", "CONTSUPP", "CONTHIST"};
  return tables;
}

// `current` indexes the sorted list, not the order given here. For example, the first-showing list
// sorts to ADDRESS1, ADDRESS2, CITY, COMPANY, …, so 3 selects COMPANY. When `firstShowing` is
// true, `table` is ignored.
TWizardForm::FieldList TWizardForm::FieldsOf(const std::string& table, bool firstShowing) {
  // This 28-field list is the full CONTACT1 list without PHONE1, PHONE2, PHONE3 and FAX.
  if (firstShowing)
    return {{"COMPANY", "CONTACT", "LASTNAME", "DEPARTMENT", "TITLE", "SECR", "EXT1", "EXT2", "EXT3", "EXT4",
             "ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP", "COUNTRY", "DEAR", "SOURCE", "KEY1", "KEY2", "KEY3",
             "KEY4", "KEY5", "STATUS", "CREATEBY", "OWNER", "LASTUSER", "VISIBLETO"},
            3};
  if (table == "CONTACT1")
    return {{"COMPANY", "CONTACT", "LASTNAME", "DEPARTMENT", "TITLE", "SECR", "PHONE1", "PHONE2", "PHONE3", "FAX",
             "EXT1", "EXT2", "EXT3", "EXT4", "ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP", "COUNTRY", "DEAR",
             "SOURCE", "KEY1", "KEY2", "KEY3", "KEY4", "KEY5", "STATUS", "CREATEBY", "OWNER", "LASTUSER",
             "VISIBLETO"},
            3};
  if (table == "CONTACT2") {
    FieldList list{{"COMMENTS", "PREVRESULT", "NEXTACTION"}, 0};
    // USERDEF01 to USERDEF09 get a leading zero, so the byte-wise sort in FillFields keeps
    // USERDEF09 before USERDEF10. The 19 fields sort with COMMENTS first, which is why current is
    // 0.
    for (int i = 1; i <= 16; ++i) list.fields.push_back((i < 10 ? "USERDEF0" : "USERDEF") + std::to_string(i));
    return list;
  }
  if (table == "CONTSUPP")
    return {{"CONTACT", "TITLE", "CONTSUPREF", "PHONE", "FAX", "EXT", "ADDRESS1", "ADDRESS2", "CITY", "STATE", "ZIP",
             "COUNTRY", "STATUS"},
            0};
  // CONTHIST makes no field current, so ChosenField returns "" unless the user picks one.
  if (table == "CONTHIST") return {{"STATUS", "REF", "NOTES"}, -1};
  // An unknown table gives an empty list with no current item.
  return {{}, -1};
}

TWizardForm::TWizardForm(QWidget* parent) : QDialog(parent) {
  setObjectName("WizardForm");
  setWindowTitle("Data Analysis Wizard - STEP 1");
  setFixedSize(416, 295);

  // The pages go in as indices 0 to 3, in the order of the loop below. NextButtonClick and
  // BackButtonClick switch on those indices.
  WizardNotebook = new QStackedWidget(this);
  WizardNotebook->setObjectName("WizardNotebook");

  // Page 0: the table and the field.
  IntroductionPage = new QWidget;
  IntroductionPage->setObjectName("Introduction");
  {
    auto* grid = new QGridLayout(IntroductionPage);
    grid->addWidget(Text("Which field within Brimlode do you want to analyze for inconsistent data?", IntroductionPage),
                    0, 0, 1, 2);
    grid->addWidget(new QLabel("Table", IntroductionPage), 1, 0);
    grid->addWidget(new QLabel("Field", IntroductionPage), 1, 1);
    TableComboBox = new QComboBox(IntroductionPage);
    TableComboBox->setObjectName("TableComboBox");
    FieldsComboBox = new QComboBox(IntroductionPage);
    FieldsComboBox->setObjectName("FieldsComboBox");
    // Sixteen visible rows keep most of the 19 CONTACT2 fields and the 32 CONTACT1 fields on
    // screen without scrolling.
    FieldsComboBox->setMaxVisibleItems(16);
    grid->addWidget(TableComboBox, 2, 0);
    grid->addWidget(FieldsComboBox, 2, 1);
    grid->setRowStretch(3, 1);
    grid->addWidget(Text("Consistent, standardized data will help you in Brimlode when querying, filtering, or "
                         "reporting on specific fields, as well as ensuring data is consistent with lookup fields.",
                         IntroductionPage),
                    4, 0, 1, 2);
  }

  // Page 1: Smart Clustering.
  SmartClusteringPage = new QWidget;
  SmartClusteringPage->setObjectName("SmartClustering");
  {
    auto* column = new QVBoxLayout(SmartClusteringPage);
    column->addWidget(Text("Would you like to use the Smart Clustering option? Smart Clustering will cause similar "
                           "items to appear closer together in the data element list, making it easier to identify "
                           "inconsistent data.",
                           SmartClusteringPage));
    SmartClusterRadioGroup = new QGroupBox("Smart Clustering?", SmartClusteringPage);
    SmartClusterRadioGroup->setObjectName("SmartClusterRadioGroup");
    auto* radios = new QVBoxLayout(SmartClusterRadioGroup);
    SmartClusterYes = new QRadioButton("Yes", SmartClusterRadioGroup);
    SmartClusterNo = new QRadioButton("No", SmartClusterRadioGroup);
    // Yes starts checked in a new wizard, and nothing here resets it later, so the user's last
    // choice stays.
    SmartClusterYes->setChecked(true);
    radios->addWidget(SmartClusterYes);
    radios->addWidget(SmartClusterNo);
    column->addWidget(SmartClusterRadioGroup);
    column->addWidget(Text("For example, data like 'First Bank', 'The First Bank', and '1st Bank' will appear next "
                           "to each other, rather than spread out in an alphabetized list.",
                           SmartClusteringPage));
    column->addStretch();
  }

  // Page 2: building the scheme.
  SchemeBuildingPage = new QWidget;
  SchemeBuildingPage->setObjectName("SchemeBuilding");
  {
    auto* grid = new QGridLayout(SchemeBuildingPage);
    grid->setContentsMargins(4, 4, 4, 0);
    grid->setVerticalSpacing(3);
    grid->addWidget(Text("After Data Analysis is performed, you can look for inconsistent data in the Permutation "
                         "window, and then build the Standardization Scheme. To do this:",
                         SchemeBuildingPage),
                    0, 0, 1, 2);
    grid->addWidget(Text("1) Double-click (or manually type) entries from the Permutation window that you want to "
                         "become a standard. The chosen data will then appear in the Auto Add box.",
                         SchemeBuildingPage),
                    1, 0, 1, 2);
    grid->addWidget(Text("2) Highlight (select) the other data elements you want to change to the Standard in the "
                         "Auto Add box. When you click the Add To Scheme button, the Standardization rules will be "
                         "generated.",
                         SchemeBuildingPage),
                    2, 0, 1, 2);
    auto* examples = new QLabel("Examples:", SchemeBuildingPage);
    QFont underlined = examples->font();
    underlined.setUnderline(true);
    examples->setFont(underlined);
    grid->addWidget(examples, 3, 0, 1, 2);
    grid->addWidget(Text("1st Bank = First Bank\nThe First Bank = First Bank\nFirst Bank = First Bank\netc.",
                         SchemeBuildingPage),
                    4, 0, Qt::AlignTop);
    grid->addWidget(Text("Male = M\nmale = M\nFemale = F\nfemale = F", SchemeBuildingPage), 4, 1, Qt::AlignTop);
    // The empty stretch row pushes the example texts to the top of the page.
    grid->setRowStretch(5, 1);
  }

  // Page 3: the standardization.
  StandardizePage = new QWidget;
  StandardizePage->setObjectName("Standardize");
  {
    auto* column = new QVBoxLayout(StandardizePage);
    column->addWidget(Text("Finally, clicking the Perform Standardization button will use DDE to Standardize the "
                           "data within Brimlode based on the Standardization rules generated.",
                           StandardizePage));
    column->addStretch();
  }

  for (QWidget* page : {IntroductionPage, SmartClusteringPage, SchemeBuildingPage, StandardizePage})
    WizardNotebook->addWidget(page);

  BackButton = new QPushButton("< Back", this);
  BackButton->setObjectName("BackButton");
  NextButton = new QPushButton("Next >", this);
  NextButton->setObjectName("NextButton");
  // As the default button, Next is pressed by Enter, so Enter walks the pages and finally starts.
  NextButton->setDefault(true);
  CloseButton = new QPushButton("Close", this);
  CloseButton->setObjectName("CloseButton");
  ShowWizardCheckBox = new QCheckBox("Show Wizard at Start", this);
  ShowWizardCheckBox->setObjectName("ShowWizardCheckBox");
  ShowWizardCheckBox->setChecked(true);

  // The check box and the buttons share the line under the pages, which leaves the pages the
  // height their texts need.
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(4);
  buttons->addWidget(ShowWizardCheckBox);
  buttons->addStretch();
  for (QPushButton* button : {BackButton, NextButton, CloseButton}) {
    button->setFixedWidth(70);
    buttons->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 6);
  layout->setSpacing(4);
  layout->addWidget(WizardNotebook, 1);
  layout->addLayout(buttons);

  connect(NextButton, &QPushButton::clicked, this, [this] { NextButtonClick(); });
  connect(BackButton, &QPushButton::clicked, this, [this] { BackButtonClick(); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
  connect(ShowWizardCheckBox, &QCheckBox::clicked, this, [this] { ShowWizardCheckBoxClick(); });
  // The table list is tied to `activated`, which Qt emits only for a user's choice. A
  // setCurrentIndex in code leaves the field list as it is unless TableComboBoxChange is called as
  // well.
  connect(TableComboBox, qOverload<int>(&QComboBox::activated), this, [this] { TableComboBoxChange(); });

  // The dialog opens on page 0, where there is no page to go back to.
  BackButton->setEnabled(false);
}

// Sorting a copy puts the fields in plain byte order. The clear leaves no current item, and
// setCurrentIndex with `current` either selects the sorted entry or, for -1, leaves none. Names
// are stored in cp1252 and shown as UTF-8.
void TWizardForm::FillFields(const FieldList& list) {
  std::vector<std::string> sorted = list.fields;
  std::sort(sorted.begin(), sorted.end());
  FieldsComboBox->clear();
  for (const std::string& field : sorted) FieldsComboBox->addItem(QString::fromStdString(tables::Cp1252ToUtf8(field)));
  FieldsComboBox->setCurrentIndex(list.current);
}

void TWizardForm::FillListsForFirstShowing() {
  // The first-showing field list goes in first. The table list is then refilled on index 0 without
  // running TableComboBoxChange, so the 28-field list stays rather than the 32-field CONTACT1
  // list.
  FillFields(FieldsOf("CONTACT1", true));
  // The blocker keeps the table list's signals silent while it is cleared and refilled.
  const QSignalBlocker block(TableComboBox);
  TableComboBox->clear();
  for (const std::string& table : Tables()) TableComboBox->addItem(QString::fromStdString(table));
  TableComboBox->setCurrentIndex(0);
}

void TWizardForm::ShowPage(int page, const char* step) {
  WizardNotebook->setCurrentIndex(page);
  setWindowTitle(QString("Data Analysis Wizard - STEP ") + step);
}

// Only the page, the buttons and StartChosen are reset. The combo contents and the radio choice
// stay from the last showing.
void TWizardForm::PrepareShowing() {
  BackButton->setEnabled(false);
  ShowPage(0, "1");
  NextButton->setText("Next >");
  StartChosen = false;
}

void TWizardForm::NextButtonClick() {
  // Page 0 enables Back. Page 2 turns Next into Start. Any other index, that is page 3, ends the
  // dialog.
  switch (WizardNotebook->currentIndex()) {
    case 0:
      BackButton->setEnabled(true);
      ShowPage(1, "2");
      break;
    case 1:
      ShowPage(2, "3");
      break;
    case 2:
      NextButton->setText("Start");
      ShowPage(3, "4");
      break;
    default:
      // StartChosen is set before accept(), so code reacting to the dialog's end already sees it
      // true.
      StartChosen = true;
      accept();
  }
}

void TWizardForm::BackButtonClick() {
  // Each case undoes what NextButtonClick did on the way forward: page 1 disables Back again and
  // page 3 restores "Next >". On page 0 nothing changes.
  switch (WizardNotebook->currentIndex()) {
    case 1:
      BackButton->setEnabled(false);
      ShowPage(0, "1");
      break;
    case 2:
      ShowPage(1, "2");
      break;
    case 3:
      NextButton->setText("Next >");
      ShowPage(2, "3");
      break;
    default:
      break;
  }
}

void TWizardForm::CloseButtonClick() {
  StartChosen = false;
  reject();
}

void TWizardForm::ShowWizardCheckBoxClick() {
  // `clicked` comes only from the user, not from setChecked. An empty callback is skipped.
  if (ShowWizardChanged) ShowWizardChanged(ShowWizardCheckBox->isChecked());
}

void TWizardForm::TableComboBoxChange() {
  const int index = TableComboBox->currentIndex();
  // The index is -1 when the table list is empty; that case and any index past Tables() leave the
  // field list untouched.
  if (index < 0 || index >= static_cast<int>(Tables().size())) return;
  FillFields(FieldsOf(Tables()[static_cast<size_t>(index)]));
}

int TWizardForm::ChosenTableIndex() const { return TableComboBox->currentIndex(); }

std::string TWizardForm::ChosenField() const {
  // With no current item, "" is returned rather than whatever text the list shows.
  if (FieldsComboBox->currentIndex() < 0) return "";
  std::string field;
  // Converts the UTF-8 shown text back to cp1252, the reverse of FillFields.
  tables::Utf8ToCp1252(FieldsComboBox->currentText().toStdString(), field);
  return field;
}

bool TWizardForm::SmartClusteringChosen() const { return SmartClusterYes->isChecked(); }

}  // namespace normwell
