// The analysis wizard: a four-page dialog that asks for a table, a field and the Smart Clustering
// choice, explains the scheme building and the standardization, and on Start lets the main window
// set itself up and run the data analysis.
#pragma once

#include <QDialog>

namespace normwell {

class TWizardForm : public QDialog {
  Q_OBJECT

 public:
  explicit TWizardForm(QWidget* parent = nullptr);

  // True only when the dialog was left through Start.
  bool StartChosen = false;
};

}  // namespace normwell
