// The program block: the application title, the windows in their order, the message loop.
//
//   twinseek                      runs Twinseek (start it from the kit's bin/ folder)
//   twinseek --screenshot FILE    shows the criteria page, saves a picture of the main window
//                                 as FILE (PNG) and ends: for checking the layout
#include <QApplication>
#include <QTimer>
#include <cstring>

#include "main_form.h"
#include "twinseek_windows.h"

int main(int argc, char** argv) {
  using namespace twinseek;
  QApplication app(argc, argv);
  QApplication::setApplicationName("Kestrix - Match");

  const char* screenshot = nullptr;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];

  CreateProgramWindows();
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
