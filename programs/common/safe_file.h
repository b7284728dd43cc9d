// Files that replace a user's file (a saved report, a scheme) are written whole or not at all:
// into a temporary file in the target's folder, flushed to disk, then renamed over the target.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace common {

// What a save does with what stands at the target already.
enum class ExistingFile {
  // A new file with the usual mode takes the name; a symbolic link there is replaced itself,
  // never written through.
  Replace,
  // The file stays as the user set it up: a symbolic link is followed and the file it names is
  // replaced in that file's own folder, the file's permission bits are kept, and a file that the
  // user may not write (no write permission for this user, or no write bit at all) is refused.
  KeepAsSetUp,
};

// Writes the body through `write` into a temporary file beside `target` and renames it over the
// target. `write` returns false on a failure, with errno telling why or with its own
// description in `error`. A short write, a failed
// flush or a failed rename is a failure too: false with `error` describing it, the temporary
// file removed and a file already at `target` untouched. A new file gets the usual mode (0666
// less the umask); `existing` tells what happens to a file or link already at `target`.
bool ReplaceFileWhole(const std::string& target, const std::function<bool(std::FILE* out)>& write, std::string* error,
                      ExistingFile existing = ExistingFile::Replace);

// The same for a body held in memory.
bool WriteFileWhole(const std::string& target, const std::string& bytes, std::string* error,
                    ExistingFile existing = ExistingFile::Replace);

// The rule of ExistingFile::KeepAsSetUp on its own, for a caller that removes the file instead:
// the file that `target` names with its symbolic links followed goes into `file`; false, with
// `error` saying why, when the user may not write that file or the links cannot be followed.
// Nothing there (a dangling link included) may be written.
bool FileToReplace(const std::string& target, std::string* file, std::string* error);

}  // namespace common
