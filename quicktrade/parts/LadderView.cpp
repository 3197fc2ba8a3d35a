#include "quicktrade/parts/LadderView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include "quicktrade/ladder/LadderCellImages.h"
#include "quicktrade/ladder/QuickTradeCore.h"

// ---- TLadderDelegate ------------------------------------------------------------

TLadderDelegate::TLadderDelegate(TQuickTradeCore& core, QObject* parent)
    : QStyledItemDelegate(parent), core_(core), images_(std::make_unique<TLadderCellImages>())
{
}

TLadderDelegate::~TLadderDelegate() = default;

void TLadderDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    PaintCell(*painter, option.rect, index.column(), index.row(), option.font);
    painter->restore();
}

// ---- TLadderView ----------------------------------------------------------------

TLadderView::TLadderView(QWidget* parent) : QTableView(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
    // The paint covers the whole viewport itself (cells, and the blank
    // beyond them), so Qt's fill of its background before each paint is waste.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

int TLadderView::FirstVisibleRow() const
{
    const int under = rowAt(PinnedHeight());
    return under >= 0 ? under : std::max(0, rowAt(0));
}

int TLadderView::PinnedHeight() const
{
    if (!model()) return 0;
    int height = 0;
    for (int row = 0; row < std::min(kFirstRungRow, model()->rowCount()); ++row)
        if (!isRowHidden(row)) height += rowHeight(row);
    return height;
}

QModelIndex TLadderView::indexAt(const QPoint& pos) const
{
    if (!model() || pos.y() < 0 || pos.y() >= PinnedHeight()) return QTableView::indexAt(pos);
    const int col = columnAt(pos.x());
    for (int row = 0; row < kFirstRungRow && col >= 0; ++row) {
        const int top = verticalHeader()->sectionPosition(row);
        if (!isRowHidden(row) && pos.y() >= top && pos.y() < top + rowHeight(row)) return model()->index(row, col);
    }
    return {};
}

QRect TLadderView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= kFirstRungRow) return QTableView::visualRect(index);
    return QRect(columnViewportPosition(index.column()), verticalHeader()->sectionPosition(index.row()),
                 columnWidth(index.column()), rowHeight(index.row()));
}

void TLadderView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QTableView::scrollTo(index, hint);
    if (!index.isValid() || index.row() < kFirstRungRow) return;
    const int covered = PinnedHeight() - rowViewportPosition(index.row());
    if (covered > 0) verticalScrollBar()->setValue(verticalScrollBar()->value() - covered);
}

void TLadderView::ScrollToRow(int row)
{
    // The range is brought up only when it falls short: centring scrolls on
    // every new last price, and laying the view out again each time is waste.
    const int at = std::max(0, verticalHeader()->sectionPosition(row) - (row >= kFirstRungRow ? PinnedHeight() : 0));
    if (at > verticalScrollBar()->maximum()) updateGeometries();
    verticalScrollBar()->setValue(at);
}

void TLadderView::paintEvent(QPaintEvent* event)
{
    // The cells the region touches, straight from the delegate: no selection,
    // focus, grid or style panel to draw, so the table's own pass is skipped.
    const auto* cells = dynamic_cast<const TLadderDelegate*>(itemDelegate());
    if (!cells || !model()) {
        QTableView::paintEvent(event);
    } else {
        QPainter painter(viewport());
        const int rows = model()->rowCount();
        const QFont cellFont = font();
        // The columns' places once a paint: asking the header per cell was a
        // good part of the paint.
        struct TSpan {
            int Col;
            int Pos;
            int Size;
        };
        TSpan cols[kLadderCols];
        int colCount = 0;
        int right = 0;
        for (int col = 0; col < std::min(model()->columnCount(), int(kLadderCols)); ++col) {
            const int w = columnWidth(col);
            if (w <= 0 || isColumnHidden(col)) continue;
            cols[colCount++] = {col, columnViewportPosition(col), w};
            right = std::max(right, cols[colCount - 1].Pos + w);
        }
        const QBrush blank = viewport()->palette().brush(viewport()->backgroundRole());
        // One rectangle of the region at a time: under a plain rectangular
        // clip a cell's picture is copied, under a complex one it is blended.
        for (const QRect& area : event->region()) {
            painter.setClipRect(area);
            int bottom = area.top();
            // The rungs scroll under the fixed rows, which are painted where they stand.
            const int pinned = PinnedHeight();
            const int fixedRows = std::min(int(kFirstRungRow), rows);
            auto paintRow = [&](int row, int y, int h) {
                for (int i = 0; i < colCount; ++i) {
                    const QRect cell(cols[i].Pos, y, cols[i].Size, h);
                    if (area.intersects(cell)) cells->PaintCell(painter, cell, cols[i].Col, row, cellFont);
                }
            };
            if (const int first = rowAt(std::max(area.top(), pinned)); area.bottom() >= pinned && first >= 0) {
                painter.setClipRect(area.intersected(QRect(area.left(), pinned, area.width(), area.bottom() - pinned + 1)));
                for (int row = std::max(fixedRows, first); row < rows; ++row) {
                    const int y = rowViewportPosition(row);
                    if (y > area.bottom()) break;
                    const int h = rowHeight(row);
                    if (h <= 0 || isRowHidden(row)) continue;
                    bottom = y + h;
                    paintRow(row, y, h);
                }
            }
            painter.setClipRect(area);
            for (int row = 0; row < fixedRows && area.top() < pinned; ++row) {
                const int h = rowHeight(row);
                if (h <= 0 || isRowHidden(row)) continue;
                const int y = verticalHeader()->sectionPosition(row);
                bottom = std::max(bottom, y + h);
                paintRow(row, y, h);
            }
            // The viewport is not filled before the paint: what no cell covers is.
            if (right <= area.right()) painter.fillRect(QRect(QPoint(right, area.top()), area.bottomRight()), blank);
            if (bottom <= area.bottom())
                painter.fillRect(QRect(QPoint(area.left(), std::max(bottom, area.top())), area.bottomRight()), blank);
        }
    }
    const QRect r = event->rect();
    int first = rowAt(r.top());
    int last = rowAt(r.bottom());
    if (first < 0) first = 0;
    if (last < 0) last = model() ? model()->rowCount() - 1 : 0;
    emit Painted(first, last);
}

void TLadderView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // The scroll moved the fixed rows' pixels with the rest: they and the strip they moved over are painted again.
    if (dy != 0) viewport()->update(0, 0, viewport()->width(), PinnedHeight() + std::abs(dy));
}

void TLadderView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    emit Resized();
}

void TLadderView::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid()) emit CellPressed(at.column(), at.row());
}
