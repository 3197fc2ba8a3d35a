/*
 * Decides the colours and alignment of a ladder cell from the window's quote, settings and cell
 * objects, without changing any of them. A cell starts from its column's colours; touch and order
 * objects then adjust them, and price rungs go through a chain of price comparisons. In that chain
 * a later match overwrites an earlier one, so the order of the tests is the order of precedence.
 */
#include "quicktrade/ladder/LadderCells.h"

#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/market/QELDefs.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/ladder/QuickTradeCore.h"
#include "quicktrade/touch/TouchBook.h"

namespace {

TCellColors Item(const TLadderStyle& s, int id) { return TCellColors{s.Back[id], s.Font[id]}; }

// Background item of the columns of price rows and row 1.
int ColumnItem(int col)
{
    switch (col) {
    case lcBuyTouch:
    case lcSellTouch: return 26;
    case lcBuyOdr: return 11;
    case lcBidQty:
    case lcBuy: return 1;
    case lcSell:
    case lcAskQty: return 2;
    case lcSellOdr: return 12;
    default: return 24;
    }
}

TCellColors PriceColors(const TQuickTradeCore& w, int row, TCellColors c)
{
    const TLadderStyle& s = w.Style();
    TQuote* q = w.Quote();
    if (!q) return c;
    // The rung's value straight from the ladder: this runs for every price cell of every paint.
    if (row < kFirstRungRow || row >= w.FooterRow()) return c;
    // Rungs run upwards from the row above the footer: with 10 prices the grid has 14 rows, so row
    // 12 is index 0 and row 3 is index 9.
    const int idx = w.gridX().RowCount() - 2 - row;
    if (idx < 0 || idx >= q->PriceList.Count()) return c;
    const Currency v = q->PriceList.Price(idx);

    // Before the first trade the trial price stands in for the last price, and the reference price
    // for either when it is zero.
    Currency cur = q->TradeShares() == 0 ? q->TrySalPrice() : q->SalPrice();
    if (cur.isZero()) cur = q->RefPrice();
    Currency base = s.HighLow == 0 ? cur : q->RefPrice();
    if (base.isZero()) base = q->RefPrice();
    c = Item(s, v > base ? 29 : 30);

    TFtrOpt* fo = w.FtrOpt();
    const bool domestic = fo && (q->Market() == mkFtr || q->Market() == mkOpt || q->Market() == mkFtr2);
    // Lowest precedence first: a rung that is both the day's high and the limit-up price ends with
    // the limit-up colours. High, low and limits are skipped while they are zero.
    if (!s.EnLPClr) {
        if (q->HighPrice() > Currency() && v == q->HighPrice()) c = Item(s, 5);
        if (v == q->RefPrice()) c = Item(s, 28);
        if (q->LowPrice() > Currency() && v == q->LowPrice()) c = Item(s, 6);
        if (domestic && v == RoundToPriceStep(fo->GetPriceStep(), w.SFPrice())) c = Item(s, 22);
        if (q->CeilPrice() > Currency() && v == q->CeilPrice()) c = Item(s, 3);
        if (q->FloorPrice() > Currency() && v == q->FloorPrice()) c = Item(s, 4);
        // Marks the two rungs lying s.Better ticks above and below the current price.
        if (v == GetPriceByTicks(q, s.Better, cur) || v == GetPriceByTicks(q, -s.Better, cur)) c = Item(s, 31);
        Currency cost;
        bool positive = false;
        if (domestic && s.ShowCostPriceColor && w.Hooks()->CostPrice(w, cost, positive)
            && v == RoundToPriceStep(fo->GetPriceStep(), cost))
            c = Item(s, positive ? 32 : 33);
    }
    // Runs last and outside the EnLPClr test, so the current price keeps its background whatever
    // matched before. With setting 1, a trade type other than bid or ask leaves the font as it
    // was.
    if (!cur.isZero() && v == cur) {
        c.Back = s.Back[7];
        switch (s.COLP_Sal_Color) {
        case 0: c.Font = s.Font[7]; break;
        case 1:
            if (q->TradeType() == ttBidTrade) c.Font = clGreen;
            if (q->TradeType() == ttAskTrade) c.Font = clRed;
            break;
        case 2: c.Font = w.IsSalRise() ? clRed : clGreen; break;
        default: break;
        }
    }
    return c;
}

} // namespace

TCellColors gridX1GetCellColor(const TQuickTradeCore& w, int col, int row)
{
    const TLadderStyle& s = w.Style();
    if (row == kHeaderRow || row == kSubtotalRow || row == w.FooterRow()) return Item(s, 23);
    TCellColors c = Item(s, 24);
    const int item = ColumnItem(col);
    if (item != 24) c = Item(s, item);
    if (row <= kCeilRow) return c;

    const TCellObject object = w.gridX().Objects(col, row);
    if ((col == lcBuyTouch || col == lcSellTouch) && object.Kind == TCellObject::coTouch) {
        // The Kind test above is what makes this cast valid, as the object is stored as a plain
        // void pointer.
        const auto* touch = static_cast<const TTouch*>(object.Object);
        if (w.WaitingOCO().Is(touch)) c.Font = clGreen;
        // An enabled touch can replace the green just set: red for this window's touch with a
        // better price, silver for one that is not this window's.
        if (touch->Enabled()) {
            if (TTouchBook::OfWindow(touch, w.Handle())) {
                if (touch->BetterPrice > Currency()) c.Font = clRed;
            } else {
                c.Font = clSilver;
            }
        }
    }
    if ((col == lcBuyOdr || col == lcSellOdr) && object.Kind == TCellObject::coXOdr) c.Back = clYellow;
    if (col == lcPrice) c = PriceColors(w, row, c);
    return c;
}

Qt::Alignment gridX1GetAlignment(const TQuickTradeCore& w, int col, int row)
{
    const bool qty = col == lcBuyOdr || col == lcBidQty || col == lcAskQty || col == lcSellOdr;
    if (qty && row >= kSubtotalRow && w.Style().QTQtyAlign == 0) return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignCenter;
}
