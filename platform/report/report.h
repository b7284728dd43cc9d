// The report engine: a report is a set of bands (title, column header, detail, page footer) of
// labels and system-data fields. Generating it asks the need-data event for one detail line at a
// time and lays the bands out on Letter landscape pages; the pages are kept by the page generator
// as lists of drawing items, so the same pages go to the preview control, a printer and PDF.
//
// Geometry is in pixels of 96 to the inch, as the report's designer places things; fonts are in
// points. Captions are Windows-1252 bytes, converted only when drawn.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPrinter;

namespace platform::report {

inline constexpr int kDpi = 96;
// Letter landscape (11 by 8.5 inches) with margins of half an inch on every side.
inline constexpr int kPageWidth = 11 * kDpi;
inline constexpr int kPageHeight = 17 * kDpi / 2;
inline constexpr int kMargin = kDpi / 2;
inline constexpr int kBandWidth = kPageWidth - 2 * kMargin;

struct TextStyle {
  QString family = "Arial";
  int pointSize = 10;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  QColor color = Qt::black;
};

// A label or a system-data field of a band.
struct Label {
  enum class Data { None, PageNumber, DateTime };

  std::string name;
  QRect geometry;       // left, top, width, height within the band
  std::string caption;  // the text; for system data the text before the value
  TextStyle style;
  Data data = Data::None;
  bool autoSize = false;     // sized to its text on one line
  bool wordWrap = false;     // wraps within its width
  bool autoStretch = false;  // grows downwards to hold its wrapped text
  Qt::Alignment alignment = Qt::AlignLeft;
};

enum class BandKind { Title, ColumnHeader, Detail, PageFooter };

class Band {
 public:
  Band(BandKind kind, std::string name, int height, bool framed)
      : kind_(kind), name_(std::move(name)), height_(height), framed_(framed) {}

  Label* AddLabel(std::string name, QRect geometry, const TextStyle& style);
  Label* FindLabel(const std::string& name) const;

  BandKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  int Height() const { return height_; }
  bool Framed() const { return framed_; }
  const std::vector<std::unique_ptr<Label>>& Labels() const { return labels_; }

 private:
  BandKind kind_;
  std::string name_;
  int height_;
  bool framed_;
  std::vector<std::unique_ptr<Label>> labels_;
};

// One item drawn on a page: a text in a rectangle, or a frame.
struct PageItem {
  enum class Kind { Text, Frame };
  Kind kind = Kind::Text;
  QRectF rect;
  QString text;
  TextStyle style;
  int flags = 0;  // Qt alignment and wrap flags
};

struct Page {
  std::vector<PageItem> items;
  // The texts on the page in drawing order (for tests and searches).
  QStringList Texts() const;
};

// Draws a page in page coordinates (96 to the inch); the caller scales the painter to its device.
void RenderPage(QPainter& painter, const Page& page);
// The font of a style at 96 pixels to the inch.
QFont FontOf(const TextStyle& style);

// The generated pages, their print range and the progress of printing.
class PageGenerator : public QObject {
  Q_OBJECT

 public:
  int PageCount() const { return static_cast<int>(pages_.size()); }
  // The number of the page being generated (the last one begun), 0 before the first.
  int PageNumber() const { return pageNumber_; }
  // 1-based.
  const Page& PageAt(int number) const { return pages_.at(static_cast<size_t>(number - 1)); }

  // The print range: first and last page, 0 for an open end.
  int FirstPage = 0;
  int LastPage = 0;
  // Progress of the job, 0 to 100.
  int Progress() const { return progress_; }
  void SetProgress(int percent);

  void Clear();
  void BeginPage() { ++pageNumber_; }
  void AddPage(Page page);

 signals:
  void PagesChanged();

 private:
  std::vector<Page> pages_;
  int pageNumber_ = 0;
  int progress_ = 0;
};

class Report {
 public:
  Report();
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  Band* AddBand(BandKind kind, std::string name, int height, bool framed = false);
  Band* FindBand(const std::string& name) const;
  Label* FindLabel(const std::string& name) const;

  std::string Title;
  bool PrintIfEmpty = false;  // a report without detail lines gives no page unless set
  int Tag = 0;                // 1 after a cancelled printer set-up, 0 after an accepted one

  // Events. BeforePrint answers whether the report is generated; NeedData fills the detail
  // labels and answers whether a detail line follows; EndPage gets the number of the page just
  // finished; Preview gets the generator to show.
  std::function<bool()> BeforePrint;
  std::function<bool()> NeedData;
  std::function<void(int page)> EndPage;
  std::function<void(PageGenerator& pages)> OnPreview;
  std::function<void()> AfterPreview;
  std::function<void()> AfterPrint;

  PageGenerator& Generator() { return generator_; }
  QPrinter& Printer();

  // Generates the pages without showing them. False when BeforePrint refused (no page then).
  bool Prepare();
  // Calls the preview event (which shows the pages) and then generates them.
  void Preview();
  // Tells the report that its preview has ended (calls AfterPreview).
  void PreviewEnded();
  // The printer set-up: printer, copies, all pages or a range from 1 to the page count, which
  // becomes the print range. Sets Tag (1 cancelled, 0 accepted); true when accepted.
  bool PrinterSetup();
  // Prints the prepared pages of the print range; false when the printer could not be opened.
  bool Print();

 private:
  std::vector<std::unique_ptr<Band>> bands_;
  PageGenerator generator_;
  std::unique_ptr<QPrinter> printer_;
};

// Prints pages first..last (1-based, inclusive) of a generator to a printer set up for Letter
// landscape; false when the printer cannot be opened.
bool PrintPages(QPrinter& printer, const PageGenerator& pages, int first, int last);

}  // namespace platform::report
