/*
 * Embeds three census list files in the program's read-only data with assembler directives and
 * returns each as a string_view from its begin label to its end label. The zero byte written after
 * each end label lies outside the view, so it never counts in the length.
 */
#include "census_names.h"

// Each list is included byte for byte into read-only data, with a symbol at either end.
#define BRIMLODE_EMBED(symbol, file)                                   \
  __asm__(".section .rodata\n"                                         \
          ".balign 16\n"                                               \
          ".local " #symbol "_begin\n" #symbol "_begin:\n"             \
          ".incbin \"" CENSUS_DIR "/" file "\"\n"                      \
          ".local " #symbol "_end\n" #symbol "_end:\n"                 \
          ".byte 0\n"                                                  \
          ".previous\n");                                              \
  extern "C" const char symbol##_begin[];                              \
  extern "C" const char symbol##_end[];

BRIMLODE_EMBED(brimlode_census_last, "dist.all.last")
BRIMLODE_EMBED(brimlode_census_female, "dist.female.first")
BRIMLODE_EMBED(brimlode_census_male, "dist.male.first")

namespace brimlode {

// The length is end minus begin; a 10-byte file yields a view of size 10.
std::string_view CensusLastNames() {
  return {brimlode_census_last_begin, static_cast<size_t>(brimlode_census_last_end - brimlode_census_last_begin)};
}
std::string_view CensusFemaleFirstNames() {
  return {brimlode_census_female_begin,
          static_cast<size_t>(brimlode_census_female_end - brimlode_census_female_begin)};
}
std::string_view CensusMaleFirstNames() {
  return {brimlode_census_male_begin, static_cast<size_t>(brimlode_census_male_end - brimlode_census_male_begin)};
}

}  // namespace brimlode
