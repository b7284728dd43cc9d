// Values standardized per second by a scheme of 10,000 entries, in phrase mode and in element
// mode on ten-word values.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "change.h"
#include "scheme_store.h"

namespace {

constexpr int kEntries = 10000;

std::string Word(int i) { return "W" + std::to_string(i); }

// A scheme of 10,000 entries: one-word keys, two-word phrases and removals, written in the
// scheme-file format and loaded through the library's own loader.
class SchemeFixture {
 public:
  SchemeFixture() {
    dir_ = std::filesystem::temp_directory_path() / ("change_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream out(dir_ / ("EBENCH" QZ_SCHEME_EXTENSION), std::ios::binary);
    out << QZ_SCHEME_HEADER << "\r\n" << kEntries << "\r\n";
    for (int i = 0; i < kEntries; ++i) {
      if (i % 10 == 0)
        out << Word(i) << " " << Word(i + 1) << "\r\n" << "PHRASE " << i << "\r\n";
      else if (i % 10 == 1)
        out << Word(i) << "\r\n" << QZ_SCHEME_REMOVE << "\r\n";
      else
        out << Word(i) << "\r\n" << "STANDARD" << i << "\r\n";
    }
    out.close();
    const std::string folder = dir_.string() + "/";
    QZAllocateMemory(1);
    QZLoadSchemeLibrary(folder.c_str(), "EBENCH");
  }
  ~SchemeFixture() {
    QZUnLoadSchemeLibraries();
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path dir_;
};

// Values whose words are found in the scheme about half of the time.
std::vector<std::string> Values(int words, int count) {
  std::mt19937 random(42);
  std::vector<std::string> values;
  for (int v = 0; v < count; ++v) {
    std::string value;
    for (int w = 0; w < words; ++w) {
      if (w > 0) value += ' ';
      value += Word(static_cast<int>(random() % (2 * kEntries)));
    }
    values.push_back(value);
  }
  return values;
}

void Run(benchmark::State& state, const char* mode, int words) {
  static SchemeFixture fixture;
  const std::vector<std::string> values = Values(words, 4096);
  char out[QZ_SCHEME_RESULT_SIZE];
  int count = 0;
  size_t i = 0;
  for (auto _ : state) {
    QZStandardizeScheme(mode, "EBENCH", values[i++ & 4095].c_str(), out, &count);
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_PhraseMode(benchmark::State& state) { Run(state, "P", 1); }
void BM_PhraseModeTwoWords(benchmark::State& state) { Run(state, "P", 2); }
void BM_ElementModeTenWords(benchmark::State& state) { Run(state, "E", 10); }
void BM_ElementModeThirtyWords(benchmark::State& state) { Run(state, "E", 30); }

}  // namespace

BENCHMARK(BM_PhraseMode);
BENCHMARK(BM_PhraseModeTwoWords);
BENCHMARK(BM_ElementModeTenWords);
BENCHMARK(BM_ElementModeThirtyWords);

BENCHMARK_MAIN();
