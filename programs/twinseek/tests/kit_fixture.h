// A kit of Twinseek's own in a scratch folder: <root>/bin with the button pictures, and the
// working folders a test asks for (Lib holds the built vocabulary tables, Help the help file).
// The test starts with bin/ as its current folder, as the program does.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "filter_editor.h"
#include "main_form.h"
#include "test_support.h"
#include "twinseek_windows.h"

namespace twinseek {

using platform::ReadFile;

// Forgets the program's windows once the main window that owns them has been deleted.
inline void ForgetProgramWindows() {
  MainForm = nullptr;
  GraphForm = nullptr;
  ReportForm = nullptr;
  PreviewForm = nullptr;
  ProgressForm = nullptr;
  LoadForm = nullptr;
  AppendCodesForm = nullptr;
  common::Form1 = nullptr;
}

class KitFixture : public platform::KitFolderFixture {
 protected:
  KitFixture() : KitFolderFixture("twinseek") {}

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
};

}  // namespace twinseek
