/*
 * Answers whether a window has the stay-on-top flag, and fits each grid column to its widest
 * header or cell text.
 */
#include "common/widgets/GridUtil.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <QWidget>

#include <algorithm>

bool IsTopMost(const QWidget* window) { return window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void AutoSizeGridCols(QTableView* grid)
{
    if (!grid || !grid->model()) return;
    const QAbstractItemModel* model = grid->model();
    const QFontMetrics fm(grid->font());
    const int lineWidth = grid->showGrid() ? 1 : 0;
    for (int col = 0; col < model->columnCount(); ++col) {
        // Starting from the header keeps a column readable when the model has no rows.
        int widest = fm.horizontalAdvance(model->headerData(col, Qt::Horizontal).toString());
        for (int row = 0; row < model->rowCount(); ++row)
            widest = std::max(widest, fm.horizontalAdvance(model->index(row, col).data().toString()));
        // With grid lines shown, a widest text of 60 pixels gives 60 + 10 + 1 = 71.
        const int width = widest + 10 + lineWidth;
        if (grid->columnWidth(col) != width) grid->setColumnWidth(col, width);
    }
}
