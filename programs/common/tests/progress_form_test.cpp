// The progress window shared by both programs: what it shows, and that a run's repaint step puts
// a freshly shown window on screen without the run returning to the message loop.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QWindow>

#include "percent_meter.h"
#include "progress_form.h"
#include "test_application.h"

namespace common {
namespace {

// Remembers the counter's text at each paint of the counter label.
class PaintWatch : public QObject {
 public:
  std::vector<QString> painted;
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted.push_back(static_cast<QLabel*>(object)->text());
    return false;
  }
};

TEST(ProgressFormTest, ShowsCaptionCounterAndMeterUnderEachProgramsNames) {
  platform::TestApplication();
  TProgressForm form;
  EXPECT_EQ(form.windowTitle(), "Progress Meter");
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMinMaxButtonsHint);
  EXPECT_EQ(form.CountText(), "0");
  form.SetCaption("Analyzing Data....");
  form.SetCount(1234567890123);
  form.SetPercent(142);
  EXPECT_EQ(form.findChild<QGroupBox*>("StaticText")->title(), "Analyzing Data....");
  EXPECT_EQ(form.findChild<QLabel*>("ProgressLabel")->text(), "1234567890123");
  EXPECT_EQ(form.findChild<platform::PercentMeter*>("ProgressMeter")->Text(), "100%");
  ASSERT_NE(form.findChild<QLabel*>("ProgressMeterLabel"), nullptr);
  EXPECT_EQ(form.findChild<QLabel*>("ProgressMeterLabel")->text(), "Progress:");

  form.ShowMeter(false);
  EXPECT_FALSE(form.MeterShown());
  form.ShowMeter(true);
  EXPECT_TRUE(form.MeterShown());

  TProgressForm named(nullptr, {"GroupBox1", "Label3", "Label2", "ProgressBar"});
  named.SetCount(7);
  EXPECT_EQ(named.findChild<QLabel*>("Label3")->text(), "7");
  EXPECT_NE(named.findChild<QGroupBox*>("GroupBox1"), nullptr);
  EXPECT_NE(named.findChild<QLabel*>("Label2"), nullptr);
  EXPECT_NE(named.findChild<platform::PercentMeter*>("ProgressBar"), nullptr);
}

TEST(ProgressFormTest, RepaintPutsAFreshlyShownWindowOnScreenWithTheCurrentCount) {
  platform::TestApplication();
  TProgressForm form;
  PaintWatch watch;
  form.findChild<QLabel*>("ProgressLabel")->installEventFilter(&watch);
  form.show();
  form.SetCount(10);
  form.Repaint();  // the run never returns to the message loop in between
  ASSERT_NE(form.windowHandle(), nullptr);
  EXPECT_TRUE(form.windowHandle()->isExposed());
  ASSERT_FALSE(watch.painted.empty()) << "the window was never painted";
  EXPECT_EQ(watch.painted.back(), "10");

  form.SetCount(20);
  form.Repaint();
  EXPECT_EQ(watch.painted.back(), "20");
}

TEST(ProgressFormTest, ClosesOnlyWhenTheRunHidesIt) {
  platform::TestApplication();
  TProgressForm form;
  form.show();
  form.Repaint();
  EXPECT_FALSE(form.close());  // the window system's close request
  static_cast<QDialog&>(form).reject();  // Esc
  EXPECT_TRUE(form.isVisible());
  form.hide();
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace common
