// The windows of the running program besides the main window, created once by the program block
// in this order after MainForm and kept until the program ends.
#pragma once

namespace normwell {

class TAboutForm;
class TProgressForm;
class TWizardForm;

extern TProgressForm* ProgressForm;
extern TAboutForm* AboutForm;
extern TWizardForm* WizardForm;

}  // namespace normwell
