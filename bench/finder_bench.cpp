// The duplicate finder on one million bucket lines with realistic keys, timed beside
// `LC_ALL=C sort --parallel=1` sorting the same lines by key. Each side runs in a child process,
// so that its peak memory (ru_maxrss) is its own; the lines are written by a child process too,
// since a child's peak counts whatever it inherits. Goal: the finder at most twice as long as the
// sort, and below 200 MB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "duplicate_finder.h"
#include "seam.h"
#include "tables/scramble.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 1000000;

std::string benchDir;   // temporary folder of this run
std::string linesPath;  // the bucket lines, one a line
double sortSeconds = 0;

// Messages go to stderr: no window system in a benchmark.
class ConsoleSeam : public platform::Seam {
 public:
  platform::Button MessageBox(platform::BoxKind, const std::string& text, int, const std::string&) override {
    std::fprintf(stderr, "finder: %s\n", text.c_str());
    return platform::ButtonOk;
  }
  void Beep() override {}
  void SetBusyCursor(bool) override {}
  std::optional<std::string> OpenFileName(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> SaveFileName(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  bool PrinterSetup() override { return false; }
  void ShowHelp(const std::string&, const std::string&) override {}
};

std::vector<std::string> ReadNames(const std::string& file, size_t most) {
  std::vector<std::string> names;
  std::ifstream in(std::string(SOURCE_DIR) + "/vocabulary/census1990/" + file);
  std::string line;
  while (names.size() < most && std::getline(in, line)) {
    std::string name = line.substr(0, line.find(' '));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// A match-code-like part: the text cut or padded with blanks to 15 characters, then scrambled
// as the match library scrambles its codes (blanks read as '$').
std::string CodePart(const std::string& text, size_t width = 15) {
  std::string part = text.substr(0, width);
  part.resize(width, ' ');
  tables::ApplyPairs(tables::MatchCharPairs, part.data(), part.size());
  return part;
}

// One million bucket lines: contact and city by census names (common names are common), keys
// of Contact + City + Postal Code, and about one record in seven a duplicate of an earlier one.
void WriteBucketLines() {
  const auto last = ReadNames("dist.all.last", 20000);
  const auto first = ReadNames("dist.male.first", 1200);
  const auto cities = ReadNames("dist.female.first", 400);
  if (last.empty() || first.empty() || cities.empty()) {
    std::fprintf(stderr, "finder_bench: the census name lists are missing under %s\n", SOURCE_DIR);
    std::exit(1);
  }
  std::mt19937 random(1990);
  // Names drawn with a skew toward the front of the frequency lists.
  auto pick = [&random](const std::vector<std::string>& names) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    double x = u(random);
    return names[static_cast<size_t>(x * x * static_cast<double>(names.size() - 1))];
  };
  std::FILE* out = std::fopen(linesPath.c_str(), "wb");
  std::vector<std::string> keys;
  keys.reserve(kLines);
  for (int n = 0; n < kLines; ++n) {
    const std::string surname = pick(last), given = pick(first), city = pick(cities);
    char zip[6];
    std::snprintf(zip, sizeof zip, "%05u", static_cast<unsigned>(random() % 100000));
    std::string key;
    if (n > 0 && random() % 7 == 0) {
      key = keys[random() % keys.size()];
    } else {
      key = CodePart(surname + given) + CodePart(city) + zip;
    }
    keys.push_back(key);
    std::string line = "Company " + std::to_string(n % 5000) + "\t" + given + " " + surname + "\t" +
                       std::to_string(1 + n % 9000) + " Main Street\t" + city + "\tMA, " + zip + "\t555-" +
                       std::to_string(1000 + n % 9000) + "\t" + key + "\r\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  std::fclose(out);
}

// The finder as the match run drives it, over the lines on disk; the exit status is its result.
int RunFinder() {
  ConsoleSeam seam;
  platform::Seam::Install(&seam);
  const std::string work = benchDir + "/Temp/";
  twinseek::DuplicateFinder finder(work);
  if (finder.BeginRun('\t') != 0) return 1;
  std::FILE* in = std::fopen(linesPath.c_str(), "rb");
  char* buffer = nullptr;
  size_t capacity = 0;
  ssize_t length;
  while ((length = ::getline(&buffer, &capacity, in)) > 0) {
    std::string_view line(buffer, static_cast<size_t>(length));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    std::string_view key = line.substr(line.rfind('\t') + 1);
    if (finder.HashInputRecord(key, line) != 0) return 1;
  }
  std::free(buffer);
  std::fclose(in);
  if (finder.CloseOrSplitBuckets() != 0) return 1;
  std::FILE* report = std::fopen((work + "TwinseekRpt.mdr").c_str(), "wb");
  std::fputs("COMPANY\tCONTACT*\tADDRESS\tCITY*\tSTATE & ZIP*\tPHONE1\r\n", report);
  finder.BeginSearch(kLines);
  int result = finder.SearchBucketFiles(report);
  std::fclose(report);
  std::fprintf(stderr, "finder: %lld groups, %lld duplicates, %d bucket files\n",
               static_cast<long long>(finder.GroupCount()), static_cast<long long>(finder.DuplicateCount()),
               finder.BucketFileCount());
  return result;
}

// Runs `child` in a child process; its wall time in seconds and peak memory in MB.
template <typename Child>
bool TimeChild(Child child, double& seconds, double& peakMB) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_SortByKey(benchmark::State& state) {
  double best = 0, peak = 0;
  for (auto _ : state) {
    double seconds = 0, mb = 0;
    const std::string sorted = benchDir + "/sorted.txt";
    bool ok = TimeChild(
        [&] {
          ::setenv("LC_ALL", "C", 1);
          ::execlp("sort", "sort", "--parallel=1", "-t", "\t", "-k7,7", "-o", sorted.c_str(), linesPath.c_str(),
                   static_cast<char*>(nullptr));
          return 127;
        },
        seconds, mb);
    if (!ok) state.SkipWithError("sort failed");
    state.SetIterationTime(seconds);
    best = best == 0 || seconds < best ? seconds : best;
    peak = mb > peak ? mb : peak;
  }
  sortSeconds = best;
  state.counters["peak_MB"] = peak;
}

void BM_Finder(benchmark::State& state) {
  double best = 0, peak = 0;
  for (auto _ : state) {
    double seconds = 0, mb = 0;
    if (!TimeChild(RunFinder, seconds, mb)) state.SkipWithError("finder failed");
    state.SetIterationTime(seconds);
    best = best == 0 || seconds < best ? seconds : best;
    peak = mb > peak ? mb : peak;
  }
  state.counters["peak_MB"] = peak;
  if (sortSeconds > 0) state.counters["x_sort"] = best / sortSeconds;
}

BENCHMARK(BM_SortByKey)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Finder)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/finder-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  benchDir = pattern;
  fs::create_directory(benchDir + "/Temp");
  linesPath = benchDir + "/lines.txt";
  const pid_t writer = ::fork();
  if (writer == 0) {
    WriteBucketLines();
    ::_exit(0);
  }
  int status = 0;
  if (writer < 0 || ::waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fs::remove_all(benchDir);
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(benchDir);
  return 0;
}
