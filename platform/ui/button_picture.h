// Button pictures from files: the colour of a picture's bottom-left pixel is transparent, as the
// button pictures of the programs were drawn.
#pragma once

#include <QPixmap>
#include <string>

namespace platform {

// The picture of the file (a file-system path), or a null picture when it cannot be loaded.
QPixmap LoadButtonPicture(const std::string& path);

}  // namespace platform
