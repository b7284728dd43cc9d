/*
 * Builds the progress dialog: a group box that grids "Records Processed:" with the counter and
 * "Progress:" with the meter, at a fixed 330 by 110. Each setter writes straight to its widget and
 * each getter reads it back. MeterShown is the exception: it returns the flag ShowMeter stored,
 * not the widgets' visibility. Repaint paints at once only while the dialog is visible and always
 * lets pending events through PaintPending. showEvent centres the window before each show, and
 * closeEvent refuses every close request.
 */
#include "progress_form.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "percent_meter.h"
#include "run_hold.h"
#include "window_place.h"

namespace common {

TProgressForm::TProgressForm(QWidget* parent, const ControlNames& names)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      captionBox_(new QGroupBox),
      counter_(new QLabel("0")),
      meterLabel_(new QLabel("Progress:")),
      meter_(new platform::PercentMeter) {
  setObjectName("ProgressForm");
  setWindowTitle("Progress Meter");
  setModal(false);
  captionBox_->setObjectName(names.captionBox);
  counter_->setObjectName(names.counter);
  meterLabel_->setObjectName(names.meterLabel);
  meter_->setObjectName(names.meter);
  counter_->setMinimumWidth(80);
  // The filled part of the meter in lime, the rest in the window colour.
  QPalette meterColours = meter_->palette();
  meterColours.setColor(QPalette::Highlight, QColor(0, 255, 0));
  meterColours.setColor(QPalette::HighlightedText, Qt::black);
  meter_->setPalette(meterColours);

  auto* recordsLabel = new QLabel("Records Processed:");
  auto* grid = new QGridLayout(captionBox_);
  grid->addWidget(recordsLabel, 0, 0);
  grid->addWidget(counter_, 0, 1);
  grid->addWidget(meterLabel_, 1, 0);
  grid->addWidget(meter_, 1, 1);
  // Column 1 stretches, so the counter and the meter take the width the labels leave.
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(captionBox_);
  setFixedSize(330, 110);
}

void TProgressForm::SetCaption(const QString& caption) { captionBox_->setTitle(caption); }
QString TProgressForm::Caption() const { return captionBox_->title(); }

void TProgressForm::SetCount(std::int64_t count) { counter_->setText(QString::number(count)); }
QString TProgressForm::CountText() const { return counter_->text(); }

void TProgressForm::SetPercent(int percent) { meter_->SetPercent(percent); }
int TProgressForm::Percent() const { return meter_->Percent(); }

void TProgressForm::ShowMeter(bool visible) {
  // The flag is kept because a child widget reads as not visible while the dialog itself is
  // hidden.
  meterShown_ = visible;
  meterLabel_->setVisible(visible);
  meter_->setVisible(visible);
}
bool TProgressForm::MeterShown() const { return meterShown_; }

void TProgressForm::Repaint() {
  // A hidden dialog is not painted, but PaintPending still runs so the other windows' pending
  // events are processed.
  if (isVisible()) repaint();
  PaintPending();
}

void TProgressForm::showEvent(QShowEvent* event) {
  platform::CentreOnScreen(*this);
  QDialog::showEvent(event);
}

// Ignoring the event keeps the dialog open; only a call to hide it from the code closes it.
void TProgressForm::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace common
