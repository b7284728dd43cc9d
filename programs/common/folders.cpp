/*
 * Derives the programs' folders from the current folder by string arithmetic alone: ProgramFolder
 * appends '/', RootFolder cuts four characters and WorkingFolder picks a root subfolder only when
 * it is a directory.
 */
#include "folders.h"

#include <filesystem>
#include <system_error>

namespace common {

std::string ProgramFolder() {
  std::error_code error;
  std::string folder = std::filesystem::current_path(error).string();
  if (error || folder.empty()) return "./";  // the current folder was removed under us
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string RootFolder(const std::string& programFolder) {
  // "/opt/kit/bin/" gives "/opt/kit/".
  return programFolder.size() > 4 ? programFolder.substr(0, programFolder.size() - 4) : std::string();
}

std::string WorkingFolder(const std::string& root, const std::string& name, const std::string& programFolder) {
  const std::string candidate = root + name + '/';
  std::error_code error;
  // An error while testing counts as no such folder.
  return std::filesystem::is_directory(candidate, error) ? candidate : programFolder;
}

}  // namespace common
