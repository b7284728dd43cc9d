// The analysis engine against a plain, step-by-step implementation of the analysis (linear
// buffer search, a sort of the whole tally before every spill file, binary search, the same
// quicksort), on random data and on the cases users meet.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis_engine.h"
#include "grouptag.h"

namespace normwell {
namespace {

namespace fs = std::filesystem;

// ---- The literal analysis, kept here only to check the engine against. ----
class LiteralAnalysis {
 public:
  // Its spill files are named "lit" + N + ".dtf" in the given folder. They sit beside the engine's
  // "tp" files without clashing, and SpillFilesLeft counts them too.
  explicit LiteralAnalysis(std::string temp) : temp_(std::move(temp)) {}

  int SortMode = 1;
  bool SmartClusterActive = false;
  // Entries are numbered from 1 as the engine numbers them. Next() is Tally.size(), one past the
  // last entry, and Find uses 0 to mean not found.
  std::vector<arrayentryType> Tally{1};  // entry 0 unused

  // Searches slots 1 to bufferNext_ - 1 one by one. A new value goes into slot bufferNext_ before
  // the fullness check, so the 2500th distinct value fills slot 2500 and triggers the spill. The
  // buffer then restarts at slot 1, and later values overwrite the old slots.
  void Tally1(const std::string& value) {
    for (int s = 1; s < bufferNext_; ++s)
      if (buffer_[s].value == value) {
        ++buffer_[s].count;
        return;
      }
    buffer_[bufferNext_] = {value, 1, {}};
    if (bufferNext_ < 2500) {
      ++bufferNext_;
      return;
    }
    // Each slot is written as its value, CRLF, its count, CRLF, in slot order. Values are written
    // unchanged, so the byte comparison with the engine's files holds only for values without line
    // breaks, which is how RandomValues makes them.
    std::ofstream out(temp_ + "lit" + std::to_string(spillNext_) + ".dtf", std::ios::binary);
    for (int s = 1; s <= 2500; ++s) out << buffer_[s].value << "\r\n" << buffer_[s].count << "\r\n";
    ++spillNext_;
    bufferNext_ = 1;
  }

  // The leftover buffer comes first, in slot order; then each spill file follows in number order.
  void Merge() {
    Tally.assign(1, {});
    for (int s = 1; s < bufferNext_; ++s) Tally.push_back({buffer_[s].value, buffer_[s].count, {}});
    for (int f = 1; f < spillNext_; ++f) {
      const std::string name = temp_ + "lit" + std::to_string(f) + ".dtf";
      std::ifstream in(name, std::ios::binary);
      std::vector<arrayentryType> file(2501);
      for (int s = 1; s <= 2500; ++s) {
        std::string v, c;
        // getline strips the LF and pop_back then drops the CR, so an empty value reads back as
        // "".
        std::getline(in, v);
        std::getline(in, c);
        v.pop_back();
        file[s] = {v, std::stoi(c), {}};
      }
      fs::remove(name);
      // The binary search needs the tally in byte order, so it is sorted by value before each file
      // and the mode is restored afterwards. Values appended from the previous file are sorted in
      // here.
      const int saved = SortMode;
      SortMode = 1;
      Sort(1, Next() - 1);
      SortMode = saved;
      // Only this sorted prefix is searched. Values appended from the current file need no search,
      // since one buffer never held a value in two slots. Values appended from the last file stay
      // unsorted, and the test expects the engine to leave the same order.
      sortedNext_ = Next();
      for (int s = 1; s <= 2500; ++s) {
        if (const int k = Find(file[s].value)) Tally[k].count += file[s].count;
        else Tally.push_back(file[s]);
      }
    }
  }

  // The quicksort is not stable, so ties in the final field come out in an order set by a pre-sort
  // on the other field. The engine must make the same two passes to give the same lines. With
  // clustering on in value order, a sort on the keys follows the count pre-sort, and SortMode is
  // left at 2.
  void Build() {
    const int n = Next() - 1;
    if (SortMode == 0) {
      SortMode = 1;
      Sort(1, n);
      SortMode = 0;
    } else {
      SortMode = 0;
      Sort(1, n);
      SortMode = 1;
    }
    if (SmartClusterActive && SortMode == 1) {
      for (int k = 1; k <= n; ++k) Tally[k].key = Key(Tally[k].value);
      SortMode = 2;
    }
    Sort(1, n);
  }

  // Line k shows entry k + 1: the value cut to 36 bytes or padded with blanks to 36, a blank, then
  // the count in decimal.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (size_t k = 1; k < Tally.size(); ++k) {
      std::string v = Tally[k].value.substr(0, 36);
      v.resize(36, ' ');
      lines.push_back(v + " " + std::to_string(Tally[k].count));
    }
    return lines;
  }

 private:
  int Next() const { return static_cast<int>(Tally.size()); }

  // Only the bytes a to z are upper-cased. The key function writes into a zeroed 16-byte buffer,
  // and the first 15 bytes are kept as the key.
  static std::string Key(const std::string& value) {
    std::string up = value;
    for (char& c : up)
      if (c >= 'a' && c <= 'z') c -= 32;
    char out[16] = {};
    QZGenSzClusterMatchCode(up.c_str(), out);
    return std::string(out, 15);
  }

  // Binary search over the sorted prefix 1 to sortedNext_ - 1; an empty prefix returns 0. The loop
  // keeps lo and hi bracketing the value until they are adjacent, or both 1 for a one-entry
  // prefix, and then checks both ends. Example: for "a", "b", "c" and the value "c", mid is 2 and
  // "c" is not below "b", so lo becomes 2. The range is now adjacent, and Tally[3] matches, giving
  // 3.
  int Find(const std::string& value) const {
    if (sortedNext_ - 1 == 0) return 0;
    int lo = 1, hi = sortedNext_ - 1;
    do {
      const int mid = (lo + hi) / 2;
      if (value < Tally[mid].value) hi = mid;
      else lo = mid;
    } while (!(hi - lo == 1 || (lo == 1 && hi == 1)));
    if (Tally[lo].value == value) return lo;
    if (Tally[hi].value == value) return hi;
    return 0;
  }

  // Count order is descending. std::string compares characters as unsigned char, matching the
  // engine's unsigned byte order, and mode 2 compares the 15-byte keys the same way.
  bool Before(const arrayentryType& a, const arrayentryType& b) const {
    if (SortMode == 0) return a.count > b.count;
    if (SortMode == 1) return a.value < b.value;
    return a.key < b.key;
  }

  // Median-of-three quicksort. lo, mid and hi are put in order first, which finishes any range of
  // up to three entries. The median then moves to lo + 1 as the pivot, and Tally[lo] and
  // Tally[hi], lying on the proper sides of it, stop the inner scans from running past the range.
  void Sort(int lo, int hi) {
    if (hi < lo) return;
    const int mid = (lo + hi) / 2;
    auto sw = [this](int a, int b) { std::swap(Tally[a], Tally[b]); };
    if (Before(Tally[mid], Tally[lo])) sw(lo, mid);
    if (Before(Tally[hi], Tally[lo])) sw(lo, hi);
    if (Before(Tally[hi], Tally[mid])) sw(mid, hi);
    if (hi - lo <= 2) return;
    sw(lo + 1, mid);
    const arrayentryType pivot = Tally[lo + 1];
    int i = lo + 1, j = hi;
    do {
      ++i;
      while (Before(Tally[i], pivot)) ++i;
      --j;
      while (Before(pivot, Tally[j])) --j;
      sw(i, j);
    } while (!(j <= i));
    // Undoes the swap made after the scans crossed, before the pivot moves to its place at j.
    sw(i, j);
    sw(lo + 1, j);
    Sort(lo, j - 1);
    Sort(j + 1, hi);
  }

  std::string temp_;
  // 2501 slots, so that slots 1 to 2500 hold the buffer and slot 0 is unused.
  std::vector<arrayentryType> buffer_ = std::vector<arrayentryType>(2501);
  int bufferNext_ = 1, spillNext_ = 1, sortedNext_ = 1;
};

// ---- Fixture: a scratch Temp folder and the cluster tables. ----
class AnalysisEngineTest : public ::testing::Test {
 protected:
  // The cluster-key library is loaded once for the whole suite from the bin folder under KIT_DIR.
  // A nonzero result fails the setup.
  static void SetUpTestSuite() { ASSERT_EQ(QZLoadSzClusterLibrary((std::string(KIT_DIR) + "/bin/").c_str()), 0); }
  static void TearDownTestSuite() { QZUnLoadSzClusterLibrary(); }

  void SetUp() override {
    // A folder named by the process id keeps parallel test processes apart. It is removed and
    // re-created so each test starts with no spill files.
    temp_ = (fs::temp_directory_path() / ("analysis_test_" + std::to_string(::getpid()))).string() + "/";
    fs::remove_all(temp_);
    fs::create_directories(temp_);
    engine_.SetTempFolder(temp_);
  }
  void TearDown() override {
    fs::remove_all(temp_);
  }

  // Runs the engine's whole analysis over the values in one sort mode.
  std::vector<std::string> Analyse(const std::vector<std::string>& values, int sortMode, bool smart) {
    // Resets the engine and its value count as a run starts. With no values nothing is merged;
    // otherwise one line is read for each tally entry.
    engine_.ResetAnalysis();
    engine_.TalliedCount = 0;
    for (const std::string& v : values) EXPECT_TRUE(engine_.TallyValue(v));
    std::vector<std::string> lines;
    if (engine_.TalliedCount == 0) return lines;
    EXPECT_TRUE(engine_.MergeSpillFiles()) << engine_.Error();
    // The mode and clustering are applied after the merge, to the order the merge left.
    engine_.SortMode = sortMode;
    engine_.SmartClusterActive = smart;
    engine_.BuildDisplayList();
    for (int k = 0; k < engine_.MergedNext() - 1; ++k) lines.push_back(engine_.DisplayLine(k));
    return lines;
  }

  static std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  int SpillFilesLeft() const {
    int n = 0;
    // Counts every .dtf file in the folder, the engine's and the literal analysis's alike.
    for (const auto& e : fs::directory_iterator(temp_)) n += e.path().extension() == ".dtf";
    return n;
  }

  std::string temp_;
  // The engine gets the same key function the literal analysis calls, so their keys agree.
  AnalysisEngine engine_{&QZGenSzClusterMatchCode};
};

// Realistic-looking values drawn with skewed frequencies from `distinct` different ones.
std::vector<std::string> RandomValues(int distinct, int count, unsigned seed) {
  std::mt19937 rng(seed);
  const char* words[] = {"Acme", "ACME", "First", "1st", "Bank", "bank", "The", "Inc", "Inc.", "Corp", "Co",
                         "Smith", "& Sons", "Ltd", "Group", "North", "Trust", "  ", "a", "Zeta", "alpha", "10", "9"};
  std::vector<std::string> pool;
  // The index i goes into each value after the words, so every pool entry is distinct however the
  // words repeat. The words mix letter cases, blanks, digits and punctuation.
  for (int i = 0; pool.size() < static_cast<size_t>(distinct); ++i) {
    std::string v = words[rng() % std::size(words)];
    v += ' ';
    v += words[rng() % std::size(words)];
    v += ' ' + std::to_string(i % 97) + "-" + std::to_string(i);
    if (i % 5 == 0) v += std::string(30, 'x');  // longer than the 36 shown
    pool.push_back(v);
  }
  std::vector<std::string> values;
  // With an empty pool there is nothing to draw from, so this return comes before the draws.
  if (distinct == 0) return values;
  for (const std::string& v : pool) values.push_back(v);  // every value at least once
  // A geometric distribution with p = 0.002 has a mean of about 499. The first few hundred pool
  // values therefore recur most, counts vary widely and many values share a count. Draws past the
  // pool clamp to its last value.
  std::geometric_distribution<int> skew(0.002);
  while (values.size() < static_cast<size_t>(count)) values.push_back(pool[std::min(skew(rng), distinct - 1)]);
  // Shuffling spreads the repeats across buffer loads, so one value can be counted in several
  // spill files and in the buffer.
  std::shuffle(values.begin(), values.end(), rng);
  return values;
}

TEST_F(AnalysisEngineTest, MatchesTheLiteralAnalysisInEveryDisplayMode) {
  // 0 takes the no-value path, and 2499, 2500 and 2501 sit on the buffer size. 7600 gives several
  // spill files. 20011 is past 20,000, where a sort by value splits into quarters on threads.
  for (int distinct : {0, 1, 2499, 2500, 2501, 7600, 20011}) {
    // Makes distinct * 3 + 5 values; for example, 2500 distinct values give 7505 values.
    const std::vector<std::string> values = RandomValues(distinct, distinct * 3 + 5 * (distinct > 0), 17u + distinct);
    for (auto [mode, smart] : {std::pair{0, false}, {1, false}, {1, true}}) {
      SCOPED_TRACE(std::to_string(distinct) + " distinct, mode " + std::to_string(mode) + (smart ? " smart" : ""));
      LiteralAnalysis literal(temp_);
      // The mode is set before the tally, as a run sets it (cluster keys are worked out while the
      // spill files are merged alongside).
      literal.SortMode = engine_.SortMode = mode;
      literal.SmartClusterActive = engine_.SmartClusterActive = smart;
      for (const std::string& v : values) literal.Tally1(v);
      engine_.ResetAnalysis();
      for (const std::string& v : values) ASSERT_TRUE(engine_.TallyValue(v));
      // The same spill files, byte for byte.
      for (int n = 1; n < engine_.SpillNext(); ++n)
        EXPECT_EQ(FileBytes(engine_.SpillFileName(n)), FileBytes(temp_ + "lit" + std::to_string(n) + ".dtf")) << n;
      literal.Merge();
      if (values.empty()) continue;
      ASSERT_TRUE(engine_.MergeSpillFiles()) << engine_.Error();
      // The same tally in the same order after the merge, which the count pre-sort depends on.
      ASSERT_EQ(engine_.MergedNext(), static_cast<int>(literal.Tally.size()));
      for (int k = 1; k < engine_.MergedNext(); ++k) {
        ASSERT_EQ(engine_.TallyEntry(k).value, literal.Tally[k].value) << k;
        ASSERT_EQ(engine_.TallyEntry(k).count, literal.Tally[k].count) << k;
      }
      literal.Build();
      engine_.BuildDisplayList();
      std::vector<std::string> lines;
      for (int k = 0; k < engine_.MergedNext() - 1; ++k) lines.push_back(engine_.DisplayLine(k));
      EXPECT_EQ(lines, literal.Lines());
      // Both merges deleted their files, so none are left in the folder.
      EXPECT_EQ(SpillFilesLeft(), 0);
    }
  }
}

// 2500 distinct values fill the buffer exactly: the last one spills it, leaving an empty buffer
// and spill file 1. With nothing in the buffer and no sort after the last file, the tally keeps
// the file's slot order. So v0 is first and v2499 last, which byte order would not give, since
// "v999" sorts after "v2499".
TEST_F(AnalysisEngineTest, ExactlyOneFullBufferSpillsAndMergesFromAnEmptyBuffer) {
  std::vector<std::string> values;
  for (int i = 0; i < 2500; ++i) values.push_back("v" + std::to_string(i));
  engine_.ResetAnalysis();
  for (const std::string& v : values) ASSERT_TRUE(engine_.TallyValue(v));
  EXPECT_EQ(engine_.BufferNext(), 1);
  EXPECT_EQ(engine_.SpillNext(), 2);
  ASSERT_TRUE(fs::exists(temp_ + "tp1.dtf"));
  // The file must be readable and writable by its owner and by no one else.
  EXPECT_EQ(fs::status(temp_ + "tp1.dtf").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(engine_.MergeSpillFiles());
  EXPECT_EQ(engine_.MergedNext(), 2501);
  EXPECT_EQ(engine_.TallyEntry(1).value, "v0");  // the file's values in slot order
  EXPECT_EQ(engine_.TallyEntry(2500).value, "v2499");
  EXPECT_EQ(SpillFilesLeft(), 0);
}

// Two distinct values plus the values 2 to 2499 make 2500, so spill file 1 is written. The
// expected head shows a value with a line break written with its breaks and its backslash as
// escapes and its count marked E. "plain\n", with a backslash but no line break, is written as it
// is with count 2.
TEST_F(AnalysisEngineTest, SpillFileBytesAndLineBreaksInValues) {
  engine_.ResetAnalysis();
  engine_.TallyValue("line\r\nbreak\\n");
  engine_.TallyValue("plain\\n");
  engine_.TallyValue("plain\\n");
  for (int i = 2; i < 2500; ++i) engine_.TallyValue(std::to_string(i));
  const std::string bytes = FileBytes(temp_ + "tp1.dtf");
  const std::string head = "line\\r\\nbreak\\\\n\r\nE1\r\nplain\\n\r\n2\r\n2\r\n1\r\n3\r\n1\r\n";
  const std::string tail = "2499\r\n1\r\n";
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  // The merge must turn the escaped value back into its bytes, so that the file's count and the
  // buffer's add up to 2.
  engine_.TallyValue("line\r\nbreak\\n");  // again, in the buffer this time
  ASSERT_TRUE(engine_.MergeSpillFiles());
  bool found = false;
  for (int k = 1; k < engine_.MergedNext(); ++k)
    if (engine_.TallyEntry(k).value == "line\r\nbreak\\n") {
      found = true;
      EXPECT_EQ(engine_.TallyEntry(k).count, 2);
    }
  EXPECT_TRUE(found);
}

// Twelve values, ten of them distinct. Byte order puts the empty value first, digits before
// capitals before lower case, and "10" before "9". A value comes before its longer extensions, and
// "ACME  INC" comes before "ACME INC" since a blank sorts below 'I'. The 40-character value shows
// as 36 but is tallied whole.
TEST_F(AnalysisEngineTest, ThePartsExamples) {
  const std::string forty(40, 'L');
  const std::vector<std::string> values = {"ACME", "Acme", "ACME INC", "ACME  INC", "", "", "alpha", "Zeta",
                                           "9", "10", forty, "ACME"};
  const std::vector<std::string> byValue = Analyse(values, AnalysisEngine::kByValue, false);
  ASSERT_EQ(byValue.size(), 10u);
  EXPECT_EQ(byValue[0], std::string(36, ' ') + " 2");  // the empty value
  EXPECT_EQ(byValue[1], "10" + std::string(34, ' ') + " 1");
  EXPECT_EQ(byValue[2], "9" + std::string(35, ' ') + " 1");
  EXPECT_EQ(byValue[3].substr(0, 4) + byValue[3].substr(36), "ACME 2");
  EXPECT_EQ(byValue[4].substr(0, 9), "ACME  INC");
  EXPECT_EQ(byValue[5].substr(0, 8), "ACME INC");
  EXPECT_EQ(byValue[6].substr(0, 4), "Acme");
  EXPECT_EQ(byValue[7], std::string(36, 'L') + " 1");
  EXPECT_EQ(byValue[8].substr(0, 4), "Zeta");
  EXPECT_EQ(byValue[9].substr(0, 5), "alpha");
  bool keepsForty = false;
  for (int k = 1; k < engine_.MergedNext(); ++k) keepsForty |= engine_.TallyEntry(k).value == forty;
  EXPECT_TRUE(keepsForty);

  // In count order the two values counted twice lead. Which of them comes first rests on the
  // pre-sort, so only the counts are checked.
  const std::vector<std::string> byCount = Analyse(values, AnalysisEngine::kByCount, false);
  EXPECT_EQ(byCount[0].substr(36), " 2");
  EXPECT_EQ(byCount[1].substr(36), " 2");
  EXPECT_EQ(byCount[2].substr(36), " 1");
}

TEST_F(AnalysisEngineTest, SmartClusteringGroupsValuesByKey) {
  const std::vector<std::string> values = {"First Bank", "Zulu Farms", "The First Bank", "1st Bank", "alpha co",
                                           "First Bank Inc", "ZULU FARMS"};
  // A tally large enough that its keys are shared out among threads must get every key too.
  const std::vector<std::string> many = [&values] {
    std::vector<std::string> all = values;
    // 7919 * i mod 100003 differs for each i below 100003, so these add 23,456 distinct values.
    for (int i = 0; i < 23456; ++i) all.push_back((i % 3 ? "Farm " : "Bank ") + std::to_string(i * 7919 % 100003));
    return all;
  }();
  for (const std::vector<std::string>* run : {&values, &many}) {
    Analyse(*run, AnalysisEngine::kByValue, true);
    // A value-order build with clustering on leaves SortMode at kByKey.
    EXPECT_EQ(engine_.SortMode, AnalysisEngine::kByKey);
    std::vector<std::string> keys;
    for (int k = 1; k < engine_.MergedNext(); ++k) {
      const arrayentryType entry = engine_.TallyEntry(k);
      ASSERT_EQ(entry.key, engine_.ClusterKeyOf(entry.value)) << run->size() << " values, entry " << k;
      keys.push_back(entry.key);
    }
    // The keys must ascend; the values within one key need not.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  }
  // The variants of one name share a key, so they stand together.
  EXPECT_EQ(engine_.ClusterKeyOf("Zulu Farms"), engine_.ClusterKeyOf("ZULU FARMS"));
}

TEST_F(AnalysisEngineTest, PadToWidth) {
  // Longer text is cut to the width and shorter text padded with blanks.
  EXPECT_EQ(AnalysisEngine::PadToWidth("abc", 5), "abc  ");
  EXPECT_EQ(AnalysisEngine::PadToWidth("abcdef", 3), "abc");
  EXPECT_EQ(AnalysisEngine::PadToWidth("abc", 0), "");
}

TEST_F(AnalysisEngineTest, AnUnwritableTempFolderFailsWithTheDiskMessage) {
  // A plain file where the folder should be makes the first spill file fail at the 2500th value.
  // The loop stops at the first false.
  std::ofstream(temp_ + "file") << "a file where the folder should be";
  engine_.SetTempFolder(temp_ + "file/");
  engine_.ResetAnalysis();
  bool ok = true;
  for (int i = 0; i < 2500 && ok; ++i) ok = engine_.TallyValue(std::to_string(i));
  EXPECT_FALSE(ok);
  EXPECT_EQ(engine_.Error(), "Error writing required temporary files. Possible cause: disk full.");
}

TEST_F(AnalysisEngineTest, ASpillFileThatCannotBeReadBackEndsWithAnEmptyTallyAndNoFilesLeft) {
  engine_.ResetAnalysis();
  // 7600 distinct values make three spill files and leave 100 in the buffer.
  for (int i = 0; i < 7600; ++i) ASSERT_TRUE(engine_.TallyValue(std::to_string(i)));
  ASSERT_EQ(SpillFilesLeft(), 3);
  // ofstream truncates the run's own file in place, so the descriptor the engine keeps open reads
  // the cut file. The merge must then fail, empty the tally and delete every file.
  std::ofstream(temp_ + "tp2.dtf", std::ios::binary) << "cut\r\n";  // the run's own file, truncated
  EXPECT_FALSE(engine_.MergeSpillFiles());
  EXPECT_EQ(engine_.MergedNext(), 1);
  EXPECT_NE(engine_.Error().find("temporary files"), std::string::npos);
  EXPECT_EQ(SpillFilesLeft(), 0);
}

TEST_F(AnalysisEngineTest, ASpillFileChangedAfterItWasWrittenIsMergedAsItNowReads) {
  engine_.ResetAnalysis();
  for (int i = 0; i < 7600; ++i) ASSERT_TRUE(engine_.TallyValue(std::to_string(i)));
  // The run's own second file, its first count raised in place: the merge reads what the file
  // holds, not what was written into it.
  std::string bytes = FileBytes(temp_ + "tp2.dtf");
  // File 2 holds the values 2500 to 4999 in slot order, so its first entry is "2500" counted once,
  // and byte 6 is that count's digit.
  ASSERT_EQ(bytes.substr(0, 9), "2500\r\n1\r\n");
  bytes[6] = '7';
  // The file is rewritten in place at the same length, so the bytes it holds no longer match those
  // the run wrote.
  std::ofstream(temp_ + "tp2.dtf", std::ios::binary) << bytes;
  ASSERT_TRUE(engine_.MergeSpillFiles()) << engine_.Error();
  ASSERT_EQ(engine_.MergedNext(), 7601);
  int total = 0;
  for (int k = 1; k < engine_.MergedNext(); ++k) {
    const arrayentryType entry = engine_.TallyEntry(k);
    EXPECT_EQ(entry.count, entry.value == "2500" ? 7 : 1) << entry.value;
    total += entry.count;
  }
  // 7600 values once each, plus 6 added to one count.
  EXPECT_EQ(total, 7606);
  EXPECT_EQ(SpillFilesLeft(), 0);
}

// ---- Whatever someone else puts at a spill file's name. ----

// Runs `analysis` in a child process, so that a run that blocks can be stopped; the child's exit
// code, or -1 when it had not ended after 20 seconds.
int RunWithTimeOut(const std::function<int()>& analysis) {
  const pid_t child = ::fork();
  // The child leaves by _exit with the result as its exit code, skipping the test framework's exit
  // handling there.
  if (child == 0) ::_exit(analysis());
  // Polls every 10 ms, 2000 times, for 20 seconds. A child ended by a signal reports 128, and a
  // child still running is killed and reaped.
  for (int waited = 0; waited < 2000; ++waited) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

// The values 0 to 7599 once each make three spill files and leave 100 values in the buffer.
void TallyThreeSpillFiles(AnalysisEngine& engine) {
  engine.ResetAnalysis();
  for (int i = 0; i < 7600; ++i)
    if (!engine.TallyValue(std::to_string(i))) ::_exit(1);
}

// Merges; 0 when the tally holds exactly the values 0 to 7599, each counted once.
int MergeAndCheck(AnalysisEngine& engine) {
  // Returns 2 when the merge fails, and 3 for a non-numeric, out-of-range, repeated or miscounted
  // value. It returns 4 for a wrong number of entries.
  if (!engine.MergeSpillFiles()) return 2;
  std::vector<bool> seen(7600);
  for (int k = 1; k < engine.MergedNext(); ++k) {
    const arrayentryType entry = engine.TallyEntry(k);
    const int v = entry.value.find_first_not_of("0123456789") == std::string::npos ? std::stoi(entry.value) : -1;
    if (v < 0 || v >= 7600 || seen[static_cast<size_t>(v)] || entry.count != 1) return 3;
    seen[static_cast<size_t>(v)] = true;
  }
  return engine.MergedNext() == 7601 ? 0 : 4;
}

TEST_F(AnalysisEngineTest, WhatIsPlantedAtTheSpillNamesIsNeitherWrittenNorReadNorWaitedFor) {
  const std::string kept = "another user's file\n";
  enum Plant { kHardLink, kSymbolicLink, kDanglingLink, kFifo };
  // Each kind is planted at the names of spill files 1 to 3 before the run. These are a hard or
  // symbolic link to the victim, a symbolic link to a missing path, or a FIFO, whose open can
  // block. The run must make its own files instead: the victim keeps its bytes, nothing appears in
  // elsewhere, and the child ends in time leaving no .dtf.
  for (Plant plant : {kHardLink, kSymbolicLink, kDanglingLink, kFifo}) {
    SCOPED_TRACE(plant);
    const std::string victim = temp_ + "victim.txt";
    const std::string elsewhere = temp_ + "elsewhere/";
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    std::ofstream(victim, std::ios::binary) << kept;
    for (int n = 1; n <= 3; ++n) {
      const std::string name = engine_.SpillFileName(n);
      fs::remove(name);
      const int planted = plant == kHardLink       ? ::link(victim.c_str(), name.c_str())
                          : plant == kSymbolicLink ? ::symlink(victim.c_str(), name.c_str())
                          : plant == kDanglingLink ? ::symlink((elsewhere + std::to_string(n)).c_str(), name.c_str())
                                                   : ::mkfifo(name.c_str(), 0600);
      ASSERT_EQ(planted, 0);
    }
    // Runs in a forked child, so a run stuck on the FIFO is killed rather than hanging the suite.
    // The parent's engine is untouched.
    EXPECT_EQ(RunWithTimeOut([&] {
                TallyThreeSpillFiles(engine_);
                return MergeAndCheck(engine_);
              }),
              0);
    EXPECT_TRUE(FileBytes(victim) == kept) << "the planted link's file was written";
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(SpillFilesLeft(), 0);
    fs::remove(victim);
  }
}

TEST_F(AnalysisEngineTest, TheMergeReadsTheFilesTheRunWroteWhateverNowStandsAtTheirNames) {
  // A file in the spill file format whose values the run never saw.
  std::string foreign;
  // 2500 entries make a whole spill file's worth.
  for (int k = 0; k < 2500; ++k) foreign += "secret " + std::to_string(k) + "\r\n1\r\n";
  const std::string secret = temp_ + "secret.dtf";
  std::ofstream(secret, std::ios::binary) << foreign;
  const int result = RunWithTimeOut([&] {
    TallyThreeSpillFiles(engine_);
    // Between the writes and the merge: a link in place of file 1, another file renamed over
    // file 2, file 3 removed.
    fs::remove(engine_.SpillFileName(1));
    fs::create_symlink(secret, engine_.SpillFileName(1));
    std::ofstream(temp_ + "swap", std::ios::binary) << foreign;
    fs::rename(temp_ + "swap", engine_.SpillFileName(2));
    fs::remove(engine_.SpillFileName(3));
    return MergeAndCheck(engine_);
  });
  // A result of 0 means the merge counted exactly the run's 7600 values, reading each file through
  // the descriptor it kept. This holds although name 1 now leads to the foreign file, name 2 to a
  // renamed one and name 3 to nothing.
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(FileBytes(secret) == foreign);
  // What others put at the names is theirs: neither read nor deleted.
  EXPECT_TRUE(fs::is_symlink(engine_.SpillFileName(1)));
  EXPECT_TRUE(FileBytes(engine_.SpillFileName(2)) == foreign);
}

TEST_F(AnalysisEngineTest, ResetAndTheEnginesEndDeleteTheSpillFilesOfAStoppedRun) {
  {
    AnalysisEngine stopped(&QZGenSzClusterMatchCode);
    stopped.SetTempFolder(temp_);
    stopped.ResetAnalysis();
    // 2600 values make one spill file and leave 100 in the buffer, and no merge follows.
    for (int i = 0; i < 2600; ++i) stopped.TallyValue(std::to_string(i));
    EXPECT_EQ(SpillFilesLeft(), 1);
  }
  // The engine's destructor deleted the file of its unmerged run.
  EXPECT_EQ(SpillFilesLeft(), 0);
  engine_.ResetAnalysis();
  for (int i = 0; i < 2600; ++i) engine_.TallyValue(std::to_string(i));
  engine_.ResetAnalysis();
  EXPECT_EQ(SpillFilesLeft(), 0);
}

TEST_F(AnalysisEngineTest, MoreThanAMillionDistinctValuesEndWithAClearMessage) {
  engine_.ResetAnalysis();
  // The values 0 to 1,000,000 are 1,000,001 distinct values, one past the capacity. They fill 400
  // spill files with one left in the buffer.
  for (int i = 0; i <= AnalysisEngine::kTallyCapacity; ++i) ASSERT_TRUE(engine_.TallyValue(std::to_string(i)));
  EXPECT_FALSE(engine_.MergeSpillFiles());
  EXPECT_EQ(engine_.Error(), "More than 1,000,000 different values were found. The analysis was stopped.");
  EXPECT_TRUE(engine_.TallyWasFull());
  EXPECT_EQ(engine_.MergedNext(), 1);
  EXPECT_EQ(SpillFilesLeft(), 0);
}

TEST_F(AnalysisEngineTest, MarksStayWithLinePositionsAndResetClearsTheSelection) {
  Analyse({"b", "a", "a"}, AnalysisEngine::kByValue, false);
  engine_.SetSelected(0, true);
  engine_.SetUnaccounted(1, true);
  engine_.SortMode = AnalysisEngine::kByCount;
  engine_.BuildDisplayList();
  EXPECT_TRUE(engine_.Selected(0));
  EXPECT_FALSE(engine_.Selected(1));
  EXPECT_TRUE(engine_.Unaccounted(1));
  // A line past the tally reads as unmarked.
  EXPECT_FALSE(engine_.Selected(999999));
  engine_.ResetAnalysis();
  EXPECT_FALSE(engine_.Selected(0));
  EXPECT_TRUE(engine_.Unaccounted(1));  // the run clears those itself
}

}  // namespace
}  // namespace normwell
