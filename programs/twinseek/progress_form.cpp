/*
 * Builds the progress dialog: a group box holding a two-column grid with the record counter and
 * the meter, each beside its label, inside a fixed 330 by 110 window. ShowMeter hides or shows the
 * meter row, and showEvent centres the window on the primary screen each time it is shown.
 */
#include "progress_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "percent_meter.h"

namespace twinseek {

TProgressForm::TProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      GroupBox1(new QGroupBox),
      Label1(new QLabel("Records Processed:")),
      Label3(new QLabel("0")),
      Label2(new QLabel("Progress:")),
      ProgressBar(new platform::PercentMeter) {
  setObjectName("ProgressForm");
  setWindowTitle("Progress Meter");
  setModal(false);
  GroupBox1->setObjectName("GroupBox1");
  Label1->setObjectName("Label1");
  Label3->setObjectName("Label3");
  Label2->setObjectName("Label2");
  ProgressBar->setObjectName("ProgressBar");
  // The minimum width keeps the counter's column from shrinking to fit a lone "0".
  Label3->setMinimumWidth(80);

  auto* grid = new QGridLayout(GroupBox1);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Label3, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(ProgressBar, 1, 1);
  // Only column 1 stretches, so the meter takes all the width the labels leave.
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GroupBox1);
  setFixedSize(330, 110);
}

void TProgressForm::ShowMeter(bool visible) {
  Label2->setVisible(visible);
  ProgressBar->setVisible(visible);
}

void TProgressForm::showEvent(QShowEvent* event) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

}  // namespace twinseek
