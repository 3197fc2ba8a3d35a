// TfrmQuickTrade: what follows the mouse over the ladder without a press:
// the hover frames (HoverFrames), the scroll over the limit-up cell, the
// focus, and the hints of touch cells.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <exception>
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/market/QuoteDefs.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/parts/HoverFrames.h"

// ---- Mouse move ------------------------------------------------------------------------------

void TfrmQuickTrade::gridXMouseMove(QPoint pos)
{
    // With GetEnMQTFocus on, moving over the ladder is enough to pull the focus here, before it
    // matters whether the pointer is on a cell.
    TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
    if (s && s->GetEnMQTFocus()) EnMQTFocus();
    const QModelIndex at = gridX_->indexAt(pos);
    const int col = at.isValid() ? at.column() : -1;
    const int row = at.isValid() ? at.row() : -1;
    // SecTimerTimer moves the top row by this value times the wheel lines, so resting on the
    // limit-up price cell (-1) scrolls up once a second. A move to another cell, or off the cells
    // where row and col are -1, stops it with 0. While the ladder is centring the value is left as
    // it is.
    if (!core_.Centring()) ctl_.SetAutoWheel(row == kCeilRow && col == lcPrice ? -1 : 0);
    if (core_.Style().EnNoFrame || !at.isValid()) return;
    // Read before DrawHoverFrame, so the comparison below still has the row of the previous frame.
    // A move along one row then spares the DrawSLine call.
    const int oldRow = hover_->FOldRow();
    const THoverFrames::TMulOrders mul{ctl_.cbxMulOrds() && ctl_.cbxMulOrds()->isChecked(),
                                       ctl_.sedtMulQty() ? ctl_.sedtMulQty()->currentText().toInt() : 0,
                                       ctl_.sedtMulPriceLevels() ? ctl_.sedtMulPriceLevels()->currentText().toInt() : 0};
    hover_->DrawHoverFrame(col, row, true, mul);
    if (row != oldRow) core_.DrawSLine(false);
}

// ---- Hints ---------------------------------------------------------------------------------

QString TfrmQuickTrade::gridXGridHint(int row, int col) const
{
    if (row <= kHeaderRow || (col != lcBuyTouch && col != lcSellTouch)) return QString();
    const TCellObject obj = core_.gridX().Objects(col, row);
    TQuote* q = core_.Quote();
    if (obj.Kind != TCellObject::coTouch || !q) return QString();
    // A cell keeps the touch it showed last: only one still listed is read.
    const auto* t = static_cast<const TTouch*>(obj.Object);
    // Listed comes first because Enabled already reads through the pointer, and a touch that has
    // left the list must not be read.
    if (!TTouchBook(q->TouchList).Listed(t) || !t->Enabled()) return QString();
    const QString hint = QStringLiteral("Better Price =") + QString::asprintf("%6.2f", t->BetterPrice.toDouble())
                         + u'\r' + QStringLiteral("Range        =") + QString::asprintf("%6.2f", t->Range.toDouble())
                         + u'\r' + QStringLiteral("追價次數     =")
                         + GetldTick(t->Range, t->DPrice, t->MaxDPrice, t->BetterPrice, t->BSStr());
    return DispStr(hint);
}

// Counts the whole steps of aBetterPrice between aDprice and aRange, down for "B" and up
// otherwise. A buy from 100 with range 95 and step 2 has 5 to cover and gives "2 次"; the remainder
// is dropped.
QString TfrmQuickTrade::GetldTick(Currency aRange, Currency aDprice, Currency aMaxdPrice, Currency aBetterPrice,
                                  const QString& aBs)
{
    const QString none = QStringLiteral("0 次");
    try {
        const Currency d = aDprice, r = aRange, m = aMaxdPrice, b = aBetterPrice;
        // Zero would divide by zero below, and a negative step has no count.
        if (b <= Currency()) return none;
        int64_t steps = 0;
        if (aBs == u"B") {
            // Less than one step away, or further away than m, counts as none: from 100 with step
            // 2 and m 10, the range must lie from 90 to 98.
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
