// Help: each program's help file lies in its Help folder and is shown at its contents or at a
// topic. The Help folder is the current folder while the help is opened; the program folder is
// made current again afterwards.
#pragma once

#include <string>

namespace common {

// Opens `helpFile` of the Help folder at its contents (empty topic) or at `topic`. A folder that
// cannot be made current is reported with an error box.
void OpenHelp(const std::string& helpFolder, const std::string& programFolder, const std::string& helpFile,
              const std::string& topic);

}  // namespace common
