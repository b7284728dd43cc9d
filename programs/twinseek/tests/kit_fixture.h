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
    MakeKitFolders(KIT_DIR, {"traffic.bmp", "arrow4r.bmp"}, folders, "raVirur.html");
  }
};

}  // namespace twinseek
