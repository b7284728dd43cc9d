// The preview control: shows one page of a page generator at a zoom, with page moves. A page
// outside 1..page count and a zoom outside 2..2000 percent are ignored.
#pragma once

#include <QPointer>
#include <QScrollArea>

#include "report.h"

namespace platform::report {

class PreviewControl : public QScrollArea {
  Q_OBJECT

 public:
  explicit PreviewControl(QWidget* parent = nullptr);

  static constexpr int kMinZoom = 2;
  static constexpr int kMaxZoom = 2000;

  // Shows the pages of `pages` (nullptr disconnects); the page number and zoom stay.
  void Connect(PageGenerator* pages);
  void Disconnect() { Connect(nullptr); }
  bool Connected() const { return pages_ != nullptr; }

  int PageNumber() const { return pageNumber_; }
  void SetPageNumber(int number);
  int PageCount() const { return pages_ != nullptr ? pages_->PageCount() : 0; }
  int Zoom() const { return zoom_; }
  void SetZoom(int percent);

  // The page on display drawn at the zoom, as the control shows it (for tests and screenshots).
  QImage RenderShownPage() const;

 private:
  class Canvas;
  void Relayout();

  QPointer<PageGenerator> pages_;
  Canvas* canvas_;
  int pageNumber_ = 1;
  int zoom_ = 100;
};

}  // namespace platform::report
