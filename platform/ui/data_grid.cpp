/*
 * A QTableWidget with one column per GridColumn, each cell holding an item, a centred check box or
 * a combo box according to its kind. All three routes of change, item edits, toggles and index
 * changes, emit CellEdit with 1-based coordinates and byUser = !programChange_. SetCell raises
 * programChange_ for the duration of its write and then restores the old value, so a SetCell made
 * inside a CellEdit handler keeps the flag the outer call set. Cell, CheckBox and DropDown all
 * turn the 1-based address back into the widget's 0-based one.
 */
#include "data_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <algorithm>

namespace platform {

DataGrid::DataGrid(std::vector<GridColumn> columns, int rows, QWidget* parent)
    : QTableWidget(rows, static_cast<int>(columns.size()), parent), columns_(std::move(columns)) {
  verticalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);

  for (int c = 0; c < DataCols(); ++c) {
    const GridColumn& column = columns_[c];
    setHorizontalHeaderItem(c, new QTableWidgetItem(column.heading));
    setColumnWidth(c, column.width);
    for (int r = 0; r < rows; ++r) {
      switch (column.kind) {
        case CellKind::Text: {
          auto* item = new QTableWidgetItem;
          // Leaving out Qt::ItemIsEditable makes the cell selectable but not editable.
          if (column.readOnly) item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
          setItem(r, c, item);
          break;
        }
        case CellKind::Check: {
          // A check box centred in its cell.
          auto* holder = new QWidget;
          auto* box = new QCheckBox(holder);
          auto* centre = new QHBoxLayout(holder);
          centre->setContentsMargins(0, 0, 0, 0);
          centre->addWidget(box, 0, Qt::AlignCenter);
          setCellWidget(r, c, holder);
          // c and r are captured 0-based and sent 1-based, so the first cell reports (1, 1).
          connect(box, &QCheckBox::toggled, this, [this, c, r](bool) { emit CellEdit(c + 1, r + 1, !programChange_); });
          break;
        }
        case CellKind::DropDown: {
          auto* combo = new QComboBox;
          combo->setEditable(false);
          combo->setMaxVisibleItems(10);
          combo->setFrame(false);
          // The entries are added and the first is chosen before the signal is connected, so
          // building the combo raises no CellEdit.
          combo->addItems(column.dropDownItems);
          combo->setCurrentIndex(column.dropDownItems.isEmpty() ? -1 : 0);
          combo->setFocusPolicy(Qt::StrongFocus);
          setCellWidget(r, c, combo);
          connect(combo, &QComboBox::currentIndexChanged, this,
                  [this, c, r](int) { emit CellEdit(c + 1, r + 1, !programChange_); });
          break;
        }
      }
    }
  }
  // Compact rows, tall enough for the text and for a drop-down control.
  int rowHeight = fontMetrics().height() + 6;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < DataCols(); ++c)
      if (QWidget* w = cellWidget(r, c)) rowHeight = std::max(rowHeight, w->sizeHint().height());
  verticalHeader()->setDefaultSectionSize(rowHeight);

  // Connected only after every cell exists, so filling the grid raises no CellEdit through this
  // route.
  connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    emit CellEdit(item->column() + 1, item->row() + 1, !programChange_);
  });
}

QString DataGrid::Cell(int col, int row) const {
  if (!InGrid(col, row)) return {};
  switch (columns_[col - 1].kind) {
    case CellKind::Text:
      return item(row - 1, col - 1)->text();
    case CellKind::Check:
      // A check cell reads "1" or "0", matching what SetCell accepts.
      return CheckBox(col, row)->isChecked() ? "1" : "0";
    case CellKind::DropDown:
      return DropDown(col, row)->currentText();
  }
  return {};
}

void DataGrid::SetCell(int col, int row, const QString& value) {
  if (!InGrid(col, row)) return;
  const bool wasProgramChange = programChange_;
  programChange_ = true;
  switch (columns_[col - 1].kind) {
    case CellKind::Text:
      item(row - 1, col - 1)->setText(value);
      break;
    case CellKind::Check:
      CheckBox(col, row)->setChecked(value == "1");
      break;
    case CellKind::DropDown: {
      QComboBox* combo = DropDown(col, row);
      // findText answers -1 for a missing text, and index -1 leaves the combo with no entry
      // chosen.
      combo->setCurrentIndex(combo->findText(value, Qt::MatchExactly));
      break;
    }
  }
  programChange_ = wasProgramChange;
}

QComboBox* DataGrid::DropDown(int col, int row) const {
  if (!InGrid(col, row) || columns_[col - 1].kind != CellKind::DropDown) return nullptr;
  return qobject_cast<QComboBox*>(cellWidget(row - 1, col - 1));
}

QCheckBox* DataGrid::CheckBox(int col, int row) const {
  if (!InGrid(col, row) || columns_[col - 1].kind != CellKind::Check) return nullptr;
  // The check box is the child of the holder widget that centres it, not the cell widget itself.
  return cellWidget(row - 1, col - 1)->findChild<QCheckBox*>();
}

QSize DataGrid::FullSize() const {
  // The frame counts twice, once on each side; the vertical header is hidden and adds no width.
  int width = 2 * frameWidth();
  for (int c = 0; c < columnCount(); ++c) width += columnWidth(c);
  int height = 2 * frameWidth() + horizontalHeader()->sizeHint().height();
  for (int r = 0; r < rowCount(); ++r) height += rowHeight(r);
  return {width, height};
}

}  // namespace platform
