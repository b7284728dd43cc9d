// A percentage meter: a sunken bar filled from the left to its percentage, with the percentage
// written in its middle. The stand-in for the meter of the progress windows.
#pragma once

#include <QWidget>

namespace platform {

class PercentMeter : public QWidget {
  Q_OBJECT

 public:
  explicit PercentMeter(QWidget* parent = nullptr);

  int Percent() const { return percent_; }
  // Values below 0 or above 100 are held at the nearer end.
  void SetPercent(int percent);
  // The text written in the bar, e.g. "42%".
  QString Text() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int percent_ = 0;
};

}  // namespace platform
