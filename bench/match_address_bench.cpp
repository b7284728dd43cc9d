// Address match codes per second, through the library's exports, with the kit's tables loaded:
// whole address lines (phrases, parse, street, unit) and addresses given in parts.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdio>
#include <cstdlib>

#include "match.h"

namespace {

// Sixteen whole address lines. Some are one address spelled two ways, such as "123 North Main
// Street Apt 4" and "123 N. Main St., #4". Others are PO boxes, rural routes, military boxes and
// fractional house numbers.
const char* const kLines[] = {
    "123 North Main Street Apt 4", "123 N. Main St., #4", "4500 Martin Luther King Jr. Blvd.",
    "P.O. Box 1234", "RR 2 Box 15", "PSC 1234 Box 56", "12-B Elm St", "1600 Pennsylvania Ave NW",
    "350 Fifth Avenue, Suite 3300", "77 Massachusetts Ave. Bldg. 10", "500 Lake View Drive",
    "2 Saint James Place, Floor 3", "100 County Road 45", "1 Infinite Loop", "221 1/2 W 42nd St Rm 5",
    "10 Downing Street",
};
struct Parsed {
  const char *number, *street, *unit;
};
// Number, street and unit given apart. A missing unit appears both as an empty string and as
// nullptr, so both forms are timed.
const Parsed kParts[] = {
    {"123", "North Main Street", "Apt 4"}, {"4500", "Martin Luther King Jr. Blvd.", ""},
    {"12-B", "Elm St", nullptr},           {"350", "Fifth Avenue", "Suite 3300"},
    {"221 1/2", "W 42nd St", "Rm 5"},      {"1", "Infinite Loop", nullptr},
    {"77", "Massachusetts Ave.", "Bldg. 10"}, {"500", "Lake View Drive", ""},
};

void Load() { LoadTablesOnce<QZLoadMatchLibrary>(KIT_DIR "/Lib/"); }

void BM_AddressLine(benchmark::State& state) {
  Load();
  RunOverInputs<QZGenAddrMatchCode, 16>(state, kLines);
}
BENCHMARK(BM_AddressLine);

void BM_ParsedAddress(benchmark::State& state) {
  Load();
  // Same 16-byte code buffer that the other match benchmarks here pass.
  char out[16];
  size_t i = 0;
  for (auto _ : state) {
    // Cycles over the eight entries in order: iteration 8 takes kParts[0] again.
    const Parsed& p = kParts[i++ % std::size(kParts)];
    QZGenParsedAddrMatchCode(p.number, p.street, p.unit, out);
    benchmark::DoNotOptimize(out);
    // Besides DoNotOptimize, ClobberMemory makes the writes into `out` count as visible memory, so
    // successive calls cannot be merged or dropped.
    benchmark::ClobberMemory();
  }
  // One code per iteration, so items per second is codes per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParsedAddress);

}  // namespace

BENCHMARK_MAIN();
