// Replacing a file whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "safe_file.h"
#include "test_support.h"

namespace common {
namespace {

namespace fs = std::filesystem;

TEST(WriteFileWhole, ReplacesTheOldFileOrLeavesItUntouched) {
  const fs::path dir = fs::temp_directory_path() / ("safe_file_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string target = (dir / "PCOMPANY.sch").string();
  std::ofstream(target) << "old";
  std::string error;
  ASSERT_TRUE(WriteFileWhole(target, "new\r\n", &error)) << error;
  EXPECT_EQ(platform::ReadFile(target), "new\r\n");

  // A write stopped short, as by a full disk, keeps the old file and leaves no temporary file.
  bool written = true;
  platform::WithFileSizeLimit(4096, [&] { written = WriteFileWhole(target, std::string(10000, 'x'), &error); });
  EXPECT_FALSE(written);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(platform::ReadFile(target), "new\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  EXPECT_FALSE(WriteFileWhole((dir / "no" / "such.sch").string(), "x", &error));
  fs::remove_all(dir);
}


mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// A save that keeps the file as the user set it up, against a save that replaces what stands at
// the name: links, permission bits and read-only files.
TEST(WriteFileWhole, KeepsLinksAndPermissionBitsOrReplacesTheNameItself) {
  const fs::path dir = fs::temp_directory_path() / ("safe_file_keep_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "schemes");
  fs::create_directories(dir / "kept");
  const fs::path name = dir / "schemes" / "PCITY.sch", file = dir / "kept" / "city.sch";
  auto reset = [&](mode_t mode) {
    fs::remove(name);
    fs::remove(file);
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), mode);
  };
  std::string error;

  // A relative link, through a second absolute one: the file at the end is replaced in its own
  // folder and keeps its bits; both links stay.
  reset(0640);
  fs::create_symlink(file, dir / "schemes" / "hop");
  fs::create_symlink("hop", name);
  ASSERT_TRUE(WriteFileWhole(name.string(), "new", &error, ExistingFile::KeepAsSetUp)) << error;
  EXPECT_TRUE(fs::is_symlink(name));
  EXPECT_TRUE(fs::is_symlink(dir / "schemes" / "hop"));
  EXPECT_EQ(platform::ReadFile(file.string()), "new");
  EXPECT_EQ(ModeOf(file), 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "kept"), fs::directory_iterator()), 1);
  fs::remove(dir / "schemes" / "hop");

  // A file without a write bit is refused and stays as it was, also for the superuser.
  reset(0444);
  fs::create_symlink(file, name);
  EXPECT_FALSE(WriteFileWhole(name.string(), "new", &error, ExistingFile::KeepAsSetUp));
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(platform::ReadFile(file.string()), "old");
  EXPECT_EQ(ModeOf(file), 0444u);
  std::string named;
  EXPECT_FALSE(FileToReplace(name.string(), &named, &error));

  // A link to nothing: the file it names is made.
  fs::remove(file);
  ASSERT_TRUE(WriteFileWhole(name.string(), "new", &error, ExistingFile::KeepAsSetUp)) << error;
  EXPECT_TRUE(fs::is_symlink(name));
  EXPECT_EQ(platform::ReadFile(file.string()), "new");

  // The plain save replaces the link itself and never writes through it.
  reset(0444);
  fs::create_symlink(file, name);
  ASSERT_TRUE(WriteFileWhole(name.string(), "mine", &error)) << error;
  EXPECT_FALSE(fs::is_symlink(name));
  EXPECT_EQ(platform::ReadFile(name.string()), "mine");
  EXPECT_EQ(platform::ReadFile(file.string()), "old");

  // A loop of links is refused.
  fs::remove(name);
  fs::create_symlink("PCITY.sch", name);
  EXPECT_FALSE(WriteFileWhole(name.string(), "new", &error, ExistingFile::KeepAsSetUp));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace common
