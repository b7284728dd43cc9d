// The folder rule of both programs. A program starts in its program folder, the current folder
// at start (the kit's bin/); the root is that folder less its last four characters ("bin/"),
// and each working folder (Lib/, Help/, Temp/, Schemes/...) is the root's folder of that name
// when it exists, else the program folder. Every path ends in '/'.
#pragma once

#include <string>

namespace common {

// The current folder with a '/' at the end.
std::string ProgramFolder();

// The program folder less its last 4 characters; empty when it has 4 characters or fewer.
std::string RootFolder(const std::string& programFolder);

// root + name + '/' when a folder of that path exists, else the program folder. The path is
// tested as it stands, so an empty or short root is tested against the current folder.
std::string WorkingFolder(const std::string& root, const std::string& name, const std::string& programFolder);

}  // namespace common
