// The filter-expression editor: its lines as typed, no Cancel, the caret at the start.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "filter_editor.h"
#include "test_application.h"

namespace common {
namespace {

using Lines = std::vector<std::string>;

TEST(FilterEditorTest, StartsWithOneEmptyLineAndKeepsLinesAsTyped) {
  platform::TestApplication();
  TForm1 form;
  EXPECT_EQ(form.windowTitle(), "dBASE Expression Editor");
  EXPECT_EQ(form.Label1->text(), "Please enter the desired dBASE expression:");
  EXPECT_EQ(form.Button1->text(), "OK");
  EXPECT_EQ(form.Lines(), Lines{""});

  form.Memo1->setPlainText("CITY='Boston' \n.AND. STATE=\"MA\"\n\nx");
  EXPECT_EQ(form.Lines(), (Lines{"CITY='Boston' ", ".AND. STATE=\"MA\"", "", "x"}));

  // Text beyond ASCII arrives as Windows-1252 bytes.
  form.Memo1->setPlainText(QString::fromUtf8("CITY='M\xC3\xBCnchen'"));
  EXPECT_EQ(form.Lines(), Lines{"CITY='M\xFCnchen'"});
}

TEST(FilterEditorTest, ClosingEitherWayKeepsTheTextAndShowingPutsTheCaretAtTheStart) {
  platform::TestApplication();
  TForm1 form;
  form.Memo1->setPlainText("STATE='MA'");
  QTextCursor end = form.Memo1->textCursor();
  end.movePosition(QTextCursor::End);
  form.Memo1->setTextCursor(end);

  // Shown modally as the menu item does; OK closes it.
  QTimer::singleShot(0, [&form] {
    EXPECT_EQ(form.Memo1->textCursor().position(), 0);
    form.Button1->click();
  });
  BrimlodeFilter1Click(form);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Lines(), Lines{"STATE='MA'"});

  // Closed without OK (Escape, close box): the text stays all the same.
  QTimer::singleShot(0, [&form] { form.reject(); });
  BrimlodeFilter1Click(form);
  EXPECT_EQ(form.Lines(), Lines{"STATE='MA'"});
}

}  // namespace
}  // namespace common
