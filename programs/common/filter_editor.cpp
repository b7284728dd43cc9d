/*
 * Builds the expression editor: a label, a fixed-size memo and an OK button in a dialog of fixed
 * size, where OK only accepts. Lines hands the memo's text, line by line in Windows-1252, to
 * whoever builds the filter. Both the first show and every later activation call FormActivate, so
 * the caret is back at the memo's start each time the user returns.
 */
#include "filter_editor.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "tables/cp1252.h"

namespace common {

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Label1(new QLabel("Please enter the desired dBASE expression:", this)),
      Memo1(new QPlainTextEdit(this)),
      Button1(new QPushButton("OK", this)) {
  setObjectName("Form1");
  setWindowTitle("dBASE Expression Editor");
  Label1->setObjectName("Label1");
  Memo1->setObjectName("Memo1");
  Button1->setObjectName("Button1");

  Memo1->setFixedSize(273, 70);
  // Tab moves the focus to OK instead of typing a tab character into the expression.
  Memo1->setTabChangesFocus(true);
  Button1->setDefault(false);  // Enter starts a new line of the expression
  Button1->setAutoDefault(false);
  // Accepting only closes the dialog; the memo keeps its text for the next run.
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Memo1);
  layout->addWidget(Button1, 0, Qt::AlignHCenter);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::vector<std::string> TForm1::Lines() const {
  std::vector<std::string> lines;
  // Splitting on '\n' gives one empty line for an empty memo, which FilterExpression turns into
  // "", and a trailing newline gives an empty last line.
  for (const QString& line : Memo1->toPlainText().split(QChar('\n'))) {
    std::string bytes;
    tables::Utf8ToCp1252(line.toStdString(), bytes);
    lines.push_back(std::move(bytes));
  }
  return lines;
}

void TForm1::FormActivate() {
  QTextCursor cursor = Memo1->textCursor();
  cursor.movePosition(QTextCursor::Start);
  Memo1->setTextCursor(cursor);
  Memo1->setFocus();
}

void TForm1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

bool TForm1::event(QEvent* event) {
  // Activation also happens on coming back from another window, not only on the first show.
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(event);
}

void BrimlodeFilter1Click(TForm1& form) { form.exec(); }

}  // namespace common
