// The pie chart: one pie series with a title, a legend of the slice names and marks that show
// each slice's percentage. It draws on screen and into a rectangle of a printed page.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QChart;
class QChartView;
class QPainter;
class QPieSeries;

namespace platform::report {

class PieChart : public QWidget {
  Q_OBJECT

 public:
  explicit PieChart(QWidget* parent = nullptr);

  // Removes every slice and the title.
  void Clear();
  void SetTitle(const QString& title);
  QString Title() const;
  // Series title (not shown in the legend, which lists the slices).
  void SetSeriesTitle(const QString& title);
  QString SeriesTitle() const { return seriesTitle_; }
  // Adds a slice after the others.
  void AddSlice(const QString& name, double value, const QColor& color);

  int SliceCount() const;
  QString SliceName(int i) const;
  double SliceValue(int i) const;
  QColor SliceColor(int i) const;
  // The mark of a slice: its percentage of the whole, as drawn beside it.
  QString SliceMark(int i) const;

  // Draws the chart scaled into `target` of the painter's device.
  void DrawInto(QPainter& painter, const QRectF& target);

  QChart* Chart() const { return chart_; }

 private:
  void RefreshMarks();

  QChart* chart_;
  QChartView* view_;
  QPieSeries* series_;
  QString seriesTitle_;
  QStringList names_;
};

}  // namespace platform::report
