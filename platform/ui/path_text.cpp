/*
 * Converts file-system path bytes into Qt text, and from there into Windows-1252 text for
 * messages.
 */
#include "path_text.h"

#include <QFile>

#include "tables/cp1252.h"

namespace platform {

QString PathToQString(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string PathText(const std::string& path) {
  std::string text;
  tables::Utf8ToCp1252(PathToQString(path).toStdString(), text);
  return text;
}

}  // namespace platform
