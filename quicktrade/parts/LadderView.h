#pragma once
// The ladder grid of a price-ladder window and the delegate painting its
// cells from what the window's core answers (colours, alignment, the
// limit-up cell, the last-price line). Main thread.
#include <QStyledItemDelegate>
#include <QTableView>
#include <memory>
#include <vector>
#include "quicktrade/ladder/LadderCells.h"

class TLadderCellImages;
class TQuickTradeCore;

// Paints one ladder cell.
class TLadderDelegate : public QStyledItemDelegate {
public:
    explicit TLadderDelegate(TQuickTradeCore& core, QObject* parent = nullptr);
    ~TLadderDelegate() override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The cell at r in the view's font, from a picture of the same look
    // drawn once: a quote repaints the same few texts and colours over and
    // over, and laying out and rasterising them again is most of the cost.
    void PaintCell(QPainter& painter, const QRect& r, int col, int row, const QFont& font) const;
    // The colours the price cell of a rung row was last painted in; false
    // when it was not painted since the ladder was laid out.
    bool PaintedPriceColors(int row, TCellColors& colors) const;

private:
    TQuickTradeCore& core_;
    std::unique_ptr<TLadderCellImages> images_;
    // By row; Painted false where nothing was painted.
    struct TPaintedPrice {
        TCellColors Colors;
        bool Painted = false;
    };
    mutable std::vector<TPaintedPrice> paintedPrices_;
};

// The ladder grid; it stamps each paint with the rows it covered.
class TLadderView : public QTableView {
    Q_OBJECT
public:
    explicit TLadderView(QWidget* parent = nullptr);
    // The first rung in sight, under the fixed rows.
    int FirstVisibleRow() const;
    // The row at the top, under the fixed rows, with the scroll range brought up to the rows first.
    void ScrollToRow(int row);
    // The fixed rows (header, limits, subtotal) stay at the top while the rungs scroll under them.
    int PinnedHeight() const;
    QModelIndex indexAt(const QPoint& pos) const override;
    QRect visualRect(const QModelIndex& index) const override;
    // A rung is brought into sight below the fixed rows.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    // After a paint of the rows from first to last.
    void Painted(int firstRow, int lastRow);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

signals:
    void Resized();
    // A left press on a cell.
    void CellPressed(int col, int row);
};
