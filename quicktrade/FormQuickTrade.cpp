/*
 * Draws the order ladder and keeps its views in step with the core that holds the data. The core's
 * signals trigger repaints, scrolling and scroll bar changes; the views report back their height,
 * the first visible row and clicks on the button. Row heights come from the core, and ApplyStyle
 * reapplies them whenever ladder rows are inserted or removed. Scrolling runs both ways, so the
 * scrolling_ flag keeps a scroll ordered by the core from being reported back to it.
 */
#include "quicktrade/FormQuickTrade.h"

#include <QHeaderView>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include "common/TextUtil.h"
#include "quicktrade/LadderCells.h"
#include "quicktrade/QTColors.h"

namespace {

constexpr int kColWidth = 45;
constexpr int kSG01ColWidth = 60;
constexpr int kSG01RowHeight = 18;

QFont LadderFont()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

} // namespace

// ---- TLadderDelegate ------------------------------------------------------------

TLadderDelegate::TLadderDelegate(TQuickTradeCore& core, QObject* parent) : QStyledItemDelegate(parent), core_(core) {}

void TLadderDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int col = index.column();
    const int row = index.row();
    const QRect r = option.rect;
    const TLadderStyle& s = core_.Style;
    painter->save();
    if (row == kCeilRow && col == lcPrice && !s.EnCF) {
        // The limit-up price in its own cell; a foreign-futures window only fills it.
        painter->fillRect(r, ToQColor(s.Back[3]));
        const QString text = core_.CeilText();
        if (!text.isEmpty()) {
            painter->setPen(ToQColor(s.Font[3]));
            painter->drawText(r, Qt::AlignCenter, text);
        }
    } else {
        const TCellColors c = gridX1GetCellColor(core_, col, row);
        painter->fillRect(r, ToQColor(c.Back));
        painter->setPen(ToQColor(c.Font));
        // Two pixels stay free on each side, so a column 45 wide leaves 41 for the text.
        painter->drawText(r.adjusted(2, 0, -2, 0), int(gridX1GetAlignment(core_, col, row)),
                          core_.gridX.Cells(col, row));
    }
    // The grid lines are the cell's own, so the last-price line stays on top of them.
    painter->setPen(QColor(Qt::gray));
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    // Each cell draws its own piece of the red line over its grey bottom edge, so the line is
    // whole only when every column of the row is painted. The first three rows (0 to 2) never show
    // it.
    if (row == core_.SLineRow() && row > 2) {
        painter->setPen(QPen(Qt::red, 1));
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    }
    painter->restore();
}

// ---- TLadderView ----------------------------------------------------------------

TLadderView::TLadderView(QWidget* parent) : QTableView(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling by pixel makes the scroll bar's value a pixel offset, which ScrollToRow relies on
    // when it sets a section position as the value.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    // The delegate draws the grid lines, so the view's own are off.
    setShowGrid(false);
}

// rowAt gives -1 when no row lies at the top, as in an empty grid; that becomes row 0.
int TLadderView::FirstVisibleRow() const { return std::max(0, rowAt(0)); }

void TLadderView::ScrollToRow(int row)
{
    // The scroll range can lag behind new row heights, and setValue clamps to it, so a stale range
    // would stop short of the row.
    updateGeometries();
    verticalScrollBar()->setValue(verticalHeader()->sectionPosition(row));
}

void TLadderView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    const QRect r = event->rect();
    int first = rowAt(r.top());
    int last = rowAt(r.bottom());
    if (first < 0) first = 0;
    // No row under the bottom edge means the paint ran past the last row, so the last row is
    // reported; an empty model gives -1.
    if (last < 0) last = model() ? model()->rowCount() - 1 : 0;
    emit Painted(first, last);
}

void TLadderView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    emit Resized();
}

// ---- TfrmQuickTrade ------------------------------------------------------------

TfrmQuickTrade::TfrmQuickTrade(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      delegate_(core_),
      gridX_(new TLadderView(this)),
      sg01_(new QTableView(this)),
      plClient_(new QPushButton(this)),
      ll14_(new QLabel(this))
{
    setWindowTitle(DispStr(QStringLiteral("閃電下單")));
    sg01_->setModel(&core_.SG01);
    sg01_->horizontalHeader()->hide();
    sg01_->verticalHeader()->hide();
    sg01_->setColumnHidden(kSG01SideCol, true);
    sg01_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg01_->setSelectionMode(QAbstractItemView::NoSelection);
    sg01_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sg01_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int c = 0; c < kSG01SideCol; ++c) sg01_->setColumnWidth(c, kSG01ColWidth);
    // Two rows of 18 plus 2 pixels make 38.
    sg01_->setFixedHeight(2 * kSG01RowHeight + 2);

    // The model is set before the column widths because the header has no sections to size until
    // then. It also comes before the rowsInserted and rowsRemoved connections below: slots run in
    // connection order, so the view's header knows the new rows when ApplyStyle sizes them.
    gridX_->setModel(&core_.gridX);
    gridX_->setItemDelegate(&delegate_);
    gridX_->setFont(LadderFont());
    for (int c = 0; c < kLadderCols; ++c) gridX_->setColumnWidth(c, kColWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sg01_);
    layout->addWidget(gridX_, 1);
    layout->addWidget(plClient_);
    layout->addWidget(ll14_);

    connect(&core_, &TQuickTradeCore::Repaint, gridX_->viewport(), qOverload<>(&QWidget::update));
    connect(&core_, &TQuickTradeCore::TopRowChanged, this, &TfrmQuickTrade::ScrollTo);
    connect(&core_, &TQuickTradeCore::SLineChanged, this, [this](int row) {
        // The old line row is repainted before lineRow_ is overwritten; otherwise its red line
        // would stay on screen.
        RepaintRow(lineRow_);
        lineRow_ = row;
        RepaintRow(row);
    });
    connect(&core_, &TQuickTradeCore::CentringChanged, this, &TfrmQuickTrade::ApplyCentring);
    connect(&core_.gridX, &QAbstractItemModel::rowsInserted, this, &TfrmQuickTrade::ApplyStyle);
    connect(&core_.gridX, &QAbstractItemModel::rowsRemoved, this, &TfrmQuickTrade::ApplyStyle);
    connect(gridX_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!scrolling_) core_.gridXTopLeftChanged(gridX_->FirstVisibleRow());
    });
    connect(gridX_, &TLadderView::Resized, this, [this] {
        // The height goes to the core before gridXResize is called.
        core_.SetGridHeight(gridX_->viewport()->height());
        core_.gridXResize(gridX_->FirstVisibleRow());
    });
    connect(plClient_, &QPushButton::clicked, this, [this] {
        core_.plb04Click();
        plClient_->setText(core_.plClientCaption);
    });
    plClient_->setText(core_.plClientCaption);
    // The signals only tell of later changes, so the starting state is applied by hand.
    ApplyStyle();
    ApplyCentring(core_.Centring());
}

// Left to the QWidget base, the child views would be deleted only after the members core_ and
// delegate_ were gone. Deleting a child here also takes it off the parent's list, so it is not
// deleted twice.
TfrmQuickTrade::~TfrmQuickTrade()
{
    // The views go before the model and delegate they show.
    delete gridX_;
    delete sg01_;
}

void TfrmQuickTrade::ApplyStyle()
{
    const int rows = core_.gridX.RowCount();
    for (int r = 0; r < rows; ++r) {
        const int h = core_.RowHeight(r);
        // A height of 0 from the core means a hidden row; a later positive height shows it again.
        gridX_->setRowHidden(r, h == 0);
        if (h > 0) gridX_->setRowHeight(r, h);
    }
    for (int r = 0; r < core_.SG01.RowCount(); ++r) sg01_->setRowHeight(r, kSG01RowHeight);
    ll14_->setText(core_.Ll14);
    gridX_->viewport()->update();
}

void TfrmQuickTrade::ScrollTo(int row)
{
    // setValue emits valueChanged before it returns, so the flag need only be up during the call.
    scrolling_ = true;
    gridX_->ScrollToRow(row);
    scrolling_ = false;
    ll14_->setText(core_.Ll14);
}

void TfrmQuickTrade::ApplyCentring(bool on)
{
    // With the bar hidden, ScrollToRow still works, since it sets the bar's value.
    gridX_->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void TfrmQuickTrade::RepaintRow(int row)
{
    // lineRow_ starts at 0, so the first line change has no old row to repaint. The upper bound
    // covers a remembered row that has since been removed.
    if (row <= 0 || row >= core_.gridX.RowCount()) return;
    const QRect r = gridX_->visualRect(core_.gridX.index(row, 0))
                        .united(gridX_->visualRect(core_.gridX.index(row, kLadderCols - 1)));
    gridX_->viewport()->update(r);
}
