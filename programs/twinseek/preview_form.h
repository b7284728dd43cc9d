// The preview window: pages, zooms, prints and saves the duplicate record report, and opens a
// saved report in its place. Shown modeless and maximized by the report's preview event; closing
// it asks to save a working report that has not been saved, then disconnects the pages.
#pragma once

#include <QWidget>
#include <cstdint>

#include "preview_control.h"

class QLabel;
class QToolBar;
class QToolButton;

namespace twinseek {

class TPreviewForm : public QWidget {
  Q_OBJECT

 public:
  explicit TPreviewForm(QWidget* parent = nullptr);
  ~TPreviewForm() override;

  QToolBar* ToolBar1;
  QToolButton* ZoomInButton;
  QToolButton* ZoomOutButton;
  QToolButton* FirstPageButton;
  QToolButton* PrevPageButton;
  QToolButton* NextPageButton;
  QToolButton* LastPageButton;
  QToolButton* SaveReportButton;
  QToolButton* LoadReportButton;
  QToolButton* PrintButton;
  QToolButton* CloseButton;
  platform::report::PreviewControl* QRPreview1;
  QLabel* Panel1;

  enum class CloseAction { None, Hide };

  void FirstPageButtonClick();
  void PrevPageButtonClick();
  void NextPageButtonClick();
  void LastPageButtonClick();
  void ZoomInButtonClick();
  void ZoomOutButtonClick();
  // Page Up (33) and Page Down (34) move a page wherever the focus is in the window.
  void FormKeyDown(std::uint16_t& key, Qt::KeyboardModifiers shift);
  void SaveReportButtonClick();
  void LoadReportButtonClick();
  void PrintButtonClick();
  void CloseButtonClick();
  void FormClose(CloseAction& action);

  // Rewrites the page label from the control's page and page count.
  void ShowPageLabel();

 signals:
  // The window has closed and its control is disconnected from the pages.
  void PreviewClosed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The save dialog, the replace question and SaveReport (the preview's Save command).
  void SaveWithDialog();
  QToolButton* AddButton(const char* name, int picture, const char* hint, bool enabled);
};

}  // namespace twinseek
