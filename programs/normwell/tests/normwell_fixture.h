// A kit of Normwell's own in a scratch folder: <root>/bin with the cluster-key tables, and the
// working folders a test asks for (Help holds the help file). The test starts with bin/ as its
// current folder, as the program does, and a recorder seam so no box blocks it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

#include "main_form.h"
#include "recorder_seam.h"
#include "test_application.h"
#include "test_support.h"

namespace normwell {

using platform::ReadFile;

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class NormwellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::TestApplication();
    previous_ = std::filesystem::current_path();
    base_ = std::filesystem::temp_directory_path() / ("normwell_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(base_);
    root_ = (base_ / "kit").string() + "/";
    bin_ = root_ + "bin/";
  }
  void TearDown() override {
    form_.reset();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(base_);
  }

  // Makes the kit with the given working folders and makes bin/ current.
  void MakeKit(std::initializer_list<const char*> folders) {
    namespace fs = std::filesystem;
    const fs::path kit(KIT_DIR);
    fs::create_directories(bin_);
    for (const char* table : {"GrpKB1.DAT", "GrpKB2.DAT"}) fs::copy_file(kit / "bin" / table, bin_ + table);
    for (const std::string folder : folders) {
      fs::create_directories(root_ + folder);
      if (folder == "Help") fs::copy_file(kit / "Help" / "nw.html", root_ + "Help/nw.html");
    }
    fs::current_path(bin_);
  }

  // Creates the main window as the program block does, and activates it once.
  TMainForm& Start() {
    form_ = std::make_unique<TMainForm>();
    form_->FormActivate();
    return *form_;
  }

  platform::RecorderSeam seam_;
  std::unique_ptr<TMainForm> form_;
  std::filesystem::path base_, previous_;
  std::string root_, bin_;
};

}  // namespace normwell
