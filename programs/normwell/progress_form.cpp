/*
 * Builds the progress dialog: a group box whose title carries the caption and holds a grid of the
 * record count and the percent meter. The run updates it through the setters and repaints it with
 * RepaintNow, since the run holds the thread. Each time the dialog is shown, showEvent centres it
 * on the primary screen.
 */
#include "progress_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "percent_meter.h"
#include "tables/cp1252.h"

namespace normwell {

// The window hints give a title bar with no close or system buttons.
TProgressForm::TProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      StaticText(new QGroupBox("Analyzing Data....")),
      RecordsLabel(new QLabel("Records Processed:")),
      ProgressLabel(new QLabel("0")),
      ProgressMeterLabel(new QLabel("Progress:")),
      ProgressMeter(new platform::PercentMeter) {
  setObjectName("ProgressForm");
  setWindowTitle("Progress Meter");
  // Not modal, so the window that starts the run stays in front of the user.
  setModal(false);
  StaticText->setObjectName("StaticText");
  RecordsLabel->setObjectName("RecordsLabel");
  ProgressLabel->setObjectName("ProgressLabel");
  ProgressMeterLabel->setObjectName("ProgressMeterLabel");
  ProgressMeter->setObjectName("ProgressMeter");
  // Leaves room for large record counts, so the label does not resize as the digits grow.
  ProgressLabel->setMinimumWidth(80);
  auto* grid = new QGridLayout(StaticText);
  grid->addWidget(RecordsLabel, 0, 0);
  grid->addWidget(ProgressLabel, 0, 1);
  grid->addWidget(ProgressMeterLabel, 1, 0);
  grid->addWidget(ProgressMeter, 1, 1);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StaticText);
  setFixedSize(330, 110);
}

void TProgressForm::SetCaption(const std::string& caption) {
  // Captions arrive as CP1252 bytes and are converted through UTF-8 for Qt.
  StaticText->setTitle(QString::fromStdString(tables::Cp1252ToUtf8(caption)));
}
void TProgressForm::SetCount(int records) { ProgressLabel->setText(QString::number(records)); }
void TProgressForm::SetPercent(int percent) { ProgressMeter->SetPercent(percent); }

void TProgressForm::ShowMeter(bool visible) {
  ProgressMeterLabel->setVisible(visible);
  ProgressMeter->setVisible(visible);
}

void TProgressForm::RepaintNow() {
  if (isVisible()) repaint();
}

// Centres the dialog on each showing, and does nothing when there is no primary screen.
void TProgressForm::showEvent(QShowEvent* event) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

}  // namespace normwell
