// TfrmQuickTrade: what follows the mouse over the ladder without a press:
// the frame around the buy or sell group under it (and the rows a
// multi-order would add to), the scroll over the limit-up cell, the focus,
// and the hints of touch cells.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <algorithm>
#include <exception>
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/market/QuoteDefs.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/settings/QTColors.h"

namespace {

// The colour an erased frame is painted in.
constexpr TColor kSilver = 12632256;

// A group of cells the frame goes round: its first column, its columns and
// the direction (rows per tick) its extra multi-order frames go.
struct TFrameGroup {
    int First;
    int Cols[4];
    int ColCount;
    int Dir;
    const char* ColorId;
};

TFrameGroup GroupOf(int col)
{
    if (col >= lcBuyDel && col <= lcBuy) return {lcBuyDel, {lcBuyOdr, lcBidQty, lcBuyDel, lcBuy}, 4, 1, "14"};
    if (col >= lcSell && col <= lcSellDel) return {lcSell, {lcSellOdr, lcAskQty, lcSellDel, lcSell}, 4, -1, "15"};
    return {col, {}, 0, -1, nullptr};
}

QColor GroupColor(const TFrameGroup& g, const TLadderStyle& style)
{
    if (!g.ColorId) return ToQColor(kSilver);
    return ToQColor(style.Back[QString::fromLatin1(g.ColorId).toInt()]);
}

} // namespace

// ---- Frames --------------------------------------------------------------------------------

QRect TfrmQuickTrade::HoverFrameRect(int row, int col) const
{
    const TFrameGroup g = GroupOf(col);
    int width = 0;
    for (int i = 0; i < g.ColCount; ++i) width += gridX_->columnWidth(g.Cols[i]);
    if (width <= 1) return QRect();
    // One pixel higher than the cell, so it meets the row above's line.
    return QRect(gridX_->columnViewportPosition(g.First), gridX_->rowViewportPosition(row) - 1, width - 1,
                 gridX_->rowHeight(row) + 1);
}

void TfrmQuickTrade::SetHoverFrame(int row, int col, const QColor& color)
{
    if (GroupOf(col).ColCount == 0) return;
    auto it = std::find_if(hoverFrames_.begin(), hoverFrames_.end(),
                           [&](const THoverFrame& f) { return f.Row == row && f.Col == col; });
    const QRect r = HoverFrameRect(row, col);
    if (color == ToQColor(kSilver) && !r.intersects(gridX_->viewport()->rect())) {
        // Out of sight: nothing to paint over, so nothing kept.
        if (it != hoverFrames_.end()) hoverFrames_.erase(it);
        return;
    }
    if (it == hoverFrames_.end()) hoverFrames_.append(THoverFrame{row, col, color});
    else if (it->Color == color) return;
    else it->Color = color;
    // Only the frame's rows: the rest of the ladder has not changed.
    if (!r.isEmpty()) gridX_->viewport()->update(r.adjusted(-1, -1, 1, 1));
}

void TfrmQuickTrade::PaintHoverFrames(int first, int last)
{
    if (hoverFrames_.isEmpty()) return;
    {
        QPainter painter(gridX_->viewport());
        painter.setBrush(Qt::NoBrush);
        for (const THoverFrame& f : hoverFrames_) {
            const QRect r = HoverFrameRect(f.Row, f.Col);
            if (r.isEmpty()) continue;
            painter.setPen(QPen(f.Color, 1));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
    // An erased frame is painted in silver once; afterwards the cells' own paint stands.
    const QColor silver = ToQColor(kSilver);
    hoverFrames_.removeIf([&](const THoverFrame& f) { return f.Color == silver && f.Row >= first && f.Row <= last; });
}

void TfrmQuickTrade::DrawHoverFrame(int ACol, int ARow, bool aOnlyMoved)
{
    try {
        const int lastRow = core_.gridX.RowCount() - 1;
        if (TestDraw || core_.Style.EnNoFrame || ARow <= kSubtotalRow || ARow > lastRow) return;
        const TFrameGroup group = GroupOf(ACol);
        const bool moved = ARow != FOldRow || group.First != FOldCol;
        if (aOnlyMoved && !moved) return;
        if (FOldRow < kFirstRungRow || FOldRow > lastRow) FOldRow = ARow;
        const QColor silver = ToQColor(kSilver);
        const TFrameGroup old = GroupOf(FOldCol);
        const bool changed = ARow != FOldRow || group.First != FOldCol;
        if (changed) SetHoverFrame(FOldRow, FOldCol, silver);

        const int firstVisible = gridX_->FirstVisibleRow();
        const int lastVisible = firstVisible + core_.GetVisibleRows();
        const auto visible = [&](int row) { return row >= firstVisible && row <= lastVisible; };
        const QColor color = GroupColor(group, core_.Style);
        TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
        if (cbxMulOrds_ && cbxMulOrds_->isChecked() && s) {
            if (s->GetMulOrdsMode() != 0 && !s->GetScopeMulOrds_SP()) {
                for (const TMulOrdsSPRow& sp : s->MulOrdsSPs) {
                    if (!TdlgQuickTradeSettings::IsMulOrdsSPRowValid(sp)) continue;
                    if (const int r = FOldRow + sp.TickEdit * old.Dir; visible(r)) SetHoverFrame(r, FOldCol, silver);
                    if (const int r = ARow + sp.TickEdit * group.Dir; visible(r)) SetHoverFrame(r, group.First, color);
                }
            } else {
                const int n = sedtMulQty_->currentText().toInt();
                const int k = sedtMulPriceLevels_->currentText().toInt();
                if (changed || n != FOldMulQty || k != FOldMulPriceLevels)
                    for (int i = 1; i <= FOldMulQty; ++i)
                        if (const int r = FOldRow + old.Dir * FOldMulPriceLevels * i; visible(r))
                            SetHoverFrame(r, FOldCol, silver);
                for (int i = 1; i <= n; ++i)
                    if (const int r = ARow + group.Dir * i * k; visible(r)) SetHoverFrame(r, group.First, color);
                FOldMulQty = n;
                FOldMulPriceLevels = k;
            }
        } else if (FOldMulQty > 0) {
            // Spreading switched off: its frames would otherwise stay where they were.
            for (int i = 1; i <= FOldMulQty; ++i)
                SetHoverFrame(FOldRow + old.Dir * FOldMulPriceLevels * i, FOldCol, silver);
            FOldMulQty = 0;
        }
        SetHoverFrame(ARow, group.First, color);
        FOldRow = ARow;
        FOldCol = group.First;
    } catch (const std::exception& e) {
        core_.QTLog(QStringLiteral("gridXMouseMove e=") + QString::fromUtf8(e.what()));
    }
}

// ---- Mouse move ------------------------------------------------------------------------------

void TfrmQuickTrade::gridXMouseMove(QPoint pos)
{
    TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
    if (s && s->GetEnMQTFocus()) EnMQTFocus();
    const QModelIndex at = gridX_->indexAt(pos);
    const int col = at.isValid() ? at.column() : -1;
    const int row = at.isValid() ? at.row() : -1;
    if (!core_.Centring()) AutoWheel = row == kCeilRow && col == lcPrice ? -1 : 0;
    if (core_.Style.EnNoFrame || !at.isValid()) return;
    const int oldRow = FOldRow;
    DrawHoverFrame(col, row, true);
    if (row != oldRow) core_.DrawSLine(false);
}

// ---- Hints ---------------------------------------------------------------------------------

QString TfrmQuickTrade::gridXGridHint(int row, int col) const
{
    if (row <= kHeaderRow || (col != lcBuyTouch && col != lcSellTouch)) return QString();
    const TCellObject obj = core_.gridX.Objects(col, row);
    TQuote* q = core_.Quote();
    if (obj.Kind != TCellObject::coTouch || !q) return QString();
    // A cell keeps the touch it showed last: only one still listed is read.
    const auto* t = static_cast<const TTouch*>(obj.Object);
    if (!TTouchBook(q->TouchList).Listed(t) || !t->Enabled) return QString();
    const QString hint = QStringLiteral("Better Price =") + QString::asprintf("%6.2f", t->BetterPrice.toDouble())
                         + u'\r' + QStringLiteral("Range        =") + QString::asprintf("%6.2f", t->Range.toDouble())
                         + u'\r' + QStringLiteral("追價次數     =")
                         + GetldTick(t->Range, t->DPrice, t->MaxDPrice, t->BetterPrice, t->BSStr());
    return DispStr(hint);
}

QString TfrmQuickTrade::GetldTick(Currency aRange, Currency aDprice, Currency aMaxdPrice, Currency aBetterPrice,
                                  const QString& aBs)
{
    const QString none = QStringLiteral("0 次");
    try {
        const Currency d = aDprice, r = aRange, m = aMaxdPrice, b = aBetterPrice;
        if (b <= Currency()) return none;
        int64_t steps = 0;
        if (aBs == u"B") {
            if (r > d - b || r < d - m) return none;
            steps = (d - r).raw() / b.raw();
        } else {
            if (r < d + b || r > d + m) return none;
            steps = (r - d).raw() / b.raw();
        }
        return QString::number(steps) + QStringLiteral(" 次");
    } catch (const std::exception&) {
        return none;
    }
}
