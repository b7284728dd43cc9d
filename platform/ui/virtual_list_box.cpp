/*
 * Implements the virtual list box on a Qt list view whose model and painter hold no data and ask
 * the box's owner for it. The model gives only the line count and each line's text and colour. The
 * delegate paints each line with the owner's colours and selection mark, and draws a dotted focus
 * frame on the current line. Qt's own selection is turned off; instead, event filters on the view
 * and its viewport turn mouse presses, double-clicks and arrow or select-all keys into ClickLine,
 * DoubleClickLine and SelectAll. These keep the current line and the Shift anchor in the box and
 * report every change through OnSelect.
 */
#include "virtual_list_box.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "window_text.h"

namespace platform {

// A friend of the box, so it reads the line count straight from numItems_.
class VirtualListModel : public QAbstractListModel {
 public:
  explicit VirtualListModel(VirtualListBox* box) : QAbstractListModel(box), box_(box) {}

  // The list is flat: a valid parent has no children.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : box_->numItems_; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const int row = index.row();
    switch (role) {
      case Qt::DisplayRole: return box_->LineText(row);
      // Only the text colour is used here; the background the owner picks is painted by the
      // delegate.
      case Qt::ForegroundRole: {
        QColor text = box_->palette().color(QPalette::Text);
        QColor background = box_->palette().color(QPalette::Base);
        if (box_->OnGetItemColor) box_->OnGetItemColor(row, text, background);
        return text;
      }
      default: return {};
    }
  }

  // Beginning and ending a reset with nothing in between makes every view ask again for the row
  // count and for all data.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  VirtualListBox* box_;
};

namespace {

// Paints a line from the owner's answers: its colour, and the selection mark the owner keeps.
class LineDelegate : public QStyledItemDelegate {
 public:
  LineDelegate(VirtualListBox* box) : QStyledItemDelegate(box), box_(box) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    QColor text = option.palette.color(QPalette::Text);
    QColor background = option.palette.color(QPalette::Base);
    if (box_->OnGetItemColor) box_->OnGetItemColor(row, text, background);
    // Without an OnIsSelected callback, no line is ever painted as selected.
    const bool selected = box_->OnIsSelected && box_->OnIsSelected(row);
    // The palette's highlight colours replace the owner's colours on a selected line.
    if (selected) {
      background = option.palette.color(QPalette::Highlight);
      text = option.palette.color(QPalette::HighlightedText);
    }
    painter->fillRect(option.rect, background);
    painter->setPen(text);
    painter->setFont(option.font);
    painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    // The dotted frame marks the current line only while the list has the keyboard focus.
    if (row == box_->ItemIndex() && box_->View()->hasFocus()) {
      painter->setPen(QPen(text, 1, Qt::DotLine));
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
  }

 private:
  VirtualListBox* box_;
};

}  // namespace

VirtualListBox::VirtualListBox(QWidget* parent)
    : QFrame(parent), header_(new QLabel), view_(new QListView), model_(new VirtualListModel(this)) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  header_->setObjectName("Header");
  header_->setAutoFillBackground(true);
  header_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  view_->setObjectName("Lines");
  view_->setModel(model_);
  view_->setItemDelegate(new LineDelegate(this));
  view_->setUniformItemSizes(true);
  view_->setSelectionMode(QAbstractItemView::NoSelection);  // the owner keeps the selection
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setFrameStyle(QFrame::NoFrame);
  // Mouse events reach the viewport, while key events reach the view itself, so both need the
  // filter.
  view_->viewport()->installEventFilter(this);
  view_->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(header_);
  layout->addWidget(view_, 1);
}

void VirtualListBox::SetHeader(const QString& header) { header_->setText(header); }
QString VirtualListBox::Header() const { return header_->text(); }

void VirtualListBox::SetNumItems(int count) {
  // A negative count becomes 0. The current line and the anchor are dropped because their old
  // indices may not exist any more.
  numItems_ = count < 0 ? 0 : count;
  itemIndex_ = -1;
  anchor_ = -1;
  model_->Reset();
}

void VirtualListBox::SetItemIndex(int index) {
  // An index outside the lines, for example 6 when there are 6 lines, gives no current line.
  itemIndex_ = index >= 0 && index < numItems_ ? index : -1;
  if (itemIndex_ >= 0) view_->scrollTo(model_->index(itemIndex_, 0));
  view_->viewport()->update();
}

void VirtualListBox::Repaint() {
  // The texts may all have changed: the view asks again for every visible line.
  emit model_->dataChanged(model_->index(0, 0), model_->index(numItems_ > 0 ? numItems_ - 1 : 0, 0));
  // repaint() paints at once, where update() would wait for the event loop.
  view_->viewport()->repaint();
}

QString VirtualListBox::LineText(int index) const {
  // Reads empty when there is no callback or the index is outside 0 to count - 1.
  if (!OnGetItem || index < 0 || index >= numItems_) return {};
  return FromCp1252(OnGetItem(index));
}

void VirtualListBox::ClickLine(int index, Qt::KeyboardModifiers modifiers) {
  // A click outside the lines changes nothing, not even the current line.
  if (index < 0 || index >= numItems_) return;
  if (OnSelect) {
    if (modifiers & Qt::ShiftModifier) {
      // Shift moves no anchor. With the anchor at 1, Shift+click on 3 gives 1 to 3, and a later
      // Shift+click on 0 gives 0 to 1. With no anchor yet, the range is just the clicked line.
      const int from = anchor_ >= 0 ? anchor_ : index;
      // Shift alone replaces the selection; Shift+Ctrl adds the range to it.
      if (!(modifiers & Qt::ControlModifier)) OnSelect(-1, false);
      for (int i = std::min(from, index); i <= std::max(from, index); ++i) OnSelect(i, true);
    } else if (modifiers & Qt::ControlModifier) {
      // The line is turned over by asking the owner; with no OnIsSelected callback, it is always
      // selected.
      OnSelect(index, !(OnIsSelected && OnIsSelected(index)));
      anchor_ = index;
    } else {
      OnSelect(-1, false);
      OnSelect(index, true);
      anchor_ = index;
    }
  }
  // The current line moves even when no OnSelect callback is set.
  itemIndex_ = index;
  view_->viewport()->update();
}

void VirtualListBox::DoubleClickLine(int index) {
  // An out-of-range index keeps the current line, but the owner is still told of the double-click.
  if (index >= 0 && index < numItems_) itemIndex_ = index;
  if (OnDblClick) OnDblClick();
}

void VirtualListBox::SelectAll(bool selected) {
  if (OnSelect) OnSelect(-1, selected);
  view_->viewport()->update();
}

bool VirtualListBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        const QModelIndex at = view_->indexAt(mouse->position().toPoint());
        if (at.isValid()) ClickLine(at.row(), mouse->modifiers());
        // Focus goes to the view so that the next keys reach this filter and the focus frame
        // shows.
        view_->setFocus();
        // The press is consumed so that the list view does no handling of its own.
        return true;
      }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QModelIndex at = view_->indexAt(mouse->position().toPoint());
      if (at.isValid()) DoubleClickLine(at.row());
      // A double-click is consumed even over empty space below the lines.
      return true;
    }
  } else if (watched == view_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::SelectAll)) {
      SelectAll(true);
      return true;
    }
    int next = -1;
    if (key->key() == Qt::Key_Down) next = std::min(itemIndex_ + 1, numItems_ - 1);
    if (key->key() == Qt::Key_Up) next = std::max(itemIndex_ - 1, 0);
    // With no lines, Up would still give 0, so the count is checked as well.
    if (next >= 0 && numItems_ > 0) {
      // The key's modifiers go along, so Shift+Down extends the range from the anchor like a
      // Shift+click.
      ClickLine(next, key->modifiers());
      view_->scrollTo(model_->index(next, 0));
      return true;
    }
  }
  // All other events go on to their normal handling.
  return QFrame::eventFilter(watched, event);
}

}  // namespace platform
