#pragma once
// A left click on a cell of a window's price ladder, through the ladder's
// viewport as the window system delivers it. A column or row the layout
// hides by the settings is shown first: the press's own rules are checked.
#include <QPoint>
#include <memory>
#include <QTest>

#include "tests/support/quicktrade/QuickTradeTestView.h"

inline void PressLadderCell(TfrmQuickTrade& w, int col, int row)
{
    TLadderView* grid = QTView(w).gridX();
    if (grid->isColumnHidden(col)) {
        grid->setColumnHidden(col, false);
        if (grid->columnWidth(col) < 10) grid->setColumnWidth(col, 30);
    }
    if (grid->isRowHidden(row)) {
        grid->setRowHidden(row, false);
        if (grid->rowHeight(row) < 10) grid->setRowHeight(row, 20);
    }
    const QPoint at = grid->visualRect(w.Core().gridX().index(row, col)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
}
inline void PressLadderCell(TfrmQuickTrade* w, int col, int row) { PressLadderCell(*w, col, row); }
inline void PressLadderCell(const std::unique_ptr<TfrmQuickTrade>& w, int col, int row) { PressLadderCell(*w, col, row); }
