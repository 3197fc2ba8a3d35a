#pragma once
// A grid of texts with an object per cell, as the quick-trade windows keep
// their ladder (gridX) and summary (SG01). A cell tells its views only when
// its text or object really changes, so a refresh that finds nothing new
// paints nothing. Main thread.
#include <QAbstractTableModel>
#include <QString>
#include <set>
#include <vector>

// What a cell can carry besides its text: the touch order of a touch column
// or the order of an own-order column.
struct TCellObject {
    enum TKind { coNone, coTouch, coOdr, coXOdr };
    TKind Kind = coNone;
    const void* Object = nullptr;
    bool operator==(const TCellObject&) const = default;
};

class TCellGrid : public QAbstractTableModel {
    Q_OBJECT
public:
    TCellGrid(int colCount, int rowCount, QObject* parent = nullptr);

    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    // Cells of new rows are empty; cells of rows cut off are gone.
    void SetRowCount(int rows);

    // "" outside the grid.
    QString Cells(int col, int row) const;
    TCellObject Objects(int col, int row) const;

    // SetCellEx: the text, through DispStr, when it differs from the cell;
    // false (and the log told) when the cell cannot be written.
    bool SetCellEx(int col, int row, const QString& text);
    // The object when it differs from the cell's.
    bool SetObject(int col, int row, const TCellObject& object);
    // Empties the texts and objects of every row from row on.
    void ClearRowsFrom(int row);
    // The rows of a column whose text is not empty, lowest first.
    const std::set<int>& FilledRows(int col) const { return filled_[size_t(col)]; }

    // QAbstractTableModel: the text as display, the object kind as user role.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct TCell {
        QString Text;
        TCellObject Object;
    };
    bool Inside(int col, int row) const { return col >= 0 && col < colCount_ && row >= 0 && row < rowCount_; }
    TCell& At(int col, int row) { return cells_[size_t(row) * size_t(colCount_) + size_t(col)]; }
    const TCell& At(int col, int row) const { return cells_[size_t(row) * size_t(colCount_) + size_t(col)]; }

    int colCount_;
    int rowCount_;
    std::vector<TCell> cells_;
    // Per column, so clearing a column visits only what it holds.
    std::vector<std::set<int>> filled_;
};
