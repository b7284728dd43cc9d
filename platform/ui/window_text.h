// Texts at the window boundary: behind the windows every text is Windows-1252 bytes; the widgets
// take and give QString.
#pragma once

#include <QString>
#include <string>

#include "tables/cp1252.h"

namespace platform {

inline QString FromCp1252(const std::string& text) { return QString::fromStdString(tables::Cp1252ToUtf8(text)); }

// Characters that Windows-1252 cannot hold become '?'.
inline std::string ToCp1252(const QString& text) {
  std::string bytes;
  tables::Utf8ToCp1252(text.toStdString(), bytes);
  return bytes;
}

}  // namespace platform
