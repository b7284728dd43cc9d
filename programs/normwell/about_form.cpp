/*
 * Builds the about box. AboutPicture paints a fixed drawing into a pixmap the size of the dialog's
 * client area. The constructor shows that pixmap in one centred label inside a layout with no
 * margins, then fixes the dialog at the same size.
 */
#include "about_form.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace normwell {

namespace {

// The product's picture: a column of untidy variants of one company name funnelled into its one
// standard form, with the product name below.
QPixmap AboutPicture() {
  // At 400 by 287 the pixmap exactly fills the fixed client area.
  QPixmap picture(TAboutForm::kClientWidth, TAboutForm::kClientHeight);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  QFont mono("Liberation Mono");
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(12);
  p.setFont(mono);
  const char* variants[] = {"acme inc", "ACME, Inc.", "Acme  Incorporated", "A.C.M.E. INC"};
  for (int i = 0; i < 4; ++i) {
    // The cards are 38 px apart, with tops at 28, 66, 104 and 142. The last card ends at 168,
    // inside the funnel's 30 to 178 span.
    const QRectF card(16, 28 + 38 * i, 164, 26);
    p.setPen(QPen(QColor(150, 150, 165), 1));
    p.setBrush(QColor(248, 244, 236));
    p.drawRoundedRect(card, 5, 5);
    p.setPen(QColor(150, 40, 40));
    p.drawText(card.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, variants[i]);
  }
  // The funnel starts at x 186, just right of the cards' edge at 180. It narrows to y 96 to 114 at
  // x 268, next to the standard box at 276.
  QPainterPath funnel;
  funnel.moveTo(186, 30);
  funnel.cubicTo(240, 30, 236, 96, 268, 96);
  funnel.lineTo(268, 114);
  funnel.cubicTo(236, 114, 240, 178, 186, 178);
  funnel.closeSubpath();
  QLinearGradient shade(186, 0, 268, 0);
  shade.setColorAt(0, QColor(210, 225, 245));
  shade.setColorAt(1, QColor(70, 120, 190));
  p.setPen(Qt::NoPen);
  p.setBrush(shade);
  p.drawPath(funnel);
  const QRectF standard(276, 88, 104, 34);
  p.setPen(QPen(QColor(40, 110, 60), 2));
  p.setBrush(QColor(232, 246, 234));
  p.drawRoundedRect(standard, 6, 6);
  // The bold copy keeps the monospace family and the 12 px size.
  QFont bold = mono;
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(QColor(30, 90, 45));
  p.drawText(standard, Qt::AlignCenter, "ACME INC");

  QFont title;
  title.setPixelSize(26);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(40, 60, 100));
  // The title band (200 to 234) and the subtitle (236 to 258) sit below the funnel's bottom at
  // 178.
  p.drawText(QRectF(0, 200, TAboutForm::kClientWidth, 34), Qt::AlignCenter, "Kestrix");
  QFont line;
  line.setPixelSize(14);
  p.setFont(line);
  p.setPen(QColor(80, 80, 90));
  p.drawText(QRectF(0, 236, TAboutForm::kClientWidth, 22), Qt::AlignCenter, "Standardization for Brimlode");
  return picture;
}

}  // namespace

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      Image1(new QLabel) {
  setObjectName("AboutForm");
  setWindowTitle("About Kestrix - Standardization");
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  // Without auto-fill, the white window colour would not be painted.
  setAutoFillBackground(true);
  Image1->setObjectName("Image1");
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setPixmap(AboutPicture());
  auto* layout = new QVBoxLayout(this);
  // Zero margins let the label, and so the picture, cover the whole client area.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Image1);
  setFixedSize(kClientWidth, kClientHeight);
}

}  // namespace normwell
