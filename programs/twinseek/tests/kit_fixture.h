// A kit of Twinseek's own in a scratch folder: <root>/bin with the button pictures, and the
// working folders a test asks for (Lib holds the built vocabulary tables, Help the help file).
// The test starts with bin/ as its current folder, as the program does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "test_application.h"
#include "test_support.h"

namespace twinseek {

using platform::ReadFile;

class KitFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::TestApplication();
    previous_ = std::filesystem::current_path();
    base_ = std::filesystem::temp_directory_path() / ("twinseek_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(base_);
    root_ = (base_ / "kit").string() + "/";
    bin_ = root_ + "bin/";
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(base_);
  }

  void MakeKit(std::initializer_list<const char*> folders) {
    namespace fs = std::filesystem;
    const fs::path kit(KIT_DIR);
    fs::create_directories(bin_);
    for (const char* picture : {"traffic.bmp", "arrow4r.bmp"}) fs::copy_file(kit / "bin" / picture, bin_ + picture);
    for (const std::string folder : folders) {
      if (folder == "Lib")
        fs::create_directory_symlink(kit / "Lib", root_ + "Lib");
      else
        fs::create_directories(root_ + folder);
      if (folder == "Help") fs::copy_file(kit / "Help" / "raVirur.html", root_ + "Help/raVirur.html");
    }
  }

  std::filesystem::path base_, previous_;
  std::string root_, bin_;
};

}  // namespace twinseek
