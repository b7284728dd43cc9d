/*
 * Defines the three window pointers, each null until the program block creates them.
 */
#include "normwell_windows.h"

namespace normwell {

common::TProgressForm* ProgressForm = nullptr;
TAboutForm* AboutForm = nullptr;
TWizardForm* WizardForm = nullptr;

}  // namespace normwell
