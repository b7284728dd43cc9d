// The seam on Qt: modal message boxes, the beep, the override cursor, file and printer dialogs
// and the help window.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "help_window.h"
#include "seam.h"
#include "window_text.h"

namespace platform {
namespace {

class QtSeam : public Seam {
 public:
  Button MessageBox(BoxKind kind, const std::string& text, int buttons, const std::string& caption) override {
    // Both arrays are indexed by the kind's value, so their order follows BoxKind's order.
    static const char* kCaptions[] = {"Error", "Warning", "Information", "Confirm"};
    static const QMessageBox::Icon kIcons[] = {QMessageBox::Critical, QMessageBox::Warning,
                                               QMessageBox::Information, QMessageBox::Question};
    const int k = static_cast<int>(kind);
    QMessageBox box(kIcons[k], caption.empty() ? kCaptions[k] : FromCp1252(caption), FromCp1252(text),
                    QMessageBox::NoButton, QApplication::activeWindow());
    // Plain text keeps characters in the message from being read as markup.
    box.setTextFormat(Qt::PlainText);
    const std::pair<Button, QMessageBox::StandardButton> map[] = {
        {ButtonOk, QMessageBox::Ok}, {ButtonYes, QMessageBox::Yes}, {ButtonNo, QMessageBox::No},
        {ButtonCancel, QMessageBox::Cancel}};
    // Only the buttons whose bits are set in `buttons` are added.
    for (auto [b, qb] : map)
      if (buttons & b) box.addButton(qb);
    const int result = box.exec();
    for (auto [b, qb] : map)
      if (result == qb) return b;
    // A result that matches none of the offered buttons, such as closing the box, counts as Cancel
    // when Cancel was offered and as Ok otherwise.
    return (buttons & ButtonCancel) ? ButtonCancel : ButtonOk;
  }
  void Beep() override { QApplication::beep(); }
  void SetBusyCursor(bool busy) override {
    // The override cursor stacks in Qt; ours does not.
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  std::optional<std::string> OpenFileName(const std::string& title, const std::string& folder,
                                          const std::string& filter) override {
    QString f = QFileDialog::getOpenFileName(QApplication::activeWindow(), FromCp1252(title),
                                             QFile::decodeName(folder.c_str()), FromCp1252(filter));
    // An empty answer means the dialog was cancelled.
    if (f.isEmpty()) return std::nullopt;
    return QFile::encodeName(f).toStdString();
  }
  std::optional<std::string> SaveFileName(const std::string& title, const std::string& folder,
                                          const std::string& filter) override {
    QString f = QFileDialog::getSaveFileName(QApplication::activeWindow(), FromCp1252(title),
                                             QFile::decodeName(folder.c_str()), FromCp1252(filter), nullptr,
                                             QFileDialog::DontConfirmOverwrite);
    if (f.isEmpty()) return std::nullopt;
    return QFile::encodeName(f).toStdString();
  }
  bool PrinterSetup() override {
    QPrinter printer;
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    // Answers true only when the dialog was accepted.
    return dialog.exec() == QDialog::Accepted;
  }
  void ShowHelp(const std::string& helpFile, const std::string& topic) override {
    // A relative name is resolved now, against the current folder of the call.
    const QFileInfo info(FromCp1252(helpFile));
    HelpWindow& window = HelpWindow::Instance();
    // A missing file gives an error and leaves the window unshown.
    if (!info.isFile()) {
      MessageBox(BoxKind::Error, "Cannot find the help file " + helpFile + ".", ButtonOk, {});
      return;
    }
    window.show();
    window.raise();
    window.activateWindow();
    // Shown and raised before the file is opened; a file that exists but cannot be read gives its
    // own message.
    if (!window.Open(info.absoluteFilePath(), FromCp1252(topic)))
      MessageBox(BoxKind::Error, "Cannot open the help file " + helpFile + ".", ButtonOk, {});
  }
};

}  // namespace

// Created on the first call and kept afterwards.
Seam& DefaultSeam() {
  static QtSeam seam;
  return seam;
}

}  // namespace platform
