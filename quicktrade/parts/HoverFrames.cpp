// THoverFrames: the frames round the group under the mouse and the rows a
// multi-order would add to.
#include "quicktrade/parts/HoverFrames.h"
#include <QPainter>
#include <algorithm>
#include <exception>
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/settings/QTColors.h"
#include "quicktrade/window/FormQuickTrade.h"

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

THoverFrames::THoverFrames(TQuickTradeCore& core, TLadderView& grid) : core_(core), grid_(grid) {}

void THoverFrames::Forget()
{
    frames_.clear();
    oldRow_ = 0;
    oldMulQty_ = 0;
}

QRect THoverFrames::HoverFrameRect(int row, int col) const
{
    const TFrameGroup g = GroupOf(col);
    int width = 0;
    for (int i = 0; i < g.ColCount; ++i) width += grid_.columnWidth(g.Cols[i]);
    if (width <= 1) return QRect();
    // One pixel higher than the cell, so it meets the row above's line.
    return QRect(grid_.columnViewportPosition(g.First), grid_.rowViewportPosition(row) - 1, width - 1,
                 grid_.rowHeight(row) + 1);
}

void THoverFrames::SetHoverFrame(int row, int col, const QColor& color)
{
    if (GroupOf(col).ColCount == 0) return;
    auto it = std::find_if(frames_.begin(), frames_.end(),
                           [&](const THoverFrame& f) { return f.Row == row && f.Col == col; });
    const QRect r = HoverFrameRect(row, col);
    if (color == ToQColor(kSilver) && !r.intersects(grid_.viewport()->rect())) {
        // Out of sight: nothing to paint over, so nothing kept.
        if (it != frames_.end()) frames_.erase(it);
        return;
    }
    if (it == frames_.end()) frames_.append(THoverFrame{row, col, color});
    else if (it->Color == color) return;
    else it->Color = color;
    // Only the frame's rows: the rest of the ladder has not changed.
    if (!r.isEmpty()) grid_.viewport()->update(r.adjusted(-1, -1, 1, 1));
}

void THoverFrames::PaintHoverFrames(int first, int last)
{
    if (frames_.isEmpty()) return;
    {
        QPainter painter(grid_.viewport());
        painter.setBrush(Qt::NoBrush);
        for (const THoverFrame& f : frames_) {
            const QRect r = HoverFrameRect(f.Row, f.Col);
            if (r.isEmpty()) continue;
            painter.setPen(QPen(f.Color, 1));
            painter.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
    // An erased frame is painted in silver once; afterwards the cells' own paint stands.
    const QColor silver = ToQColor(kSilver);
    frames_.removeIf([&](const THoverFrame& f) { return f.Color == silver && f.Row >= first && f.Row <= last; });
}

void THoverFrames::DrawHoverFrame(int ACol, int ARow, bool aOnlyMoved, const TMulOrders& mul)
{
    try {
        const int lastRow = core_.gridX().RowCount() - 1;
        if (testDraw_ || core_.Style().EnNoFrame || ARow <= kSubtotalRow || ARow > lastRow) return;
        const TFrameGroup group = GroupOf(ACol);
        const bool moved = ARow != oldRow_ || group.First != oldCol_;
        if (aOnlyMoved && !moved) return;
        if (oldRow_ < kFirstRungRow || oldRow_ > lastRow) oldRow_ = ARow;
        const QColor silver = ToQColor(kSilver);
        const TFrameGroup old = GroupOf(oldCol_);
        const bool changed = ARow != oldRow_ || group.First != oldCol_;
        if (changed) SetHoverFrame(oldRow_, oldCol_, silver);

        const int firstVisible = grid_.FirstVisibleRow();
        const int lastVisible = firstVisible + core_.GetVisibleRows();
        const auto visible = [&](int row) { return row >= firstVisible && row <= lastVisible; };
        const QColor color = GroupColor(group, core_.Style());
        TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
        if (mul.On && s) {
            if (s->GetMulOrdsMode() != 0 && !s->GetScopeMulOrds_SP()) {
                for (const TMulOrdsSPRow& sp : s->MulOrdsSPs) {
                    if (!TdlgQuickTradeSettings::IsMulOrdsSPRowValid(sp)) continue;
                    if (const int r = oldRow_ + sp.TickEdit * old.Dir; visible(r)) SetHoverFrame(r, oldCol_, silver);
                    if (const int r = ARow + sp.TickEdit * group.Dir; visible(r)) SetHoverFrame(r, group.First, color);
                }
            } else {
                const int n = mul.Qty;
                const int k = mul.PriceLevels;
                if (changed || n != oldMulQty_ || k != oldMulPriceLevels_)
                    for (int i = 1; i <= oldMulQty_; ++i)
                        if (const int r = oldRow_ + old.Dir * oldMulPriceLevels_ * i; visible(r))
                            SetHoverFrame(r, oldCol_, silver);
                for (int i = 1; i <= n; ++i)
                    if (const int r = ARow + group.Dir * i * k; visible(r)) SetHoverFrame(r, group.First, color);
                oldMulQty_ = n;
                oldMulPriceLevels_ = k;
            }
        } else if (oldMulQty_ > 0) {
            // Spreading switched off: its frames would otherwise stay where they were.
            for (int i = 1; i <= oldMulQty_; ++i)
                SetHoverFrame(oldRow_ + old.Dir * oldMulPriceLevels_ * i, oldCol_, silver);
            oldMulQty_ = 0;
        }
        SetHoverFrame(ARow, group.First, color);
        oldRow_ = ARow;
        oldCol_ = group.First;
    } catch (const std::exception& e) {
        core_.QTLog(QStringLiteral("gridXMouseMove e=") + QString::fromUtf8(e.what()));
    }
}
