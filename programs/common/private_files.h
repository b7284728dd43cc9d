// Files that hold contact data while a run works (bucket files, the working report, spill files):
// readable by the user only, created afresh, never written through a link someone planted, and
// read back only while their name still holds the file the run wrote.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace common {

// Which file a run created: its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool Known() const { return inode != 0; }
};

// Creates `path` for reading and writing with mode 0600 (a run can read back what it wrote through
// the same descriptor, never by the name). Whatever stands at that name is removed first (a
// link is removed, not followed), then the file is created exclusively, so a link or file put
// there in between makes the creation fail. Returns the descriptor, or -1 with errno set; fills
// `identity` when given.
int CreatePrivateFile(const std::string& path, FileIdentity* identity = nullptr);
// The same as a buffered stream ("wb"), or nullptr with errno set.
std::FILE* CreatePrivateStream(const std::string& path, FileIdentity* identity = nullptr);

// Opens for reading the file a run created at `path`, only when the name still holds that very
// file: the same device and inode, a regular file of the user's own. A link, a FIFO or another
// file put at the name is never followed, waited on or read: -1 with errno ESTALE. Other failures
// (the file is gone: ENOENT) give -1 with their errno.
int OpenPrivateFile(const std::string& path, const FileIdentity& identity);
// The same as a buffered stream ("rb"), or nullptr with errno set.
std::FILE* OpenPrivateStream(const std::string& path, const FileIdentity& identity);

// The Temp folder to use: `tempFolder` when it is a folder of the user's own that no one else may
// write into, followed when it is a symbolic link; otherwise, where anyone else could read,
// replace or plant the run's files, `fallback` (the program folder). Paths end in '/'.
std::string PrivateTempFolder(const std::string& tempFolder, const std::string& fallback);

}  // namespace common
