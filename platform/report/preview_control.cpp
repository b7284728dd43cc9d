/*
 * Shows one generated page on a canvas widget inside a scroll area, scaled by the zoom percent and
 * surrounded by a fixed gap. The control keeps the generator in a QPointer, along with the page
 * number and zoom, and the canvas reads all three on every paint. Relayout sizes the canvas to the
 * scaled page plus gaps, which sets the scroll range because the widget is not resizable. Connect
 * makes each PagesChanged of the generator repaint the canvas.
 */
#include "preview_control.h"

#include <QImage>
#include <QPainter>

namespace platform::report {

class PreviewControl::Canvas : public QWidget {
 public:
  explicit Canvas(PreviewControl* owner) : QWidget(owner), owner_(owner) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().dark());
    const PageGenerator* pages = owner_->pages_;
    // Only the dark background is painted without a generator or when the page number lies outside
    // the generator's current pages, which can change after the number was set.
    if (pages == nullptr || owner_->pageNumber_ < 1 || owner_->pageNumber_ > pages->PageCount()) return;
    const double scale = owner_->zoom_ / 100.0;
    painter.translate(kGap, kGap);
    painter.scale(scale, scale);
    RenderPage(painter, pages->PageAt(owner_->pageNumber_));
  }

 public:
  static constexpr int kGap = 10;

 private:
  PreviewControl* owner_;
};

PreviewControl::PreviewControl(QWidget* parent) : QScrollArea(parent), canvas_(new Canvas(this)) {
  setObjectName("QRPreview1");
  setWidget(canvas_);
  setWidgetResizable(false);
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Relayout();
}

void PreviewControl::Connect(PageGenerator* pages) {
  // Only the old generator's connections to this control are dropped, so its later PagesChanged no
  // longer repaints.
  if (pages_ != nullptr) disconnect(pages_, nullptr, this, nullptr);
  pages_ = pages;
  if (pages_ != nullptr) connect(pages_, &PageGenerator::PagesChanged, this, [this] { canvas_->update(); });
  canvas_->update();
}

void PreviewControl::SetPageNumber(int number) {
  // With no generator PageCount is 0, so every number is ignored.
  if (number < 1 || number > PageCount()) return;
  pageNumber_ = number;
  canvas_->update();
}

void PreviewControl::SetZoom(int percent) {
  if (percent < kMinZoom || percent > kMaxZoom) return;
  zoom_ = percent;
  Relayout();
}

void PreviewControl::Relayout() {
  const double scale = zoom_ / 100.0;
  // At zoom 50 the canvas is half the page in each direction plus two gaps of 10 pixels.
  canvas_->resize(static_cast<int>(kPageWidth * scale) + 2 * Canvas::kGap,
                  static_cast<int>(kPageHeight * scale) + 2 * Canvas::kGap);
  canvas_->update();
}

QImage PreviewControl::RenderShownPage() const {
  const double scale = zoom_ / 100.0;
  // Unlike the canvas, the image has no gap around the page.
  QImage image(static_cast<int>(kPageWidth * scale), static_cast<int>(kPageHeight * scale), QImage::Format_RGB32);
  image.fill(Qt::white);
  if (pages_ != nullptr && pageNumber_ >= 1 && pageNumber_ <= pages_->PageCount()) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    RenderPage(painter, pages_->PageAt(pageNumber_));
  }
  return image;
}

}  // namespace platform::report
