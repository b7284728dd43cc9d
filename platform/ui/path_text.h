// File names in what the windows show. A path is file-system bytes (as the file dialogs return
// it); the texts of messages are Windows-1252; window captions are the window system's text.
#pragma once

#include <QString>
#include <string>

namespace platform {

// The path as the window system's text, whole: the file system's own name.
QString PathToQString(const std::string& path);
// The path as Windows-1252 text for a message; a character 1252 cannot hold shows as '?'.
std::string PathText(const std::string& path);

}  // namespace platform
