// The windows of the running program besides the main window, created once by the program block
// in this order after MainForm and kept until the program ends.
#pragma once

class QDialog;

namespace normwell {

class TAboutForm;
class TWizardForm;

extern QDialog* ProgressForm;
extern TAboutForm* AboutForm;
extern TWizardForm* WizardForm;

}  // namespace normwell
