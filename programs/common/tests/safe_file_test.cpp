// Replacing a file whole or not at all.
#include <gtest/gtest.h>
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

}  // namespace
}  // namespace common
