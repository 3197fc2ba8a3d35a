/*
 * Holds captions, values and explanations as rows of plain text and gives the views each text with
 * its colour, alignment and font. New captions or another row count reset the whole model, while a
 * changed cell is signalled alone. Positions out of range read as empty and are ignored on
 * writing.
 */
#include "views/margin/XPLGridModel.h"

#include <QColor>
#include <QFont>

TXPLGridModel::TXPLGridModel(QObject* parent) : QAbstractTableModel(parent) { bold_.setBold(true); }

void TXPLGridModel::SetFont(const QFont& font)
{
    bold_ = font;
    bold_.setBold(true);
    // An empty model has no last row to name, so the signal is left out.
    if (!rows_.empty()) emit dataChanged(index(0, colValue), index(rowCount() - 1, colValue), {Qt::FontRole});
}

void TXPLGridModel::SetRows(const QStringList& caps, const QStringList& rems)
{
    beginResetModel();
    // Drops the old values too; an explanation list shorter than the captions leaves the rest
    // empty.
    rows_.assign(size_t(caps.size()), {});
    for (qsizetype r = 0; r < caps.size(); ++r) {
        rows_[size_t(r)][colCap] = caps[r];
        rows_[size_t(r)][colRem] = rems.value(r);
    }
    endResetModel();
}

void TXPLGridModel::SetRowCount(int rows)
{
    // An equal count must not reset the model, as a reset makes the views drop their state.
    if (rows < 0 || size_t(rows) == rows_.size()) return;
    beginResetModel();
    rows_.resize(size_t(rows));
    endResetModel();
}

QString TXPLGridModel::Cell(int row, int col) const
{
    if (row < 0 || size_t(row) >= rows_.size() || col < 0 || col >= colCount) return {};
    return rows_[size_t(row)][size_t(col)];
}

void TXPLGridModel::SetCell(int row, int col, const QString& text)
{
    if (row < 0 || size_t(row) >= rows_.size() || col < 0 || col >= colCount) return;
    QString& cell = rows_[size_t(row)][size_t(col)];
    // Rewriting the same text causes no repaint.
    if (cell == text) return;
    cell = text;
    emit dataChanged(index(row, col), index(row, col));
}

void TXPLGridModel::ClearColumn(int col)
{
    for (int r = 0; r < rowCount(); ++r) SetCell(r, col, QString());
}

// A table has no rows below a cell, hence 0 for a valid parent.
int TXPLGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int TXPLGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : colCount; }

QVariant TXPLGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole: return Cell(index.row(), c);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignTop | (c == colRem ? Qt::AlignLeft : Qt::AlignRight));
    case Qt::ForegroundRole:
        if (c == colValue) return QColor(Qt::darkBlue);
        if (c == colRem) return QColor(Qt::gray);
        return {};
    case Qt::FontRole:
        return c == colValue ? QVariant(bold_) : QVariant();
    default: return {};
    }
}
