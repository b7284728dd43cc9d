// Whole-line reading of text files, and opening help from the Help folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "help.h"
#include "recorder_seam.h"
#include "text_file.h"

namespace common {
namespace {

namespace fs = std::filesystem;

// Writes the bytes to an anonymous temporary file. It then collects every line ReadWholeLine
// yields until it returns false, so each test sees exactly how the bytes were split.
std::vector<std::string> LinesOf(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  std::vector<std::string> lines;
  std::string line;
  while (ReadWholeLine(file, line)) lines.push_back(line);
  std::fclose(file);
  return lines;
}

// A last line with no line end is still returned. Two CR LF pairs in a row give an empty line,
// empty input gives no lines, and an embedded NUL stays inside its line.
TEST(ReadWholeLine, AcceptsCrLfAndLfAndKeepsLongLinesWhole) {
  const std::string longLine(100000, 'x');
  EXPECT_EQ(LinesOf("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(LinesOf(longLine + "\r\n\r\nend\r\n"), (std::vector<std::string>{longLine, "", "end"}));
  EXPECT_EQ(LinesOf(""), std::vector<std::string>{});
  EXPECT_EQ(LinesOf(std::string("a\0b\r\n", 5)), std::vector<std::string>{std::string("a\0b", 3)});
}

// Records the current folder at each help call.
class FolderRecorder : public platform::RecorderSeam {
 public:
  // Calls the base recorder first so helpCalls grows. Then it notes the current folder with a
  // trailing slash, the form the help and program folders are compared in.
  void ShowHelp(const std::string& file, const std::string& topic) override {
    RecorderSeam::ShowHelp(file, topic);
    folders.push_back(fs::current_path().string() + "/");
  }
  std::vector<std::string> folders;
};

TEST(OpenHelp, OpensInTheHelpFolderAndReturnsToTheProgramFolder) {
  const fs::path previous = fs::current_path();
  const fs::path base = fs::temp_directory_path() / ("help_test_" + std::to_string(::getpid()));
  fs::create_directories(base / "Help");
  fs::create_directories(base / "bin");
  const std::string help = (base / "Help").string() + "/", bin = (base / "bin").string() + "/";
  FolderRecorder seam;
  // The help call must run with Help as the current folder, and the program folder must be current
  // again afterwards.
  OpenHelp(help, bin, "nw.html", "SCRIBBLE20");
  ASSERT_EQ(seam.helpCalls.size(), 1u);
  EXPECT_EQ(seam.helpCalls[0], std::make_pair(std::string("nw.html"), std::string("SCRIBBLE20")));
  EXPECT_EQ(seam.folders[0], help);
  EXPECT_EQ(fs::current_path().string() + "/", bin);

  // A Help folder that does not exist gives one message box naming it, and no help call.
  OpenHelp((base / "none").string() + "/", bin, "nw.html", "");
  EXPECT_EQ(seam.helpCalls.size(), 1u);  // a missing folder is an error, not a help call
  ASSERT_EQ(seam.boxes.size(), 1u);
  EXPECT_NE(seam.boxes[0].text.find("none"), std::string::npos);
  fs::current_path(previous);
  fs::remove_all(base);
}

}  // namespace
}  // namespace common
