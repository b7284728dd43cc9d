/*
 * Opens a help file from its Help folder by making that folder current, showing the help through
 * the platform seam, and then making the program folder current again.
 */
#include "help.h"

#include <filesystem>
#include <system_error>

#include "seam.h"

namespace common {

namespace {

bool MakeCurrent(const std::string& folder) {
  std::error_code error;
  std::filesystem::current_path(folder, error);
  if (!error) return true;
  platform::Seam::Current().MessageBox(platform::BoxKind::Error,
                                       "Cannot change the current folder to \"" + folder + "\".", platform::ButtonOk);
  return false;
}

}  // namespace

void OpenHelp(const std::string& helpFolder, const std::string& programFolder, const std::string& helpFile,
              const std::string& topic) {
  // When the Help folder cannot be made current, no help is shown and the current folder is left
  // as it was.
  if (!MakeCurrent(helpFolder)) return;
  platform::Seam::Current().ShowHelp(helpFile, topic);
  // A failure here shows its own error box; the help is already open.
  MakeCurrent(programFolder);
}

}  // namespace common
