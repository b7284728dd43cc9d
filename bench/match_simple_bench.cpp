// Match codes per second of the organization, cluster, text, city, state and phone generators,
// through the library's exports, with the kit's tables loaded.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdio>
#include <cstdlib>

#include "match.h"

namespace {

// Sixteen organization names that vary case, punctuation, ampersands, apostrophes, hyphens and
// legal suffixes such as Inc., L.L.C. and LTD; the match-code and cluster-code benchmarks both
// read this list, so their rates describe the same inputs.
const char* const kOrganizations[] = {
    "Acme Manufacturing Company, Inc.", "The Jackson Brothers Corporation", "Smith & Associates, L.L.C.",
    "INTERNATIONAL BUSINESS SYSTEMS LTD", "St. Mary's Hospital", "First National Bank of Omaha",
    "O'Neil-Smith Engineering Group", "Quincy Pharmaceuticals", "Great Lakes Distribution Co.",
    "Northwest Medical Center", "Schmidt & Sons Auto Repair", "Bell Telecommunications Services",
    "Royal Bank of Canada", "Kenwood Property Management LLC", "Dickson Electric Supply",
    "Pacific Gas and Electric Company",
};
// Eight free-text notes of ordinary sentences, the only inputs the text generator sees.
const char* const kTexts[] = {
    "Met at the trade show in Chicago", "Follow up on the proposal for the new warehouse",
    "Key account - renewal due in the spring", "Prefers email over phone calls",
    "Referred by the National Association of Realtors", "Annual maintenance contract for HVAC systems",
    "Sent catalog and price list", "Board member of the community foundation",
};
// City spellings with abbreviated prefixes (St., Ft., Ste.), multi-word names, a hyphen and a
// non-ASCII letter in Montréal.
const char* const kCities[] = {
    "Saint Paul", "St. Louis", "Fort Lauderdale", "Ft. Worth", "Mount Pleasant", "New York",
    "Los Angeles", "North Little Rock", "San Francisco", "Sault Ste. Marie", "Philadelphia",
    "Colorado Springs", "Montréal", "Quincy", "Schenectady", "Winston-Salem",
};
// State inputs that mix two-letter codes, dotted abbreviations, full names, lowercase forms and
// regions outside the United States.
const char* const kStates[] = {
    "CA", "New York", "Tex.", "Calif.", "N.Y.", "Ontario", "british columbia", "W. Va.",
    "Massachusetts", "FL", "Qc", "Pennsylvania", "District of Columbia", "NSW", "Bavaria", "ny",
};
// Phone inputs with parentheses, dots, spaces, extensions, country prefixes, trailing words,
// letters in the number, and entries that are not full numbers, such as N/A and 911.
const char* const kPhones[] = {
    "(800) 555-1234", "555-1234 ext 12", "1-800-555-0199", "800.555.1234", "+1 (416) 555-0134",
    "(212) 555 7890 x 204", "6175550123", "555 0101", "N/A", "1 (905) 555-8822",
    "(312) 555-6400 Fax", "+44 20 7946 0958", "(604)555-2299", "415-555-3000 ext. 1", "911", "1-888-555-TOYS",
};

// Tables come from the kit's Lib folder; Run calls this before timing.
void Load() { LoadTablesOnce<QZLoadMatchLibrary>(KIT_DIR "/Lib/"); }

// N is deduced from the array's type, so inputs can be added to a list without changing any count.
template <int (*F)(const char*, char*), size_t N>
void Run(benchmark::State& state, const char* const (&inputs)[N]) {
  Load();
  RunOverInputs<F, 16>(state, inputs);
}

// Each benchmark pairs one generator with the list of the field it codes.
void BM_OrgMatchCode(benchmark::State& s) { Run<QZGenOrgMatchCode>(s, kOrganizations); }
void BM_OrgClusterCode(benchmark::State& s) { Run<QZGenOrgClusterCode>(s, kOrganizations); }
void BM_TextMatchCode(benchmark::State& s) { Run<QZGenTextMatchCode>(s, kTexts); }
void BM_CityMatchCode(benchmark::State& s) { Run<QZGenCityMatchCode>(s, kCities); }
void BM_StateMatchCode(benchmark::State& s) { Run<QZGenStateMatchCode>(s, kStates); }
void BM_PhoneMatchCode(benchmark::State& s) { Run<QZGenPhoneMatchCode>(s, kPhones); }

BENCHMARK(BM_OrgMatchCode);
BENCHMARK(BM_OrgClusterCode);
BENCHMARK(BM_TextMatchCode);
BENCHMARK(BM_CityMatchCode);
BENCHMARK(BM_StateMatchCode);
BENCHMARK(BM_PhoneMatchCode);

}  // namespace

BENCHMARK_MAIN();
