/*
 * Stores a table of cells in one row-major vector and tells attached views about real changes
 * through the Qt model signals. Beside the cells it keeps, per column, an ordered set of the rows
 * that hold text. Writing, clearing and shrinking update both together, so a caller can walk a
 * column's filled rows without scanning the grid.
 */
#include "quicktrade/ladder/CellGrid.h"

#include <exception>
#include "common/Sinks.h"
#include "common/TextUtil.h"

TCellGrid::TCellGrid(int colCount, int rowCount, QObject* parent)
    : QAbstractTableModel(parent),
      colCount_(colCount),
      rowCount_(rowCount),
      cells_(size_t(colCount) * size_t(rowCount)),
      filled_(size_t(colCount))
{
}

void TCellGrid::SetRowCount(int rows)
{
    // A negative count becomes 0. Since the cells lie row by row and the column count is fixed,
    // resizing at the end leaves the remaining rows where they were.
    rows = std::max(rows, 0);
    if (rows == rowCount_) return;
    if (rows > rowCount_) {
        beginInsertRows(QModelIndex(), rowCount_, rows - 1);
        cells_.resize(size_t(rows) * size_t(colCount_));
        rowCount_ = rows;
        endInsertRows();
        return;
    }
    beginRemoveRows(QModelIndex(), rows, rowCount_ - 1);
    cells_.resize(size_t(rows) * size_t(colCount_));
    // Without this the row sets would still name rows that are cut off.
    for (auto& col : filled_) col.erase(col.lower_bound(rows), col.end());
    rowCount_ = rows;
    endRemoveRows();
}

QString TCellGrid::Cells(int col, int row) const { return Inside(col, row) ? At(col, row).Text : QString(); }

TCellObject TCellGrid::Objects(int col, int row) const
{
    return Inside(col, row) ? At(col, row).Object : TCellObject();
}

bool TCellGrid::SetCellEx(int col, int row, const QString& text)
{
    try {
        if (!Inside(col, row)) throw std::out_of_range("cell");
        const QString shown = DispStr(text);
        TCell& cell = At(col, row);
        // Compared after DispStr, since that form is what is stored; an unchanged cell counts as
        // success.
        if (cell.Text == shown) return true;
        cell.Text = shown;
        if (shown.isEmpty()) filled_[size_t(col)].erase(row);
        else filled_[size_t(col)].insert(row);
        const QModelIndex at = index(row, col);
        emit dataChanged(at, at, {Qt::DisplayRole});
        return true;
    } catch (const std::exception&) {
        QelLog(QStringLiteral("SetCellEx.Exit 1.") + QString::number(col) + u',' + QString::number(row));
        return false;
    }
}

bool TCellGrid::SetObject(int col, int row, const TCellObject& object)
{
    if (!Inside(col, row)) return false;
    TCell& cell = At(col, row);
    if (cell.Object == object) return true;
    cell.Object = object;
    const QModelIndex at = index(row, col);
    emit dataChanged(at, at, {Qt::UserRole});
    return true;
}

void TCellGrid::ClearRowsFrom(int row)
{
    row = std::max(row, 0);
    if (row >= rowCount_) return;
    for (int r = row; r < rowCount_; ++r)
        for (int c = 0; c < colCount_; ++c) At(c, r) = TCell();
    for (auto& col : filled_) col.erase(col.lower_bound(row), col.end());
    // One signal covers the whole block, and without a role list views take every role as changed.
    emit dataChanged(index(row, 0), index(rowCount_ - 1, colCount_ - 1));
}

int TCellGrid::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rowCount_; }

int TCellGrid::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : colCount_; }

QVariant TCellGrid::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !Inside(index.column(), index.row())) return QVariant();
    const TCell& cell = At(index.column(), index.row());
    if (role == Qt::DisplayRole) return cell.Text;
    // Views get the kind; the object pointer itself is read through Objects.
    if (role == Qt::UserRole) return int(cell.Object.Kind);
    return QVariant();
}
