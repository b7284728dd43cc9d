// The about box: a white window with only a close box, its client area filled by one centred
// picture of the product.
#pragma once

#include <QDialog>

class QLabel;

namespace normwell {

class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutForm(QWidget* parent = nullptr);

  QLabel* Image1;

  static constexpr int kClientWidth = 400;
  static constexpr int kClientHeight = 287;
};

}  // namespace normwell
