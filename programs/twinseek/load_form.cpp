/*
 * A fixed 192 by 54 splash window with no frame: a raised panel holding one centred label, which
 * the main form shows while it starts up and retitles as it goes.
 */
#include "load_form.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "window_place.h"

namespace twinseek {

TLoadForm::TLoadForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), Label1(new QLabel("Building Intelligence...")) {
  setObjectName("LoadForm");
  setWindowTitle("BrimMatch");
  setFixedSize(192, 54);

  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(2);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  auto* inner = new QVBoxLayout(panel);
  inner->addWidget(Label1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);
}

void TLoadForm::ShowNow() {
  platform::CentreOnScreen(*this);
  show();
  // repaint paints at once rather than waiting for the event loop, so the splash is visible while
  // the caller's startup work blocks.
  repaint();
}

}  // namespace twinseek
