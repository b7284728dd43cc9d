// The progress window of the analysis and standardization runs: the work in the group box's
// caption, the number of records processed and the meter with its percentage. Shown without
// being modal and repainted by the run itself; it closes only when the run hides it.
#pragma once

#include <QDialog>
#include <string>

class QGroupBox;
class QLabel;

namespace platform {
class PercentMeter;
}

namespace normwell {

class TProgressForm : public QDialog {
  Q_OBJECT

 public:
  explicit TProgressForm(QWidget* parent = nullptr);

  void SetCaption(const std::string& caption);
  void SetCount(int records);
  void SetPercent(int percent);
  // Shows the meter and its label, or hides both (a record count of 0).
  void ShowMeter(bool visible);
  // Paints the window at once: the run holds the thread, so nothing else would.
  void RepaintNow();

  QGroupBox* StaticText;
  QLabel* RecordsLabel;  // "Records Processed:"
  QLabel* ProgressLabel;
  QLabel* ProgressMeterLabel;  // "Progress:"
  platform::PercentMeter* ProgressMeter;

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override {}
};

}  // namespace normwell
