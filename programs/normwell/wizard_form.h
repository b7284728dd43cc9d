// The analysis wizard: four pages that ask for a table, a field and the Smart Clustering choice,
// explain the scheme building and the standardization, and end with Start, which the main window
// then carries out. Created once at start-up and kept for the program's life, so its lists,
// current items and choices stay from one showing to the next.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace normwell {

class TWizardForm : public QDialog {
  Q_OBJECT

 public:
  explicit TWizardForm(QWidget* parent = nullptr);

  // Tables of TableComboBox, in list order.
  static const std::vector<std::string>& Tables();
  // The wizard's fields of a table (in the order added) and the index, in the sorted list, of the
  // item made current (-1: none). `firstShowing` gives the list of the first showing (CONTACT1).
  struct FieldList {
    std::vector<std::string> fields;
    int current;
  };
  static FieldList FieldsOf(const std::string& table, bool firstShowing = false);

  // Fills both lists as on the first showing (the table list's change is not run).
  void FillListsForFirstShowing();
  // Page 0, "Next >", the caption of step 1, Back disabled, StartChosen false.
  void PrepareShowing();

  // Handlers.
  void NextButtonClick();
  void BackButtonClick();
  void CloseButtonClick();
  void ShowWizardCheckBoxClick();
  void TableComboBoxChange();

  // The choices Start hands over.
  int ChosenTableIndex() const;
  std::string ChosenField() const;  // "" when no field is current
  bool SmartClusteringChosen() const;

  // True only when the dialog was left through Start.
  bool StartChosen = false;
  // Called with the check box's state when the user clicks it.
  std::function<void(bool)> ShowWizardChanged;

  QStackedWidget* WizardNotebook;
  QWidget* IntroductionPage;
  QWidget* SmartClusteringPage;
  QWidget* SchemeBuildingPage;
  QWidget* StandardizePage;
  QComboBox* TableComboBox;
  QComboBox* FieldsComboBox;
  QGroupBox* SmartClusterRadioGroup;
  QRadioButton* SmartClusterYes;
  QRadioButton* SmartClusterNo;
  QPushButton* BackButton;
  QPushButton* NextButton;
  QPushButton* CloseButton;
  QCheckBox* ShowWizardCheckBox;

 private:
  void FillFields(const FieldList& list);
  void ShowPage(int page, const char* step);
};

}  // namespace normwell
