// Name match codes per second on the kit's vocabulary, over names shaped like contact data:
// census names in the usual formats (titles, initials, suffixes, last-name-first with a comma,
// nicknames, particles).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "match.h"

namespace {

// Keeps the text before the first space of each line, up to `count` names. Lines with no space or
// starting with a space are skipped. A file that cannot be opened yields an empty list, because
// the stream's first getline fails.
std::vector<std::string> ReadNames(const char* file, size_t count) {
  std::vector<std::string> names;
  std::ifstream in(std::string(SOURCE_DIR) + "/vocabulary/census1990/" + file);
  for (std::string line; names.size() < count && std::getline(in, line);)
    if (const size_t end = line.find(' '); end != std::string::npos && end > 0) names.push_back(line.substr(0, end));
  return names;
}

// Builds 20000 names from the three lists, the same ones on every run because the generator is
// seeded with 1990.
std::vector<std::string> ContactNames() {
  const std::vector<std::string> first = ReadNames("dist.male.first", 600);
  const std::vector<std::string> women = ReadNames("dist.female.first", 600);
  const std::vector<std::string> last = ReadNames("dist.all.last", 5000);
  const char* nick[] = {"Bill", "Bob", "Peggy", "Jim", "Kathy", "Mike", "Liz", "Tony"};
  const char* title[] = {"Mr.", "Mrs.", "Ms.", "Dr.", "Rev."};
  const char* tail[] = {"Jr.", "Sr.", "III", "MD", "Ph.D.", "CPA"};
  std::mt19937 random(1990);
  // Draws an index below the list's size and copies that entry into a string. It works for both
  // the vectors and the plain arrays.
  auto pick = [&](const auto& list) -> std::string { return std::string(list[random() % std::size(list)]); };
  std::vector<std::string> names;
  for (int i = 0; i < 20000; ++i) {
    // Odd i takes a male first name, even i a female one.
    const std::string given = (i % 2) ? pick(first) : pick(women);
    // Every 17th name (i = 0, 17, 34, ...) gets "Van " before its surname.
    const std::string surname = (i % 17 == 0) ? "Van " + pick(last) : pick(last);
    const std::string initial(1, static_cast<char>('A' + random() % 26));
    // Eight formats cycle with i. For example, i = 6 gives "Smith, Mary K." and i = 7 gives "Dr.
    // Mary K. Smith, Jr.".
    switch (i % 8) {
      case 0: names.push_back(given + " " + surname); break;
      case 1: names.push_back(surname + ", " + given); break;
      case 2: names.push_back(pick(title) + " " + given + " " + surname); break;
      case 3: names.push_back(given + " " + initial + ". " + surname); break;
      case 4: names.push_back(given + " " + surname + " " + pick(tail)); break;
      case 5: names.push_back(pick(nick) + " " + surname); break;
      case 6: names.push_back(surname + ", " + given + " " + initial + "."); break;
      default: names.push_back(pick(title) + " " + given + " " + initial + ". " + surname + ", " + pick(tail)); break;
    }
  }
  return names;
}

void BM_NameMatchCode(benchmark::State& state) {
  if (QZLoadMatchLibrary(KIT_DIR "/Lib/") != 0) {
    state.SkipWithError("the kit's tables cannot be loaded");
    return;
  }
  // Names are built before the timed loop, so file reads and string building are not counted.
  const std::vector<std::string> names = ContactNames();
  char code[16];
  size_t i = 0;
  for (auto _ : state) {
    QZGenNameMatchCode(names[i].c_str(), code);
    benchmark::DoNotOptimize(code);
    // Wraps to the first name after the 20000th, so long runs repeat the same sequence.
    if (++i == names.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetLabel("name codes");
  // Unloads only after a successful load; the early return above never reaches this line.
  QZUnLoadMatchLibrary();
}
BENCHMARK(BM_NameMatchCode);

void BM_ParsedNameMatchCode(benchmark::State& state) {
  if (QZLoadMatchLibrary(KIT_DIR "/Lib/") != 0) {
    state.SkipWithError("the kit's tables cannot be loaded");
    return;
  }
  const std::vector<std::string> first = ReadNames("dist.male.first", 1000);
  const std::vector<std::string> last = ReadNames("dist.all.last", 1000);
  char code[16];
  size_t i = 0;
  for (auto _ : state) {
    // Given name and surname are indexed separately with no middle part (nullptr). When both lists
    // hold 1000 names, the pairs repeat every 1000 iterations.
    QZGenParsedNameMatchCode(first[i % first.size()].c_str(), nullptr, last[i % last.size()].c_str(), code);
    benchmark::DoNotOptimize(code);
    ++i;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  QZUnLoadMatchLibrary();
}
BENCHMARK(BM_ParsedNameMatchCode);

}  // namespace

BENCHMARK_MAIN();
