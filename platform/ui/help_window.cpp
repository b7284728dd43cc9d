/*
 * Shows one HTML file in a text browser that fills the window. Open reloads the file only when its
 * absolute path differs from the one shown, then scrolls to the top or to the anchor. The window
 * title follows the document's title when it has one.
 */
#include "help_window.h"

#include <QFileInfo>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace platform {

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)) {
  setObjectName("HelpWindow");
  setWindowTitle("Help");
  browser_->setObjectName("HelpBrowser");
  browser_->setOpenExternalLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(560, 480);
}

bool HelpWindow::Open(const QString& path, const QString& topic) {
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) return false;
  const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
  // The same file is not loaded again, so a second help call only scrolls.
  if (info.absoluteFilePath() != file_) {
    browser_->setSource(url);
    file_ = info.absoluteFilePath();
  }
  if (topic.isEmpty())
    browser_->verticalScrollBar()->setValue(0);
  else
    browser_->scrollToAnchor(topic);
  if (!browser_->documentTitle().isEmpty()) setWindowTitle(browser_->documentTitle());
  return true;
}

HelpWindow& HelpWindow::Instance() {
  static HelpWindow* window = new HelpWindow;  // lives as long as the program
  return *window;
}

}  // namespace platform
