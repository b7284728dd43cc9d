/*
 * A bar that holds a percentage clamped to 0 to 100 and repaints only when the value changes.
 * Painting fills the base, then the highlight up to the share of the inner width, then writes the
 * text twice, the second time clipped to the filled part.
 */
#include "percent_meter.h"

#include <QPainter>
#include <algorithm>

namespace platform {

PercentMeter::PercentMeter(QWidget* parent) : QWidget(parent) {
  setObjectName("PercentMeter");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PercentMeter::SetPercent(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent == percent_) return;
  percent_ = percent;
  update();
}

QString PercentMeter::Text() const { return QString::number(percent_) + "%"; }

QSize PercentMeter::sizeHint() const { return {150, fontMetrics().height() + 8}; }

void PercentMeter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The frame is one pixel smaller, so a one-pixel pen stays inside the widget on its right and
  // bottom edges.
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  painter.fillRect(rect(), palette().base());
  const QRect inner = rect().adjusted(2, 2, -2, -2);
  QRect filled = inner;
  // With a 150-pixel widget the inner width is 146, and 42 % fills 146 * 42 / 100 = 61 pixels,
  // rounded down by the integer division.
  filled.setWidth(inner.width() * percent_ / 100);
  painter.fillRect(filled, palette().highlight());

  // The text reads in the highlight's text colour over the filled part and in the normal
  // text colour over the rest.
  painter.setPen(palette().text().color());
  painter.drawText(inner, Qt::AlignCenter, Text());
  painter.save();
  painter.setClipRect(filled);
  painter.setPen(palette().highlightedText().color());
  painter.drawText(inner, Qt::AlignCenter, Text());
  painter.restore();

  painter.setPen(palette().dark().color());
  painter.drawRect(frame);
}

}  // namespace platform
