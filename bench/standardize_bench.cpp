// Names and addresses standardized per second with the kit's tables.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdio>
#include <cstdlib>

#include "standardize.h"

namespace {

// Names with titles, suffixes, inverted comma order, surname particles, doubled spaces and mixed
// case.
const char* const kNames[] = {
    "Dr. John A. Smith Jr.", "MARY ANN O'BRIEN", "Smith, William", "Mrs. Patricia van der Berg",
    "robert  e  lee iii", "Ms. Jennifer Lopez-Garcia PhD", "JAMES DE LA CRUZ", "Linda Johnson",
};
// Addresses with directionals, unit designators, PO and rural-route boxes, and a leading
// street-name word.
const char* const kAddresses[] = {
    "123 North Main Street Apt 4", "PO Box 1234", "4500 Martin Luther King Blvd Suite 200",
    "77 W. 5th Avenue", "1 Mount Vernon Parkway", "9876 El Camino Real #12", "RR 2 Box 45",
    "300 South East Street",
};

// Loads the standards library from the kit's Lib folder; Run calls this before timing.
void Load() { LoadTablesOnce<QZLoadStandardsLibrary>(KIT_DIR "/Lib/"); }

template <int (*F)(const char*, char*), size_t N>
void Run(benchmark::State& state, const char* const (&inputs)[N]) {
  Load();
  RunOverInputs<F, 256>(state, inputs);
}

void BM_StandardizeName(benchmark::State& state) { Run<QZStandardizeName>(state, kNames); }
void BM_StandardizeAddress(benchmark::State& state) { Run<QZStandardizeAddress>(state, kAddresses); }

}  // namespace

BENCHMARK(BM_StandardizeName);
BENCHMARK(BM_StandardizeAddress);
BENCHMARK_MAIN();
