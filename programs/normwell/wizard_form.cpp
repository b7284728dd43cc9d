#include "wizard_form.h"

namespace normwell {

TWizardForm::TWizardForm(QWidget* parent) : QDialog(parent) {
  setObjectName("WizardForm");
  setWindowTitle("Data Analysis Wizard - STEP 1");
  setFixedSize(416, 295);
}

}  // namespace normwell
