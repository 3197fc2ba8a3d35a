// TfrmQuickTrade: the touch columns (1 buy, 11 sell) of the window's own
// armed touches, and the first leg of an OCO pair being entered.
#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/window/FormQuickTrade.h"

namespace {

// The row of a touch's trigger price; the footer for a price off the list.
int TouchRow(const TQuickTradeCore& core, const TTouch* t) { return core.RowOfIndex(core.GetPriceIdx(t->DPrice)); }

} // namespace

// Blanks two columns from the first rung down to the last row, footer included. Rows above the
// first rung are not touched, and cell objects go only when clearObj is set.
void TfrmQuickTrade::ClearAllNormal(TCellGrid& grid, int aCol, int bCol, bool clearObj)
{
    for (int row = kFirstRungRow; row < grid.RowCount(); ++row)
        for (int col : {aCol, bCol}) {
            grid.SetCellEx(col, row, QString());
            if (clearObj) grid.SetObject(col, row, TCellObject());
        }
}

void TfrmQuickTrade::UpdateAccTouch(TAcc* aAcc, TStk* aStk)
{
    // Acts only if the window shows exactly this account and stock, so a caller may offer the
    // update to any window.
    if (core_.QTOdrMkt() != omStk || !aAcc || !aStk || core_.Acc() != aAcc || core_.Stk() != aStk) return;
    DrawTouchCols(aStk, false);
}

void TfrmQuickTrade::UpdateXAccTouch(TXAcc* aXAcc, TFtrOpt* aFtrOpt)
{
    if (core_.QTOdrMkt() == omStk || !aXAcc || !aFtrOpt || core_.XAcc() != aXAcc || core_.FtrOpt() != aFtrOpt) return;
    DrawTouchCols(aFtrOpt, true);
}

void TfrmQuickTrade::DrawTouchCols(TQuote* aQuote, bool addUp)
{
    TCellGrid& grid = core_.gridX();
    // Must come first: the adding up below reads the cell text back, and old text would be counted
    // again at each redraw.
    ClearAllNormal(grid, lcBuyTouch, lcSellTouch, false);
    int buyTotal = 0;
    int sellTotal = 0;
    TTouchBook(aQuote->TouchList).Each([&](TTouch* t, qsizetype) {
        if (!TTouchBook::Mine(t, core_.AccObj(), core_.Handle()) || !t->Enabled()) return;
        // The total is counted before the row is checked, so a touch with no row to show it still
        // counts.
        const bool buy = t->BS == bsBuy;
        (buy ? buyTotal : sellTotal) += t->QTY();
        const int row = TouchRow(core_, t);
        if (row < 0 || t->QTY() <= 0) return;
        const int col = buy ? lcBuyTouch : lcSellTouch;
        // When several touches share a cell, the last one visited becomes its object, even where
        // the number shown is the sum.
        grid.SetObject(col, row, TCellObject{TCellObject::coTouch, t});
        // Derivatives touches at one price add up; a stock row shows the last one.
        const int shown = addUp ? grid.Cells(col, row).toInt() + t->QTY() : t->QTY();
        grid.SetCellEx(col, row, QString::number(shown));
    });
    // Written after the loop, so the totals replace anything a touch put in the footer.
    for (int row : {kSubtotalRow, core_.FooterRow()}) {
        grid.SetCellEx(lcBuyTouch, row, QString::number(buyTotal));
        grid.SetCellEx(lcSellTouch, row, QString::number(sellTotal));
    }
    // Comes last because it adds to finished text: 2 waiting beside 3 armed reads "2  3", which
    // toInt could no longer add to.
    ShowWaitingOCOLeg();
}

void TfrmQuickTrade::ShowWaitingOCOLeg()
{
    TTouch* t = core_.WaitingOCO().Leg();
    if (!TTouchBook::OfAccount(t, core_.AccObj()) || t->QTY() <= 0) return;
    const int row = TouchRow(core_, t);
    if (row < 0) return;
    // Any side other than bsSell goes to the buy column.
    const int col = t->BS == bsSell ? lcSellTouch : lcBuyTouch;
    TCellGrid& grid = core_.gridX();
    grid.SetCellEx(col, row, QString::number(t->QTY()) + QStringLiteral("  ") + grid.Cells(col, row));
    // The waiting leg takes over the cell's object from an armed touch at the same price.
    grid.SetObject(col, row, TCellObject{TCellObject::coTouch, t});
}
