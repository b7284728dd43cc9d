// The windows of the running program besides the main window, created once by the program block
// in this order after MainForm and kept until the program ends.
#pragma once

namespace common {
class TProgressForm;
}

namespace normwell {

class TAboutForm;
class TWizardForm;

extern common::TProgressForm* ProgressForm;
extern TAboutForm* AboutForm;
extern TWizardForm* WizardForm;

}  // namespace normwell
