/*
 * Loads a picture from a local 8-bit path and masks out every pixel whose colour matches the
 * bottom-left pixel, leaving a null pixmap on a failed load.
 */
#include "button_picture.h"

#include <QBitmap>
#include <QImage>
#include <QString>

namespace platform {

QPixmap LoadButtonPicture(const std::string& path) {
  QPixmap picture;
  if (!picture.load(QString::fromLocal8Bit(path.c_str()))) return picture;
  const QImage image = picture.toImage();
  // The colour is read at (0, height - 1); MaskInColor marks the pixels of that colour, which then
  // become transparent.
  picture.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, image.height() - 1), Qt::MaskInColor)));
  return picture;
}

}  // namespace platform
