// "Match Code Detail": where the match run writes the match keys back into the contact
// manager. CONTACT1 offers its key fields KEY1 to KEY5; CONTACT2 offers the user-defined fields
// that the run has just listed. OK is refused while the chosen field cannot hold the longest key
// the criteria make (MatchCodeLen).
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace twinseek {

// One user-defined field of CONTACT2: its name and its length.
struct UserField {
  std::string name;
  int length = 0;
};

class TAppendCodesForm : public QDialog {
  Q_OBJECT

 public:
  // `userFields` gives the user-defined fields as last listed, in the order retrieved.
  explicit TAppendCodesForm(std::function<std::vector<UserField>()> userFields, QWidget* parent = nullptr);

  // Table indexes of TblComboBox.
  static constexpr int kContact1 = 0;
  static constexpr int kContact2 = 1;

  // The length-check message for a key of `matchCodeLen` characters.
  static std::string TooShortMessage(int matchCodeLen);
  static const char* const kNoFieldMessage;

  void FormCreate();
  void TblComboBoxChange();

  // Closing with OK runs the length check, which keeps the dialog open when it fails.
  void done(int result) override;

  // The entry of the field list that is chosen, its name as Brimlode lists it (Windows-1252), or
  // nothing.
  const UserField* ChosenField() const;

  QLabel* Label3;
  QLabel* Label1;
  QComboBox* TblComboBox;
  QLabel* Label2;
  QComboBox* FldComboBox;
  QPushButton* OkButton;
  QPushButton* CancelButton;

 private:
  // True when the chosen field can take the match keys; shows why not otherwise.
  bool FormCloseAllowed();

  std::function<std::vector<UserField>()> userFields_;
  // The fields the list shows, entry for entry, so the length checked is that of the field chosen.
  std::vector<UserField> listed_;
};

}  // namespace twinseek
