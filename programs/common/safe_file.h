// Files that replace a user's file (a saved report, a scheme) are written whole or not at all:
// into a temporary file in the target's folder, flushed to disk, then renamed over the target.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace common {

// Writes the body through `write` into a temporary file beside `target` and renames it over the
// target. `write` returns false on a failure, with errno telling why or with its own
// description in `error`. A short write, a failed
// flush or a failed rename is a failure too: false with `error` describing it, the temporary
// file removed and a file already at `target` untouched. The new file gets the usual mode (0666
// less the umask).
bool ReplaceFileWhole(const std::string& target, const std::function<bool(std::FILE* out)>& write, std::string* error);

// The same for a body held in memory.
bool WriteFileWhole(const std::string& target, const std::string& bytes, std::string* error);

}  // namespace common
