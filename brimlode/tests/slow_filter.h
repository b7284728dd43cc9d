// A filter within every limit that costs much per record: LOWER(UPPER(...)) 200 deep. It
// selects no record, so a first-record move under it scans the whole table.
#pragma once

#include <string>

namespace brimlode::testing {

inline std::string SlowFilter() {
  std::string open, close;
  for (int i = 0; i < 200; ++i) {
    open += "LOWER(UPPER(";
    close += "))";
  }
  return open + "ADDRESS1" + close + "='no such address'";
}

}  // namespace brimlode::testing
