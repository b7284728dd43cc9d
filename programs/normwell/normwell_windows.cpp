#include "normwell_windows.h"

namespace normwell {

QDialog* ProgressForm = nullptr;
TAboutForm* AboutForm = nullptr;
TWizardForm* WizardForm = nullptr;

}  // namespace normwell
