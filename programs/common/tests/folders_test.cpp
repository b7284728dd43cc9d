// The folder rule: program folder, root, and working folders with their fall-back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "folders.h"

namespace common {
namespace {

namespace fs = std::filesystem;

// A scratch folder that is the current folder for the test's lifetime.
class FolderTest : public ::testing::Test {
 protected:
  // Records the current folder so TearDown can put it back. The scratch folder's name carries the
  // process id so parallel runs do not collide, and whatever is already at that name is removed
  // before the folder is created.
  void SetUp() override {
    previous_ = fs::current_path();
    base_ = fs::temp_directory_path() / ("folders_test_" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
  }
  void TearDown() override {
    // The folder is restored before the tree is removed, since a test may have made a folder
    // inside the scratch tree current.
    fs::current_path(previous_);
    fs::remove_all(base_);
  }
  // Creates base_/relative with its parents and returns the path with a trailing slash, the form
  // the folder functions take and return.
  std::string Make(const std::string& relative) {
    fs::create_directories(base_ / relative);
    return (base_ / relative).string() + "/";
  }
  fs::path base_, previous_;
};

// Worked cases: "/opt/Tools/bin/" loses "bin/" and gives "/opt/Tools/", "/ab/x" gives "/", and any
// input of four characters or fewer gives an empty string.
TEST(RootFolderTest, DropsTheLastFourCharacters) {
  EXPECT_EQ(RootFolder("/opt/Tools/bin/"), "/opt/Tools/");
  EXPECT_EQ(RootFolder("/opt/Apps/Match/"), "/opt/Apps/Ma");
  EXPECT_EQ(RootFolder("/ab/x"), "/");
  EXPECT_EQ(RootFolder("/ab/"), "");
  EXPECT_EQ(RootFolder("/"), "");
  EXPECT_EQ(RootFolder(""), "");
}

TEST_F(FolderTest, ProgramFolderIsTheCurrentFolderWithASlash) {
  const std::string bin = Make("Tools/bin");
  fs::current_path(bin);
  EXPECT_EQ(ProgramFolder(), fs::current_path().string() + "/");
  EXPECT_EQ(ProgramFolder().back(), '/');
}

TEST_F(FolderTest, WorkingFoldersUseTheRootsFoldersThatExistAndFallBackOtherwise) {
  const std::string bin = Make("Tools/bin");
  const std::string lib = Make("Tools/Lib");
  // The root of .../Tools/bin/ is .../Tools/, so the working folders are looked for as siblings of
  // bin.
  const std::string root = RootFolder(bin);
  EXPECT_EQ(WorkingFolder(root, "Lib", bin), lib);
  // Help and Temp do not exist yet, so both fall back to the program folder.
  EXPECT_EQ(WorkingFolder(root, "Help", bin), bin);
  EXPECT_EQ(WorkingFolder(root, "Temp", bin), bin);

  const std::string help = Make("Tools/Help");
  const std::string temp = Make("Tools/Temp");
  EXPECT_EQ(WorkingFolder(root, "Help", bin), help);
  EXPECT_EQ(WorkingFolder(root, "Temp", bin), temp);

  // A file of that name is no folder.
  const std::string other = Make("Other/bin");
  // A regular file named Lib beside Other/bin must not be taken as the Lib folder.
  std::FILE* f = std::fopen((base_ / "Other/Lib").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(WorkingFolder(RootFolder(other), "Lib", other), other);
}

TEST_F(FolderTest, AProgramFolderWithoutAThreeLetterLastPartFallsBackEverywhere) {
  const std::string match = Make("Apps/Match");
  Make("Apps/Lib");
  // Dropping four characters from .../Apps/Match/ cuts into the folder name, so the existing
  // Apps/Lib is never found.
  const std::string root = RootFolder(match);  // ".../Apps/Ma"
  for (const char* name : {"Lib", "Help", "Temp"}) EXPECT_EQ(WorkingFolder(root, name, match), match) << name;
}

TEST_F(FolderTest, AnEmptyRootTestsTheNamesAgainstTheCurrentFolder) {
  fs::current_path(base_);
  Make("Lib");
  // With an empty root the bare name is tested against the current folder base_, so the result is
  // the relative "Lib/". Help is absent there and falls back.
  EXPECT_EQ(WorkingFolder(RootFolder("/ab/"), "Lib", "/ab/"), "Lib/");
  EXPECT_EQ(WorkingFolder(RootFolder("/ab/"), "Help", "/ab/"), "/ab/");
}

}  // namespace
}  // namespace common
