// Files that hold contact data while a run works (bucket files, the working report, spill files):
// readable by the user only, created afresh, never written through a link someone planted.
#pragma once

#include <cstdio>
#include <string>

namespace common {

// Creates `path` for writing with mode 0600. Whatever stands at that name is removed first (a
// link is removed, not followed), then the file is created exclusively, so a link or file put
// there in between makes the creation fail. Returns the descriptor, or -1 with errno set.
int CreatePrivateFile(const std::string& path);
// The same as a buffered stream ("wb"), or nullptr with errno set.
std::FILE* CreatePrivateStream(const std::string& path);

// The Temp folder to use: `tempFolder`, unless it is a symbolic link to a folder that another
// user owns or that others may write into, where anyone could read or replace the run's files;
// then `fallback`. Paths end in '/'.
std::string PrivateTempFolder(const std::string& tempFolder, const std::string& fallback);

}  // namespace common
