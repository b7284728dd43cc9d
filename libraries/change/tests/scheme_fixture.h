// A temporary scheme folder and a writer of scheme files for the tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "change.h"

namespace change_test {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class SchemeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("change_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    folder_ = dir_.string() + "/";
    QZUnLoadSchemeLibraries();
  }
  void TearDown() override {
    QZUnLoadSchemeLibraries();
    std::filesystem::remove_all(dir_);
  }

  // Writes raw bytes as the scheme file of `name`.
  void WriteRaw(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ / (name + QZ_SCHEME_EXTENSION), std::ios::binary);
    out << bytes;
  }

  // Writes a scheme file as the scheme editor does: the header, the count line, then Data and
  // Standard lines, every line ending in CR LF.
  void WriteScheme(const std::string& name, const Pairs& pairs, const std::string& count = "<pairs>") {
    std::string bytes = std::string(QZ_SCHEME_HEADER) + "\r\n";
    bytes += (count == "<pairs>" ? std::to_string(pairs.size()) : count) + "\r\n";
    for (const auto& [data, standard] : pairs) bytes += data + "\r\n" + standard + "\r\n";
    WriteRaw(name, bytes);
  }

  std::filesystem::path dir_;
  std::string folder_;
};

}  // namespace change_test
