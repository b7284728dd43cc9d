#include "pie_chart.h"

#include <QChart>
#include <QChartView>
#include <QLegendMarker>
#include <QLocale>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QVBoxLayout>
#include <cmath>

namespace platform::report {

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
  series_->setPieSize(0.6);
}

void PieChart::Clear() {
  series_->clear();
  names_.clear();
  chart_->setTitle(QString());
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
  slice->setLabelVisible(true);
  slice->setLabelPosition(QPieSlice::LabelOutside);
  slice->setLabelArmLengthFactor(0.1);
  slice->setLabelColor(Qt::black);
  names_ << name;
  RefreshMarks();
}

void PieChart::RefreshMarks() {
  const QList<QPieSlice*> slices = series_->slices();
  for (int i = 0; i < slices.size(); ++i) slices[i]->setLabel(SliceMark(i));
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

void PieChart::DrawInto(QPainter& painter, const QRectF& target) {
  if (chart_->scene() != nullptr) chart_->scene()->render(&painter, target, chart_->sceneBoundingRect());
}

}  // namespace platform::report
