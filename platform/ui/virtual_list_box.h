// A virtual list box: a list that holds no texts of its own. It knows only its number of lines
// and asks its owner, through the On... callbacks, for each visible line's text, text colour and
// selection mark, and tells the owner when the user selects lines (index -1 stands for all of
// them) or double-clicks. A header line stands above the lines. Several lines may be selected:
// a click selects one line, Ctrl+click turns one over, Shift+click selects a range, Ctrl+A all.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <functional>
#include <string>

class QLabel;
class QListView;
class QModelIndex;

namespace platform {

class VirtualListModel;

class VirtualListBox : public QFrame {
  Q_OBJECT

 public:
  explicit VirtualListBox(QWidget* parent = nullptr);

  // Texts are Windows-1252 bytes.
  std::function<std::string(int index)> OnGetItem;
  std::function<void(int index, QColor& text, QColor& background)> OnGetItemColor;
  std::function<bool(int index)> OnIsSelected;
  std::function<void(int index, bool selected)> OnSelect;
  std::function<void()> OnDblClick;

  void SetHeader(const QString& header);
  QString Header() const;

  int NumItems() const { return numItems_; }
  // Sets the number of lines; the current line goes back to none (-1).
  void SetNumItems(int count);
  // The current line (the last one clicked), or -1.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  // Repaints the visible lines at once.
  void Repaint();

  // The text of a line as shown (for tests and the screenshot check).
  QString LineText(int index) const;

  // What a click of the user does (also used by tests): modifiers as Qt gives them.
  void ClickLine(int index, Qt::KeyboardModifiers modifiers);
  void DoubleClickLine(int index);
  void SelectAll(bool selected);

  QListView* View() const { return view_; }
  QLabel* HeaderLabel() const { return header_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class VirtualListModel;
  QLabel* header_;
  QListView* view_;
  VirtualListModel* model_;
  int numItems_ = 0;
  int itemIndex_ = -1;
  int anchor_ = -1;
};

}  // namespace platform
