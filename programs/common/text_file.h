// Text files of the programs: lines end in CR LF when written, and are read whole, however long,
// accepting CR LF or LF.
#pragma once

#include <cstdio>
#include <string>

namespace common {

// Reads the next line of a file opened in binary mode, without its CR LF or LF; false at the end
// of the file or on a read error (nothing read).
bool ReadWholeLine(std::FILE* file, std::string& line);

}  // namespace common
