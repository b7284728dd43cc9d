// Shared by the library benchmarks.
#pragma once

#include <cstdio>
#include <cstdlib>

// Loads a library's tables once per benchmark program (a failed load ends the program).
template <int (*Load)(const char*)>
void LoadTablesOnce(const char* folder) {
  static const bool loaded = [folder] {
    const int rc = Load(folder);
    if (rc != 0) std::fprintf(stderr, "tables in %s did not load: %d\n", folder, rc), std::exit(1);
    return true;
  }();
  (void)loaded;
}
