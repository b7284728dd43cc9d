// The duplication chart window: the pie chart of duplicate against unique records, shown
// modally after a run or when a saved report is opened. Its buttons choose whether the report
// follows (the report choice), and Print draws the chart on a printed page.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "pie_chart.h"

class QPushButton;

namespace twinseek {

class TGraphForm : public QDialog {
  Q_OBJECT

 public:
  explicit TGraphForm(QWidget* parent = nullptr);

  platform::report::PieChart* Chart1;
  QWidget* ButtonBar;
  QPushButton* PrintButton;
  QPushButton* ShowRepButton;
  QPushButton* CloseButton;

  // The report choice, kept as the Tag of ShowRepButton: 0 shows the report after the chart,
  // 1 does not.
  int ReportChoice() const;
  void SetReportChoice(int choice);

  void ShowRepButtonClick();
  void CloseButtonClick();
  void PrintButtonClick();

  // Fills the chart for a run's counts.
  void FillForRun(std::int64_t duplicateCount, std::int64_t recordTotal);
  // Fills the chart from a saved report's table name, duplicate count and record total lines.
  // False, after the error message, when a count is not a whole number.
  bool FillForSavedReport(const std::string& tableName, const std::string& duplicates, const std::string& total);
  // Told when a saved report's counts are negative, inconsistent or larger than any run's.
  static std::string InvalidCountsMessage(const std::string& duplicates, const std::string& total);

  static constexpr const char* kDuplicateSlice = "Duplicate Records";
  static constexpr const char* kUniqueSlice = "Unique Records";
};

}  // namespace twinseek
