// The rule of the runs: while a run holds the windows, what the user clicks or types is dropped,
// during the run and after it, while paints and timers go on and a box the run opens still
// takes its answer.
#include "run_hold.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "test_support.h"

namespace common {
namespace {

class RunHoldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::TestApplication();
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    button = new QPushButton("Start", window.get());
    edit = new QLineEdit(window.get());
    label = new QLabel("0", window.get());
    layout->addWidget(button);
    layout->addWidget(edit);
    layout->addWidget(label);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    window->show();
    QCoreApplication::processEvents();
  }

  void PostKey(QWidget* widget, Qt::Key key, const QString& text) {
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
  }

  std::unique_ptr<QWidget> window;
  QPushButton* button;
  QLineEdit* edit;
  QLabel* label;
  int clicks = 0;
};

TEST_F(RunHoldTest, InputDuringTheRunIsDroppedWhilePaintsAndTimersGoOn) {
  int paints = 0, timers = 0;
  platform::EventHook paintHook(QEvent::Paint, [&] { ++paints; });
  label->installEventFilter(&paintHook);
  {
    RunHold hold;
    EXPECT_TRUE(RunHold::Active());
    platform::PostClick(button);
    PostKey(edit, Qt::Key_X, "x");
    QTimer::singleShot(0, [&] { ++timers; });
    label->setText("10");
    label->update();
    PaintPending();  // a run's paint: processes what is queued
    EXPECT_EQ(timers, 1);
    EXPECT_GE(paints, 1);
    // Input still queued when the run ends is dropped too, not replayed.
    platform::PostClick(button);
    PostKey(edit, Qt::Key_Y, "y");
  }
  EXPECT_FALSE(RunHold::Active());
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(edit->text(), "");

  // Once the run is over, input reaches the window again.
  platform::PostClick(button);
  PostKey(edit, Qt::Key_Z, "z");
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edit->text(), "z");
}

TEST_F(RunHoldTest, ABoxTheRunOpensTakesItsAnswer) {
  RunHold outer;
  RunHold inner;  // holds nest
  QDialog box(window.get());
  auto* ok = new QPushButton("OK", &box);
  QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
  QTimer::singleShot(0, [&] {
    platform::PostClick(button);  // the window behind the box
    platform::PostClick(ok);
  });
  QTimer::singleShot(5000, &box, &QDialog::reject);  // a dropped answer would leave the box open
  EXPECT_EQ(box.exec(), QDialog::Accepted);
  EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace common
