#include "pie_chart.h"

#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QLegendMarker>
#include <QLocale>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QVBoxLayout>
#include <QtMath>
#include <cmath>
#include <vector>

namespace platform::report {

namespace {

// Share of the plot area's smaller side that a round pie fills when no radii are set.
constexpr double kAutomaticPieSize = 0.6;
constexpr double kMarkPaddingX = 4, kMarkPaddingY = 2;
constexpr double kTitlePaddingX = 6, kTitlePaddingY = 3;

QFont MarkFont() {
  QFont font("Arial");
  font.setPixelSize(11);
  return font;
}

}  // namespace

// Everything the pie and its marks need to be drawn, in chart coordinates.
struct PieChart::Layout {
  struct Slice {
    QColor color;
    int start16 = 0, span16 = 0;  // QPainter angles: 1/16 degree, counter-clockwise from 3 o'clock
    QString mark;
    QPointF rim, arrowEnd;
    QRectF markRect;
  };
  QRectF ellipse;
  std::vector<Slice> slices;
};

// Draws the pie and its marks on top of the chart: slices clockwise from 12 o'clock, each mark
// on the mark brush at the end of an arrow that leaves the rim at the middle of its slice.
class PieChart::PieItem : public QGraphicsItem {
 public:
  PieItem(PieChart& owner, QGraphicsItem* parent) : QGraphicsItem(parent), owner_(owner) {}
  QRectF boundingRect() const override { return owner_.chart_->rect(); }
  void Relayout() {
    prepareGeometryChange();
    update();
  }
  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
    const Layout layout = owner_.LayOut();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::black, 1));
    // The title, left-aligned in its frame. The chart lays out its own title, drawn invisible,
    // only to keep the room above the plot area.
    const QRectF titleFrame = owner_.TitleFrame();
    if (!titleFrame.isEmpty()) {
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(titleFrame);
      painter->setFont(owner_.chart_->titleFont());
      painter->drawText(titleFrame.adjusted(kTitlePaddingX, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        owner_.chart_->title());
    }
    for (const Layout::Slice& slice : layout.slices) {
      painter->setBrush(slice.color);
      if (slice.span16 == -360 * 16)
        painter->drawEllipse(layout.ellipse);  // a whole pie has no radius line
      else if (slice.span16 != 0)
        painter->drawPie(layout.ellipse, slice.start16, slice.span16);
    }
    painter->setFont(MarkFont());
    for (const Layout::Slice& slice : layout.slices) {
      painter->setPen(QPen(Qt::black, 1));
      painter->drawLine(slice.rim, slice.arrowEnd);
      painter->setBrush(owner_.markBrush_);
      painter->drawRect(slice.markRect);
      painter->drawText(slice.markRect, Qt::AlignCenter, slice.mark);
    }
    painter->restore();
  }

 private:
  PieChart& owner_;
};

PieChart::PieChart(QWidget* parent)
    : QWidget(parent), chart_(new QChart), view_(new QChartView(chart_, this)), series_(new QPieSeries) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setRubberBand(QChartView::NoRubberBand);  // no zooming or panning
  chart_->addSeries(series_);
  chart_->legend()->setVisible(true);
  chart_->legend()->setAlignment(Qt::AlignRight);
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->setTitleBrush(Qt::transparent);
  // The series only feeds the legend; the pie item draws the slices.
  series_->setPieSize(0);
  pie_ = new PieItem(*this, chart_);
  pie_->setZValue(100);
  connect(chart_, &QChart::plotAreaChanged, this, [this] { pie_->Relayout(); });
  connect(chart_, &QGraphicsWidget::geometryChanged, this, [this] { pie_->Relayout(); });
}

PieChart::~PieChart() = default;

void PieChart::Clear() {
  series_->clear();
  names_.clear();
  chart_->setTitle(QString());
  pie_->update();
}

void PieChart::SetTitle(const QString& title) { chart_->setTitle(title); }
QString PieChart::Title() const { return chart_->title(); }

void PieChart::SetSeriesTitle(const QString& title) {
  seriesTitle_ = title;
  series_->setName(title);
}

void PieChart::AddSlice(const QString& name, double value, const QColor& color) {
  QPieSlice* slice = series_->append(name, value);
  slice->setColor(color);
  slice->setBorderColor(Qt::black);
  slice->setLabelVisible(false);
  names_ << name;
  RefreshMarks();
  pie_->update();
}

void PieChart::RefreshMarks() {
  // The legend lists the slice names, while the marks on the pie show the percentages.
  const QList<QLegendMarker*> markers = chart_->legend()->markers(series_);
  for (int i = 0; i < markers.size() && i < names_.size(); ++i) markers[i]->setLabel(names_[i]);
}

int PieChart::SliceCount() const { return static_cast<int>(series_->count()); }
QString PieChart::SliceName(int i) const { return names_.value(i); }
double PieChart::SliceValue(int i) const { return series_->slices().value(i)->value(); }
QColor PieChart::SliceColor(int i) const { return series_->slices().value(i)->color(); }

QString PieChart::SliceMark(int i) const {
  const double sum = series_->sum();
  const double share = sum > 0 ? series_->slices().value(i)->value() * 100.0 / sum : 0.0;
  const double rounded = std::round(share * 100.0) / 100.0;
  const int decimals = rounded == std::floor(rounded) ? 0 : 2;
  return QLocale().toString(rounded, 'f', decimals) + " %";
}

void PieChart::SetRadii(const QSizeF& radii) {
  radii_ = radii;
  pie_->Relayout();
}

void PieChart::SetMarkBrush(const QBrush& brush) {
  markBrush_ = brush;
  pie_->update();
}

void PieChart::SetArrowLength(double pixels) {
  arrowLength_ = pixels;
  pie_->Relayout();
}

PieChart::Layout PieChart::LayOut() const {
  Layout layout;
  const QRectF plot = chart_->plotArea();
  QSizeF radii = radii_;
  if (radii.isEmpty()) {
    const double r = std::min(plot.width(), plot.height()) * kAutomaticPieSize / 2;
    radii = QSizeF(r, r);
  }
  const QPointF center = plot.center();
  layout.ellipse = QRectF(center.x() - radii.width(), center.y() - radii.height(), 2 * radii.width(),
                          2 * radii.height());
  const double sum = series_->sum();
  if (sum <= 0) return layout;

  const QFontMetricsF metrics(MarkFont());
  double start = 90;  // degrees, counter-clockwise from 3 o'clock: 12 o'clock
  const QList<QPieSlice*> slices = series_->slices();
  for (int i = 0; i < slices.size(); ++i) {
    Layout::Slice slice;
    slice.color = slices[i]->color();
    const double span = -slices[i]->value() * 360.0 / sum;
    slice.start16 = static_cast<int>(std::lround(start * 16));
    slice.span16 = static_cast<int>(std::lround(span * 16));
    slice.mark = SliceMark(i);
    const double middle = qDegreesToRadians(start + span / 2);
    const QPointF direction(std::cos(middle), -std::sin(middle));
    slice.rim = center + QPointF(radii.width() * direction.x(), radii.height() * direction.y());
    slice.arrowEnd = slice.rim + arrowLength_ * direction;
    const QSizeF box(metrics.horizontalAdvance(slice.mark) + 2 * kMarkPaddingX, metrics.height() + 2 * kMarkPaddingY);
    // The box sits beyond the arrow's end, on the side the arrow points to.
    const QPointF boxCenter =
        slice.arrowEnd + QPointF(direction.x() * box.width() / 2, direction.y() * box.height() / 2);
    slice.markRect = QRectF(boxCenter - QPointF(box.width() / 2, box.height() / 2), box);
    layout.slices.push_back(slice);
    start += span;
  }
  return layout;
}

QRectF PieChart::TitleFrame() const {
  if (chart_->title().isEmpty()) return QRectF();
  const QFontMetricsF metrics(chart_->titleFont());
  const QRectF area = chart_->rect();
  const QMarginsF margins = chart_->margins();
  return QRectF(area.left() + margins.left(), area.top() + margins.top(),
                metrics.horizontalAdvance(chart_->title()) + 2 * kTitlePaddingX, metrics.height() + 2 * kTitlePaddingY);
}

QRectF PieChart::ToWidget(const QRectF& chartRect) const {
  const QRectF scene = chart_->mapRectToScene(chartRect);
  return QRectF(view_->mapTo(this, view_->mapFromScene(scene.topLeft())), scene.size());
}

QRectF PieChart::PieRect() const { return ToWidget(LayOut().ellipse); }

QRectF PieChart::TitleRect() const {
  const QRectF frame = TitleFrame();
  return frame.isEmpty() ? QRectF() : ToWidget(frame);
}

QRectF PieChart::MarkRect(int i) const {
  const Layout layout = LayOut();
  if (i < 0 || i >= static_cast<int>(layout.slices.size())) return QRectF();
  return ToWidget(layout.slices[i].markRect);
}

void PieChart::DrawInto(QPainter& painter, const QRectF& target) {
  if (chart_->scene() != nullptr) chart_->scene()->render(&painter, target, chart_->sceneBoundingRect());
}

}  // namespace platform::report
