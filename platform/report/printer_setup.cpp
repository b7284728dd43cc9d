#include "printer_setup.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QString>

namespace platform::report {
namespace {

// Qt's print dialog. The output file chosen last is offered again to a job that has none of its
// own, so printing the report and then the chart, or the chart twice, keeps the user's choice.
class QtPrinterSetup : public PrinterSetup {
 public:
  bool Run(QPrinter& printer, int maxPage) override {
    if (printer.outputFileName().isEmpty() && !lastOutputFile_.isEmpty()) printer.setOutputFileName(lastOutputFile_);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    if (maxPage > 0) {
      dialog.setMinMax(1, maxPage);
      dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    } else {
      dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    lastOutputFile_ = printer.outputFileName();
    return true;
  }

 private:
  QString lastOutputFile_;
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
