#include "normwell_windows.h"

namespace normwell {

TProgressForm* ProgressForm = nullptr;
TAboutForm* AboutForm = nullptr;
TWizardForm* WizardForm = nullptr;

}  // namespace normwell
