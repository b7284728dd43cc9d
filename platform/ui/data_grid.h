// A small grid of text, check-box and drop-down cells with a heading row: the stand-in for the
// grid component the windows were designed with. Cells are addressed from 1, column first, as
// the windows count them. A check cell reads "1" when ticked and "0" when not; a drop-down cell
// reads the text of its chosen entry.
//
// Every change of a cell raises CellEdit with the column, the row and whether a person made it
// (true) or the program did through SetCell (false), so a handler that changes other cells in
// answer does not answer its own changes.
#pragma once

#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <vector>

class QCheckBox;
class QComboBox;

namespace platform {

enum class CellKind { Text, Check, DropDown };

struct GridColumn {
  QString heading;
  int width = 64;               // pixels
  CellKind kind = CellKind::Text;
  QStringList dropDownItems;    // the entries of a drop-down column, in order
  bool readOnly = false;        // text columns only
};

class DataGrid : public QTableWidget {
  Q_OBJECT

 public:
  DataGrid(std::vector<GridColumn> columns, int rows, QWidget* parent = nullptr);

  int DataCols() const { return static_cast<int>(columns_.size()); }
  int DataRows() const { return rowCount(); }

  // The cell's value; empty for a cell outside the grid.
  QString Cell(int col, int row) const;
  // Sets the cell's value as the program; raises CellEdit(col, row, false) when it changes.
  // A check cell is ticked by "1" and cleared by anything else; a drop-down cell takes the entry
  // with that text, or no entry when the list has none.
  void SetCell(int col, int row, const QString& value);

  // The controls of check and drop-down cells, or nullptr for other cells: what a person
  // clicks to tick a cell or pick an entry.
  QCheckBox* CheckBox(int col, int row) const;
  QComboBox* DropDown(int col, int row) const;

  // The size that shows the heading and every row and column without scrolling.
  QSize FullSize() const;

 signals:
  void CellEdit(int col, int row, bool byUser);

 private:
  bool InGrid(int col, int row) const { return col >= 1 && col <= DataCols() && row >= 1 && row <= DataRows(); }

  std::vector<GridColumn> columns_;
  bool programChange_ = false;
};

}  // namespace platform
