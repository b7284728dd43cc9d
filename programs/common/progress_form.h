// The progress window of the runs of both programs: a fixed dialog titled "Progress Meter",
// centred on the screen, without a close, minimise or maximise box, shown without being modal.
// A group box whose caption names the work holds the label "Records Processed:" with the counter
// and the label "Progress:" with the percentage meter.
//
// The runs work on the window thread and never return to the message loop while they work, so the
// window is painted only through Repaint(): it paints the window and lets the pending paint and
// exposure events through; the user input among them is dropped while a run holds the windows
// (run_hold.h).
#pragma once

#include <QDialog>
#include <QString>
#include <chrono>
#include <cstdint>

class QGroupBox;
class QLabel;

namespace platform {
class PercentMeter;
}

namespace common {

// Paces a run's repaints: its counter may move every few records, but the windows are painted at
// most every 40 ms, a pace the eye can follow, since a paint costs far more than the requests of
// the records between two counts.
class PaintPacer {
 public:
  // True when the last paint is at least the interval ago; the paint is then counted as done.
  bool Due() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < interval) return false;
    last_ = now;
    return true;
  }
  // Tests that act on a particular count's paint set it to zero: every count is then painted.
  static inline std::chrono::milliseconds interval{40};

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now() - interval;
};

class TProgressForm : public QDialog {
  Q_OBJECT

 public:
  // The object names of the four controls, which each program names its own way.
  struct ControlNames {
    const char* captionBox;
    const char* counter;
    const char* meterLabel;
    const char* meter;
  };
  static constexpr ControlNames kDefaultNames{"StaticText", "ProgressLabel", "ProgressMeterLabel", "ProgressMeter"};

  explicit TProgressForm(QWidget* parent = nullptr, const ControlNames& names = kDefaultNames);

  // The caption of the group box: the work under way.
  void SetCaption(const QString& caption);
  QString Caption() const;
  // The counter beside "Records Processed:".
  void SetCount(std::int64_t count);
  QString CountText() const;
  // The meter's percentage; values outside 0..100 are held at the nearer end.
  void SetPercent(int percent);
  int Percent() const;
  // Shows the meter and its label, or hides both (while the record count is unknown).
  void ShowMeter(bool visible);
  bool MeterShown() const;

  // Paints the window now and processes the pending paint events of every window (PaintPending).
  void Repaint();

 protected:
  void showEvent(QShowEvent* event) override;
  // Deaf to Esc and to close requests: the window closes only when the run hides it.
  void reject() override {}
  void closeEvent(QCloseEvent* event) override;

 private:
  QGroupBox* captionBox_;
  QLabel* counter_;
  QLabel* meterLabel_;
  platform::PercentMeter* meter_;
  bool meterShown_ = true;
};

}  // namespace common
