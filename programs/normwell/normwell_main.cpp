// The program block: the application title and help file, the five windows in their order, the
// message loop. No command line is read.
#include <QApplication>

#include "about_form.h"
#include "filter_editor.h"
#include "main_form.h"
#include "normwell_files.h"
#include "normwell_windows.h"
#include "progress_form.h"
#include "wizard_form.h"

int main(int argc, char** argv) {
  using namespace normwell;
  QApplication app(argc, argv);
  QApplication::setApplicationName("Kestrix for Brimlode - Standardization");
  app.setProperty("helpFile", kHelpFile);

  MainForm = new TMainForm;
  ProgressForm = new common::TProgressForm(MainForm);
  ProgressForm->SetCaption("Analyzing Data....");
  AboutForm = new TAboutForm(MainForm);
  WizardForm = new TWizardForm(MainForm);
  common::Form1 = new common::TForm1(MainForm);

  MainForm->show();
  const int result = app.exec();
  delete MainForm;
  return result;
}
