// The filter-expression editor: the dialog in which the user types the dBASE expression that
// every run sends as the filter of the contact table. The memo's text lives as long as the
// program and is stored nowhere; the dialog has no Cancel, so however it is closed the memo
// keeps what was typed.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace common {

class TForm1 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  // The memo's lines as typed, in Windows-1252; the memo starts with one empty line.
  std::vector<std::string> Lines() const;

  // Puts the caret at the start of the memo; runs each time the dialog is activated.
  void FormActivate();

  QLabel* Label1;
  QPlainTextEdit* Memo1;
  QPushButton* Button1;

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
};

// The dialog of the running program, created by the program block.
extern TForm1* Form1;

// Options, "Brimlode Filter...": shows the editor modally; the result is not looked at.
void BrimlodeFilter1Click(TForm1& form);

}  // namespace common
