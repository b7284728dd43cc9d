/*
 * Lays report bands of labels out on pages of placed text and frame items, then draws and prints
 * those pages. Prepare clears the generator and asks BeforePrint to continue. It then calls
 * NeedData until it returns false and hands the detail band to PageBuilder once per row.
 * PageBuilder opens each page with the title (first page only) and the column header, breaks
 * before a detail that would run into the page footer, and closes each page with the footer.
 * PrinterSetup stores the chosen page range in the generator, and Print passes it to PrintPages,
 * which scales each page from kDpi page units to the printer's resolution.
 */
#include "report.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "printer_setup.h"
#include "window_text.h"

namespace platform::report {
namespace {

// Lays the bands of one generation out on pages.
class PageBuilder {
 public:
  // The stamp is taken once, so every date label in one generation shows the same time.
  PageBuilder(const std::vector<std::unique_ptr<Band>>& bands, PageGenerator& generator, Report& report)
      : bands_(bands), generator_(generator), report_(report), stamp_(QDateTime::currentDateTime()) {}

  void AddDetail(const Band& detail) {
    if (!open_) StartPage();
    const double height = BandHeight(detail);
    // The page breaks only if it already holds a detail, so a detail taller than a whole page is
    // still placed on a fresh page and does not trigger another break.
    if (y_ + height > FooterTop() && hasDetail_) {
      FinishPage();
      StartPage();
    }
    PlaceBand(detail);
    hasDetail_ = true;
  }

  void Finish(bool printIfEmpty) {
    // With no rows and printIfEmpty set, one page with the title, header and footer is still
    // produced.
    if (!open_ && printIfEmpty) StartPage();
    if (open_) FinishPage();
  }

 private:
  // Returns the first band of the kind, or nullptr when the report has none.
  const Band* Find(BandKind kind) const {
    for (const auto& band : bands_)
      if (band->Kind() == kind) return band.get();
    return nullptr;
  }

  // The bottom limit for details: the page height less the margin and the footer's design height,
  // or just the margin when there is no footer.
  double FooterTop() const {
    const Band* footer = Find(BandKind::PageFooter);
    return kPageHeight - kMargin - (footer != nullptr ? footer->Height() : 0);
  }

  void StartPage() {
    page_ = Page{};
    open_ = true;
    hasDetail_ = false;
    generator_.BeginPage();
    y_ = kMargin;
    // Checked after BeginPage, so the title lands only on the page the generator then numbers 1.
    if (generator_.PageNumber() == 1)
      if (const Band* title = Find(BandKind::Title)) PlaceBand(*title);
    if (const Band* header = Find(BandKind::ColumnHeader)) PlaceBand(*header);
  }

  void FinishPage() {
    if (const Band* footer = Find(BandKind::PageFooter)) {
      // The footer is always placed at the fixed bottom position, whatever room the details left.
      y_ = FooterTop();
      PlaceBand(*footer);
    }
    open_ = false;
    generator_.AddPage(std::move(page_));
    // EndPage is called after the page is stored, with the generator's current page number.
    if (report_.EndPage) report_.EndPage(generator_.PageNumber());
  }

  QString TextOf(const Label& label) const {
    QString value;
    switch (label.data) {
      case Label::Data::None:
        return FromCp1252(label.caption);
      case Label::Data::PageNumber:
        value = QString::number(generator_.PageNumber());
        break;
      case Label::Data::DateTime:
        value = QLocale().toString(stamp_, QLocale::ShortFormat);
        break;
    }
    QString prefix = FromCp1252(label.caption);
    // A caption becomes a prefix separated by a single space: caption "Page" or "Page " both give
    // "Page 3".
    if (!prefix.isEmpty() && !prefix.endsWith(' ')) prefix += ' ';
    return prefix + value;
  }

  // The rectangle a label takes within its band, and the flags it is drawn with.
  QRectF LabelRect(const Label& label, const QString& text, int* flags) const {
    const QFontMetricsF metrics(FontOf(label.style));
    const QRectF box(label.geometry);
    *flags = static_cast<int>(label.alignment) | Qt::AlignTop;
    // An auto-sized label is as wide as its text and at least as tall as the font; a right-aligned
    // one keeps the right edge of its box.
    if (label.autoSize) {
      const double width = metrics.horizontalAdvance(text);
      QRectF rect(box.left(), box.top(), width, std::max<double>(box.height(), metrics.height()));
      if (label.alignment & Qt::AlignRight) rect.moveRight(box.right());
      return rect;
    }
    if (label.wordWrap) *flags |= Qt::TextWordWrap;
    QRectF rect = box;
    if (label.autoStretch) {
      // The text is measured at the box width with a very tall limit, and the label can only grow
      // taller, never shorter.
      const QRectF needed = metrics.boundingRect(QRectF(0, 0, box.width(), 1e6), *flags, text);
      rect.setHeight(std::max(box.height(), needed.height()));
    }
    return rect;
  }

  double BandHeight(const Band& band) const {
    double height = band.Height();
    for (const auto& label : band.Labels()) {
      int flags = 0;
      // Label rectangles are relative to the band, so the tallest label bottom stretches the band
      // beyond its design height and pushes later bands down.
      height = std::max(height, LabelRect(*label, TextOf(*label), &flags).bottom());
    }
    return height;
  }

  void PlaceBand(const Band& band) {
    const double height = BandHeight(band);
    for (const auto& label : band.Labels()) {
      PageItem item;
      item.text = TextOf(*label);
      // The label is moved from band coordinates to page coordinates: the left margin across and
      // the current band top down.
      item.rect = LabelRect(*label, item.text, &item.flags).translated(kMargin, y_);
      item.style = label->style;
      page_.items.push_back(std::move(item));
    }
    if (band.Framed()) {
      PageItem frame;
      frame.kind = PageItem::Kind::Frame;
      // The frame spans the full band width and the band's stretched height.
      frame.rect = QRectF(kMargin, y_, kBandWidth, height);
      page_.items.push_back(std::move(frame));
    }
    y_ += height;
  }

  const std::vector<std::unique_ptr<Band>>& bands_;
  PageGenerator& generator_;
  Report& report_;
  QDateTime stamp_;
  Page page_;
  bool open_ = false;
  bool hasDetail_ = false;
  double y_ = kMargin;
};

}  // namespace

Label* Band::AddLabel(std::string name, QRect geometry, const TextStyle& style) {
  auto label = std::make_unique<Label>();
  label->name = std::move(name);
  label->geometry = geometry;
  label->style = style;
  labels_.push_back(std::move(label));
  return labels_.back().get();
}

Label* Band::FindLabel(const std::string& name) const {
  for (const auto& label : labels_)
    if (label->name == name) return label.get();
  return nullptr;
}

QStringList Page::Texts() const {
  QStringList texts;
  for (const PageItem& item : items)
    if (item.kind == PageItem::Kind::Text) texts << item.text;
  return texts;
}

QFont FontOf(const TextStyle& style) {
  // The report is designed on Times New Roman and Arial; where they are missing, the fonts of the
  // same widths come first, then narrow ones, so that labels keep their places.
  QFont font(style.family);
  if (style.family == "Times New Roman")
    font.setFamilies({style.family, "Liberation Serif", "Tinos", "DejaVu Serif Condensed"});
  else if (style.family == "Arial")
    font.setFamilies({style.family, "Liberation Sans", "Arimo", "DejaVu Sans Condensed"});
  // Adding 36, half of 72, rounds the pixel size to the nearest whole pixel instead of down, and
  // the size is never below 1.
  font.setPixelSize(std::max(1, (style.pointSize * kDpi + 36) / 72));
  font.setBold(style.bold);
  font.setItalic(style.italic);
  font.setUnderline(style.underline);
  return font;
}

void RenderPage(QPainter& painter, const Page& page) {
  painter.save();
  painter.fillRect(QRectF(0, 0, kPageWidth, kPageHeight), Qt::white);
  for (const PageItem& item : page.items) {
    if (item.kind == PageItem::Kind::Frame) {
      painter.setPen(QPen(Qt::black, 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(item.rect);
      continue;
    }
    painter.setFont(FontOf(item.style));
    painter.setPen(item.style.color);
    // TextDontClip lets text extend beyond its rectangle, which auto-stretch does not widen.
    painter.drawText(item.rect, item.flags | Qt::TextDontClip, item.text);
  }
  painter.restore();
}

void PageGenerator::SetProgress(int percent) { progress_ = std::clamp(percent, 0, 100); }

void PageGenerator::Clear() {
  pages_.clear();
  pageNumber_ = 0;
  emit PagesChanged();
}

void PageGenerator::AddPage(Page page) {
  pages_.push_back(std::move(page));
  emit PagesChanged();
}

Report::Report() = default;
Report::~Report() = default;

Band* Report::AddBand(BandKind kind, std::string name, int height, bool framed) {
  bands_.push_back(std::make_unique<Band>(kind, std::move(name), height, framed));
  return bands_.back().get();
}

Band* Report::FindBand(const std::string& name) const {
  for (const auto& band : bands_)
    if (band->Name() == name) return band.get();
  return nullptr;
}

Label* Report::FindLabel(const std::string& name) const {
  for (const auto& band : bands_)
    if (Label* label = band->FindLabel(name)) return label;
  return nullptr;
}

QPrinter& Report::Printer() {
  if (!printer_) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setCopyCount(1);
    printer_->setPrintRange(QPrinter::AllPages);
  }
  return *printer_;
}

bool Report::Prepare() {
  generator_.Clear();
  // When BeforePrint refuses, the generator stays empty because it was cleared first.
  if (BeforePrint && !BeforePrint()) return false;
  const Band* detail = nullptr;
  for (const auto& band : bands_)
    if (band->Kind() == BandKind::Detail) detail = band.get();
  PageBuilder builder(bands_, generator_, *this);
  // Without NeedData no rows are read; without a detail band rows are still read but add nothing.
  while (NeedData && NeedData()) {
    if (detail != nullptr) builder.AddDetail(*detail);
  }
  builder.Finish(PrintIfEmpty);
  return true;
}

void Report::Preview() {
  // OnPreview receives the generator before Prepare refills it.
  if (OnPreview) OnPreview(generator_);
  Prepare();
}

void Report::PreviewEnded() {
  if (AfterPreview) AfterPreview();
}

bool Report::PrinterSetup() {
  QPrinter& printer = Printer();
  // The range is reset to all pages before each dialog, so an earlier choice is not offered again.
  printer.setFromTo(0, 0);
  printer.setPrintRange(QPrinter::AllPages);
  const bool accepted = platform::report::PrinterSetup::Current().Run(printer, generator_.PageCount());
  // Tag records the outcome: 0 when accepted, 1 when cancelled.
  Tag = accepted ? 0 : 1;
  if (accepted) {
    // A from-page above 0 also counts as a range; otherwise both limits are 0, meaning all pages.
    const bool range = printer.printRange() == QPrinter::PageRange || printer.fromPage() > 0;
    generator_.FirstPage = range ? printer.fromPage() : 0;
    generator_.LastPage = range ? printer.toPage() : 0;
  }
  return accepted;
}

bool Report::Print() {
  const int count = generator_.PageCount();
  const int first = generator_.FirstPage > 0 ? generator_.FirstPage : 1;
  // With 5 pages, limits of 0 and 0 print 1 to 5, while a last page of 9 is cut to 5.
  const int last = generator_.LastPage > 0 ? std::min(generator_.LastPage, count) : count;
  const bool printed = PrintPages(Printer(), generator_, first, last);
  // AfterPrint runs whether or not printing succeeded.
  if (AfterPrint) AfterPrint();
  return printed;
}

bool PrintPages(QPrinter& printer, const PageGenerator& pages, int first, int last) {
  printer.setFullPage(true);
  // Every job is forced to full-page Letter landscape with no margins, matching the page units the
  // items were laid out in.
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // Converts page units at kDpi into printer device pixels.
  const double scale = printer.resolution() / static_cast<double>(kDpi);
  for (int n = std::max(first, 1); n <= last && n <= pages.PageCount(); ++n) {
    // A new sheet is started before every page except the first printed one; if that fails the
    // painter is ended and the job reports failure.
    if (n > std::max(first, 1) && !printer.newPage()) {
      painter.end();
      return false;
    }
    painter.save();
    painter.scale(scale, scale);
    RenderPage(painter, pages.PageAt(n));
    painter.restore();
  }
  return painter.end();
}

}  // namespace platform::report
