// Button pictures with their transparent colour, and the virtual list box's selection gestures.
#include <gtest/gtest.h>

#include <QBitmap>
#include <QImage>
#include <QTemporaryDir>
#include <set>

#include "button_picture.h"
#include "test_application.h"
#include "virtual_list_box.h"

namespace platform {
namespace {

// Tests how a button picture takes its transparent colour from the image, and how the virtual list
// box turns clicks into selection calls to its owner, which here keeps the selection in a set.
// Each test starts the shared test application first, because pixmaps and widgets need one.
TEST(ButtonPicture, TheBottomLeftColourIsTransparent) {
  TestApplication();
  QTemporaryDir dir;
  QImage image(4, 4, QImage::Format_RGB32);
  // The 4 by 4 field is magenta, so pixel (0, 3), the bottom-left corner, carries the field
  // colour, and the black pixel at (1, 1) is the only one drawn.
  image.fill(QColor(255, 0, 255));
  image.setPixelColor(1, 1, Qt::black);
  const QString path = dir.filePath("glyph.bmp");
  ASSERT_TRUE(image.save(path, "BMP"));
  const QPixmap picture = LoadButtonPicture(path.toStdString());
  ASSERT_FALSE(picture.isNull());
  const QImage mask = picture.mask().toImage();
  EXPECT_NE(mask.pixelColor(1, 1), mask.pixelColor(0, 3));  // the drawn pixel stays, the field goes
  // (3, 0) has the field colour too, so it must be masked the same way as the bottom-left corner.
  EXPECT_EQ(mask.pixelColor(3, 0), mask.pixelColor(0, 3));
  // A missing file gives a null picture.
  EXPECT_TRUE(LoadButtonPicture(dir.filePath("none.bmp").toStdString()).isNull());
}

TEST(VirtualListBox, AsksItsOwnerAndReportsSelections) {
  TestApplication();
  VirtualListBox box;
  std::set<int> selected;
  box.OnGetItem = [](int i) { return "line " + std::to_string(i); };
  box.OnIsSelected = [&](int i) { return selected.count(i) > 0; };
  box.OnSelect = [&](int i, bool on) {
    // Index -1 stands for every line: clear the set, then fill it with every line when selecting.
    if (i < 0) {
      selected.clear();
      if (on)
        for (int k = 0; k < box.NumItems(); ++k) selected.insert(k);
    } else if (on) {
      selected.insert(i);
    } else {
      selected.erase(i);
    }
  };
  box.SetNumItems(6);
  EXPECT_EQ(box.LineText(4), "line 4");
  EXPECT_EQ(box.LineText(6), "");
  box.ClickLine(1, Qt::NoModifier);
  // The plain click on 1 set the anchor, so Shift+click on 3 clears the set and selects 1 to 3.
  box.ClickLine(3, Qt::ShiftModifier);
  EXPECT_EQ(selected, (std::set<int>{1, 2, 3}));
  // Ctrl+click asks whether 2 is selected and turns it off, leaving {1, 3}.
  box.ClickLine(2, Qt::ControlModifier);
  EXPECT_EQ(selected, (std::set<int>{1, 3}));
  box.ClickLine(5, Qt::NoModifier);
  EXPECT_EQ(selected, std::set<int>{5});
  EXPECT_EQ(box.ItemIndex(), 5);
  // SelectAll(true) reaches the owner as index -1, so all six lines go into the set.
  box.SelectAll(true);
  EXPECT_EQ(selected.size(), 6u);
  // Setting a new count puts the current line back to none.
  box.SetNumItems(0);
  EXPECT_EQ(box.ItemIndex(), -1);
}

}  // namespace
}  // namespace platform
