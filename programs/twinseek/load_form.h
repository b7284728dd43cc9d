// The splash window shown while Twinseek starts: a small borderless panel, centred on the
// screen, that reads "Building Intelligence...".
#pragma once

#include <QWidget>

class QLabel;

namespace twinseek {

class TLoadForm : public QWidget {
  Q_OBJECT

 public:
  explicit TLoadForm(QWidget* parent = nullptr);

  // Shows the splash at once, painted, before the caller goes on with its work.
  void ShowNow();

  QLabel* Label1;
};

}  // namespace twinseek
