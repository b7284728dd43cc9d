// The 1990 census name-frequency lists, embedded in the program at build time.
#pragma once

#include <string_view>

namespace brimlode {

// The text of each list: one name a line, then its frequency in percent, the cumulative percent
// and its rank, separated by blanks.
std::string_view CensusLastNames();
std::string_view CensusFemaleFirstNames();
std::string_view CensusMaleFirstNames();

}  // namespace brimlode
