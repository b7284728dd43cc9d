// Shared by the library benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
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

// Runs a text export over the inputs in turn, into an output buffer of OutSize bytes.
template <int (*F)(const char*, char*), size_t OutSize, size_t N>
void RunOverInputs(benchmark::State& state, const char* const (&inputs)[N]) {
  char out[OutSize];
  size_t i = 0;
  for (auto _ : state) {
    F(inputs[i++ % N], out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
