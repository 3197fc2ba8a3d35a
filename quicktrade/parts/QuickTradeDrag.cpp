// TQuickTradeDrag: an Alt drag from one price row to another: the working
// orders of the row get a price change (derivatives over the XML gateway or
// the 205 and 853 books, stocks over the 102 book and a new order at the
// price once the change is answered), the window's touches move.
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <memory>
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/core/QELGlobals.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/QELDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "model/wire/XOdrReq.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/parts/QuickTradeDrag.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/touch/TouchRules.h"
#include "shell/orders/OdrTransport.h"
#include "shell/settings/SiteSettings.h"

namespace {

// A stock's price change takes off all that is left; the new price follows as a new order.
const QString kChangeAll = QStringLiteral("0000");
// Listed once per drop that found orders but had no line to send their changes on.
const QString kChgPriceNoRouteText = QStringLiteral("無下單線路，改價未送出");

bool XmlRoute() { return EnDMA || (PROXY && PROXYF); }
// OffLine keeps everything local on purpose.
bool StkRouted() { return !OffLine && PROXY; }
bool XRouted() { return !OffLine && (XmlRoute() || PROXY); }

// What a ladder drag carries: the cell it started from, for this program only.
const QString kLadderCellMime = QStringLiteral("application/x-qel-ladder-cell");

bool IsForeign(const TXOdr* o) { return o->XOdrType() == xotExF || o->XOdrType() == xotExO; }

void NoRoute(const QString& what)
{
    QelLog(what + QStringLiteral(" no route"));
    if (!OffLine) AddErr(kChgPriceNoRouteText);
}

} // namespace

// ---- Start -----------------------------------------------------------------------------------

TQuickTradeDrag::TQuickTradeDrag(TQuickTradeCore& core, TLadderView& grid, IQuickTradeDragHost& host)
    : core_(core), grid_(grid), host_(host)
{
}

void TQuickTradeDrag::Reset()
{
    dragCol_ = -1;
    dragRow_ = -1;
    dragging_ = false;
}

void TQuickTradeDrag::Mark(int col, int row)
{
    dragCol_ = col;
    dragRow_ = row;
}

void TQuickTradeDrag::Start(int col, int row)
{
    Mark(col, row);
    auto* data = new QMimeData;
    data->setData(kLadderCellMime, (QString::number(dragCol_) + u',' + QString::number(dragRow_)).toLatin1());
    auto* drag = new QDrag(&grid_);
    drag->setMimeData(data);
    QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
    drag->exec(Qt::MoveAction);
    QGuiApplication::restoreOverrideCursor();
    grid_.unsetCursor();
}

// ---- Over and drop ----------------------------------------------------------------------------

bool TQuickTradeDrag::gridXDragOver(QObject* source, QPoint pos)
{
    dragging_ = true;
    if (source != &grid_) return false;
    const QModelIndex at = grid_.indexAt(pos);
    // Price rows only: row 2 and the footer read 0, which no order or touch may move to.
    return at.isValid() && at.column() == dragCol_ && at.row() >= kFirstRungRow
           && at.row() <= core_.gridX().RowCount() - 2;
}

void TQuickTradeDrag::gridXDragDrop(QObject* source, QPoint pos)
{
    if (!gridXDragOver(source, pos)) return;
    const QModelIndex at = grid_.indexAt(pos);
    const int col = at.column();
    const int row = at.row();
    if (dragRow_ < kFirstRungRow || dragRow_ > core_.gridX().RowCount() - 2) return;
    // Back where it started: an Alt click, not a move.
    if (row == dragRow_) return;
    const Currency oldPrice = host_.RowPriceOf(dragRow_);
    const Currency newPrice = host_.RowPriceOf(row);
    const TBS side = col == lcBuyTouch || col == lcBuyOdr ? bsBuy : bsSell;
    if (!core_.AccObj()) return;
    if (col == lcBuyOdr || col == lcSellOdr) {
        if (core_.QTOdrMkt() == omStk) DropOdrs(side, oldPrice, newPrice);
        else DropXOdrs(side, oldPrice, newPrice);
        return;
    }
    if (col != lcBuyTouch && col != lcSellTouch) return;
    switch (host_.GetTouchIndex()) {
    case kTouchLaw: DropTouches(side, oldPrice, newPrice, core_.GetRowPrice(row)); break;
    case kOCOLaw: DropOCOTouches(side, oldPrice, newPrice); break;
    default: break;
    }
}

// ---- Working orders ---------------------------------------------------------------------------

void TQuickTradeDrag::DropXOdrs(TBS aBS, Currency oldPrice, Currency newPrice)
{
    TXAcc* xacc = core_.XAcc();
    if (!xacc || !xacc->OkXOdrs) return;
    QList<TXOdr*> moving;
    const TXAccOkOdrs& book = *xacc->OkXOdrs;
    for (qsizetype i = 0; i < book.Count(); ++i)
        if (TXOdr* o = book.GetXOdr(i);
            o && o->Price() == oldPrice && o->BS() == aBS && o->CanCancel() && core_.IsOwnProduct(o))
            moving << o;
    if (moving.isEmpty()) return;
    // A price change is a change of the order: the checks of a cancel come first.
    if (!host_.AccountMayCancel(xacc)) return;
    if (!XRouted()) {
        NoRoute(QStringLiteral("TfrmQuickTrade.gridXDragDrop"));
        return;
    }
    TXOdrBooks& books = XOdrBooks();
    for (TXOdr* o : moving) {
        const QString seqNo = GetNextOdrSeqNo();
        if (seqNo.isEmpty()) return;
        o->NewPrice = newPrice;
        o->NewMktPriceType = mtLimit;
        if (XmlRoute()) {
            auto send = std::make_unique<TXOdrNewSend>(seqNo, QStringLiteral("M"), o, 0, newPrice, QStringLiteral("L"),
                                                       QStringLiteral("R"), false, QString());
            core_.QTLog(QStringLiteral("改價:") + GetSendXML(*send));
            books.XOdrsNewSend.AddSend(std::move(send));
            RunSendStep(TOdrSendStep::XmlOrder);
            if (!PROXY) StartGwOrderWatch();
        } else if (IsForeign(o)) {
            books.ExXOdrsChgPrice.AddXOdr(o, seqNo, QStringLiteral("0"), QStringLiteral("R"), newPrice);
            RunSendStep(TOdrSendStep::ExXOdr853);
        } else {
            books.XOdrsChgPrice.AddXOdr(o, seqNo, QStringLiteral("0"), QStringLiteral("R"), newPrice);
            RunSendStep(TOdrSendStep::XOdr205);
        }
    }
}

void TQuickTradeDrag::DropOdrs(TBS aBS, Currency oldPrice, Currency newPrice)
{
    TAcc* acc = core_.Acc();
    TStk* stk = core_.Stk();
    if (!acc || !stk || !acc->OkOdrs) return;
    QList<TOdr*> moving;
    const TAccOkOdrs& book = *acc->OkOdrs;
    for (qsizetype i = 0; i < book.Count(); ++i)
        if (TOdr* o = book.GetOdr(i); o && o->Price() == oldPrice && o->BS() == aBS && o->CanCancel() && o->Stk()
                                      && o->Stk()->ID() == stk->ID() && o->Round() == pNormal)
            moving << o;
    if (moving.isEmpty()) return;
    if (!host_.AccountMayCancel(acc)) return;
    if (!StkRouted()) {
        NoRoute(QStringLiteral("TfrmQuickTrade.gridXDragDrop"));
        return;
    }
    for (TOdr* o : moving) {
        const QString seqNo = GetNextOdrSeqNo();
        if (seqNo.isEmpty()) return;
        o->ChangingPrice = true;
        o->ChgPriceGroup = nullptr;
        o->NewPrice = newPrice;
        StkBooks().OdrsChg.AddOdr(o, seqNo, kChangeAll);
        RunSendStep(TOdrSendStep::Odr102);
    }
}

// ---- Touches ------------------------------------------------------------------------------------

void TQuickTradeDrag::DropTouches(TBS aBS, Currency oldPrice, Currency newPrice, const QString& newPriceText)
{
    TQuote* q = core_.Quote();
    TAccObj* acc = core_.AccObj();
    if (!q || !acc || core_.Handle() < 0) return;
    const QString openCode =
        dlgQuickTradeSettings() ? dlgQuickTradeSettings()->GetQTStopLossOC() : QStringLiteral("0");
    const TTouchBook::TDrop drop =
        TTouchBook(q->TouchList).DropAt(q, acc, core_.Handle(), aBS, oldPrice, newPrice, newPriceText, openCode);
    if (!drop.touch) return;
    QelLog(acc->AccNo + u'.' + q->FullID() + u';' + drop.key);
    core_.QTLog(QStringLiteral("StopLoss Move:") + drop.key + QStringLiteral(" - QTY:") + QString::number(drop.qty));
    host_.RefreshOwnTouchCols();
}

void TQuickTradeDrag::DropOCOTouches(TBS aBS, Currency oldPrice, Currency newPrice)
{
    TQuote* q = core_.Quote();
    TAccObj* acc = core_.AccObj();
    if (!q || !acc) return;
    if (TTouchBook(q->TouchList).MoveOCOLegs(acc, core_.Handle(), aBS, oldPrice, newPrice, NowUtc8()))
        host_.RefreshOwnTouchCols();
}
