// The printer set-up dialog of the report engine and the chart: it configures the printer that
// the job will use (printer or PDF file, copies, page range). Tests install their own, which
// answers at once (for instance by pointing the printer at a PDF file), so no dialog blocks.
#pragma once

class QPrinter;

namespace platform::report {

class PrinterSetup {
 public:
  virtual ~PrinterSetup() = default;
  // Shows the dialog for `printer`. With maxPage > 0 the user may choose a range of pages from
  // 1 to maxPage, left in the printer's fromPage/toPage (0 and 0 for all pages). False when cancelled.
  virtual bool Run(QPrinter& printer, int maxPage) = 0;

  // The set-up in force: Qt's print dialog unless a test installed another.
  static PrinterSetup& Current();
  // Installs a set-up (nullptr restores the default); returns the one it replaces.
  static PrinterSetup* Install(PrinterSetup* setup);
};

}  // namespace platform::report
