// Cluster keys per second with the tables the build writes into the kit, on contact-like values.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "cluster_key.h"
#include "grouptag.h"

namespace {

std::vector<std::string> Values() {
  const char* first[] = {"Robert", "Bob", "Mary", "J R R", "Elizabeth", "Wm.", "Anne-Marie", "O'Neil"};
  const char* last[] = {"Smith", "Smythe", "Anderson", "Andersen", "Schmidt", "McDonald", "Zhang", "Knight"};
  const char* company[] = {"Acme Mfg. Co.", "The Phoenix Group, Inc.", "1st National Bank",
                           "Smith & Sons Ltd", "Quick-Stop Services", "Northwest Technology Corp"};
  std::mt19937 random(42);
  std::vector<std::string> values;
  for (int i = 0; i < 4096; ++i) {
    if (i % 3 == 0)
      values.push_back(company[random() % 6]);
    else
      values.push_back(std::string(first[random() % 8]) + " " + last[random() % 8]);
  }
  return values;
}

void BM_ClusterKey(benchmark::State& state) {
  // Loads the tables from the kit's bin folder. Any nonzero result skips the benchmark, so no keys
  // are ever timed without tables, and the unload at the end runs only after a successful load.
  if (QZLoadSzClusterLibrary(KIT_DIR "/bin/") != 0) {
    state.SkipWithError("the kit's tables did not load");
    return;
  }
  // The inputs are built before the timed loop, so building the strings is not counted.
  const std::vector<std::string> values = Values();
  char out[QZ_CLUSTER_KEY_SIZE];
  size_t i = 0;
  for (auto _ : state) {
    // `i++ & 4095` wraps the index over the 4096 values. It equals `i % 4096` only because 4096 is
    // a power of two, so the call after values[4095] reads values[0] again. The mask must change
    // if Values() ever returns another count.
    grouptag::GenSzClusterMatchCode(values[i++ & 4095].c_str(), out);
    // Keeps the compiler from dropping a call whose only result is the key written into `out`.
    benchmark::DoNotOptimize(out);
  }
  // One key per iteration, so items per second reads as keys per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  QZUnLoadSzClusterLibrary();
}

}  // namespace

BENCHMARK(BM_ClusterKey);

BENCHMARK_MAIN();
