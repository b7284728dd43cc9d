// The program block: the application title, the windows in their order, the message loop.
//
//   twinseek                      runs Twinseek (start it from the kit's bin/ folder)
//   twinseek --screenshot FILE    shows the criteria page, saves a picture of the main window
//                                 as FILE (PNG) and ends: for checking the layout
#include <QApplication>
#include <QTimer>
#include <cstring>

#include "append_codes_form.h"
#include "filter_editor.h"
#include "graph_form.h"
#include "load_form.h"
#include "main_form.h"
#include "preview_form.h"
#include "report_form.h"
#include "twinseek_windows.h"

int main(int argc, char** argv) {
  using namespace twinseek;
  QApplication app(argc, argv);
  QApplication::setApplicationName("Kestrix - Match");
  QApplication::setApplicationDisplayName("Kestrix - Match");

  const char* screenshot = nullptr;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];

  MainForm = new TMainForm;
  GraphForm = new TGraphForm(MainForm);
  ReportForm = new TReportForm(MainForm);
  PreviewForm = new TPreviewForm(MainForm);
  ProgressForm = CreateProgressForm(MainForm);
  LoadForm = new TLoadForm(MainForm);
  AppendCodesForm = new TAppendCodesForm(UserFieldsListed, MainForm);
  common::Form1 = new common::TForm1(MainForm);
  if (MainForm->TerminateRequested()) return 1;

  MainForm->show();
  if (screenshot != nullptr) {
    MainForm->NextButtonClick();  // the cover page's Next: to the criteria page
    QTimer::singleShot(300, [screenshot] {
      const bool saved = MainForm->grab().save(QString::fromLocal8Bit(screenshot), "PNG");
      QCoreApplication::exit(saved ? 0 : 2);
    });
  }
  const int result = app.exec();
  delete MainForm;
  return result;
}
