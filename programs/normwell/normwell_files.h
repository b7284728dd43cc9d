// File names and texts of Normwell's program folder and Help folder.
#pragma once

namespace normwell {

// The "Show Wizard at Start" preference in the program folder: one line, "WZY" or "WZN".
inline constexpr const char* kPreferenceFile = "pref.dat";
inline constexpr const char* kWizardOn = "WZY";
inline constexpr const char* kWizardOff = "WZN";

// The help file in the Help folder and the topic of Help > Getting Started.
inline constexpr const char* kHelpFile = "nw.html";
inline constexpr const char* kGettingStartedTopic = "SCRIBBLE20";

}  // namespace normwell
