// The progress window of a match run: the phase in the group box's caption, the number of
// records processed so far and the meter with its percentage. The run shows, updates and closes
// it; the duplicate finder updates it while it searches. A fixed dialog without a close box,
// centred on the screen, shown without being modal.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;

namespace platform {
class PercentMeter;
}

namespace twinseek {

class TProgressForm : public QDialog {
  Q_OBJECT

 public:
  explicit TProgressForm(QWidget* parent = nullptr);

  // Shows the meter and its label, or hides both (while the record count is unknown).
  void ShowMeter(bool visible);

  QGroupBox* GroupBox1;
  QLabel* Label1;  // "Records Processed:"
  QLabel* Label3;  // the counter
  QLabel* Label2;  // "Progress:"
  platform::PercentMeter* ProgressBar;

 protected:
  void showEvent(QShowEvent* event) override;
  // Without a close box, and deaf to Esc: the window closes only when the run hides it.
  void reject() override {}
};

}  // namespace twinseek
