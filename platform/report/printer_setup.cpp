#include "printer_setup.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace platform::report {
namespace {

class QtPrinterSetup : public PrinterSetup {
 public:
  bool Run(QPrinter& printer, int maxPage) override {
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    if (maxPage > 0) {
      dialog.setMinMax(1, maxPage);
      dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    } else {
      dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    }
    return dialog.exec() == QDialog::Accepted;
  }
};

PrinterSetup* installed = nullptr;

}  // namespace

PrinterSetup& PrinterSetup::Current() {
  static QtPrinterSetup standard;
  return installed != nullptr ? *installed : standard;
}

PrinterSetup* PrinterSetup::Install(PrinterSetup* setup) {
  PrinterSetup* previous = installed;
  installed = setup;
  return previous;
}

}  // namespace platform::report
