// The help window: one HTML help file shown at its contents (the top) or at a topic, which is an
// anchor of the file. One window per program, reused by every help call.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace platform {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  // Loads the file (an absolute path) and scrolls to `topic`, or to the top when the topic is
  // empty. Returns false, leaving the window as it was, when the file cannot be read.
  bool Open(const QString& path, const QString& topic);

  QString CurrentFile() const { return file_; }
  QTextBrowser* Browser() const { return browser_; }

  // The program's help window, created on first use.
  static HelpWindow& Instance();

 private:
  QTextBrowser* browser_;
  QString file_;
};

}  // namespace platform
