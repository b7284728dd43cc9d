// The pie chart: one pie series with a title, a legend of the slice names and marks that show
// each slice's percentage. It draws on screen and into a rectangle of a printed page.
//
// The pie is drawn by the chart itself rather than by the series, so that it can take fixed
// horizontal and vertical radii (an ellipse when they differ); the series still feeds the legend.
#pragma once

#include <QBrush>
#include <QColor>
#include <QSizeF>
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
  ~PieChart() override;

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

  // Horizontal and vertical radius of the pie in chart pixels; an empty size (the default)
  // fits a round pie to the plot area.
  void SetRadii(const QSizeF& radii);
  QSizeF Radii() const { return radii_; }
  // The marks' background and the length of the arrow from the rim to each mark.
  void SetMarkBrush(const QBrush& brush);
  QBrush MarkBrush() const { return markBrush_; }
  void SetArrowLength(double pixels);

  // Where the pie and the marks are drawn, in this widget's coordinates.
  QRectF PieRect() const;
  // The frame of the title, at the left of the chart above the plot area; empty without a title.
  QRectF TitleRect() const;
  QRectF MarkRect(int i) const;

  // Draws the chart scaled into `target` of the painter's device.
  void DrawInto(QPainter& painter, const QRectF& target);

  QChart* Chart() const { return chart_; }

 private:
  class PieItem;
  friend class PieItem;
  struct Layout;
  Layout LayOut() const;
  QRectF TitleFrame() const;  // in chart coordinates
  QRectF ToWidget(const QRectF& chartRect) const;
  void RefreshMarks();

  QChart* chart_;
  QChartView* view_;
  QPieSeries* series_;
  PieItem* pie_;
  QString seriesTitle_;
  QStringList names_;
  QSizeF radii_;
  QBrush markBrush_{Qt::white};
  double arrowLength_ = 15;
};

}  // namespace platform::report
