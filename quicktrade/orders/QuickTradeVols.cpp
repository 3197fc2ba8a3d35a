// TQuickTradeVols: the window's own orders, working and dealt quantities
// per price in columns 3 and 9, the freeze after a cancel-all, the error
// button and the own-order timer.
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <map>
#include <set>
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "gateway/session/SessionGlobals.h"
#include "model/core/QELGlobals.h"
#include "model/market/FtrDefs.h"
#include "model/market/QELDefs.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/registry/DialogQTErr.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/orders/OrderSession.h"
#include "quicktrade/orders/QuickTradeVols.h"
#include "shell/mainwindow/CPUUsage.h"
#include "shell/mainwindow/FormMain.h"

namespace {

// A TDateTime counts days, so one second is 1/86400 of it; QTDelTime * kSecond turns the setting's
// seconds into something that can be added to a stamp.
constexpr TDateTime kSecond = 1.0 / 86400;
// Only the starting interval: TimerUpdateAccVolsTimer takes over the period of the settings at its
// first tick, and does nothing on a tick while that period is 0.
constexpr int kTimerUpdateAccVolsMs = 300;

bool EnQtyDealed() { return !dlgQuickTradeSettings() || dlgQuickTradeSettings()->GetEnQtyDealed(); }

// The texts a redraw gives one own-order column and its side's totals.
struct TOwnCol {
    // Keyed by grid row. Both adders go through operator[], so a row's first order starts from an
    // empty text, which the cell parsers read as 0 working and 0 dealt.
    std::map<int, QString> Cells;
    int Work = 0;
    int Dealt = 0;
    void AddVol(int row, int q, bool dealed)
    {
        QString& t = Cells[row];
        t = TQuickTradeVols::AddCellVol(t, q, dealed);
    }
    void AddDealt(int row, int q, bool dealed)
    {
        QString& t = Cells[row];
        t = TQuickTradeVols::AddCellDealt(t, q, dealed);
    }
    QString Total(bool dealed) const
    {
        // Unlike a cell, a total shows its zero: Work 5 and Dealt 3 give "5(3)", Work 0 and Dealt
        // 3 give "0(3)", and nothing at all gives "0".
        QString t = QString::number(Work);
        if (dealed && Dealt != 0) t += u'(' + QString::number(Dealt) + u')';
        return t;
    }
};

QString CPUFigures()
{
    TCPUUsage* cpu = FrmMain() ? FrmMain()->CPUUsage.get() : nullptr;
    if (!cpu) return QStringLiteral("0,0");
    return QString::number(cpu->ProcessCPUUsage()) + u',' + QString::number(cpu->ThreadCPUUsage());
}

QString Price4(Currency p) { return QString::asprintf("%10.4f", p.toDouble()); }

} // namespace

// ---- Cell texts -----------------------------------------------------------------------

int TQuickTradeVols::GetCellVol(const QString& text)
{
    // "5(3)" gives 5. "(3)" and an empty cell leave nothing before the bracket, and toInt makes
    // that 0.
    const qsizetype open = text.indexOf(u'(');
    return (open < 0 ? text : text.left(open)).trimmed().toInt();
}

int TQuickTradeVols::GetCellDealt(const QString& text)
{
    const qsizetype open = text.indexOf(u'(');
    if (open < 0) return 0;
    const qsizetype close = text.indexOf(u')', open + 1);
    if (close < 0) return 0;
    return text.mid(open + 1, close - open - 1).trimmed().toInt();
}

QString TQuickTradeVols::AddCellVol(const QString& text, int q, bool enQtyDealed)
{
    // A working part of 0 is left blank, not written as 0: "5(3)" with q 2 becomes "7(3)", with q
    // -5 "(3)". Without enQtyDealed the bracket is dropped, so the first becomes "7".
    const int w = GetCellVol(text) + q;
    QString out = w == 0 ? QString() : QString::number(w);
    if (enQtyDealed) {
        const qsizetype open = text.indexOf(u'(');
        if (open >= 0) out += text.mid(open);
    }
    return out;
}

QString TQuickTradeVols::AddCellDealt(const QString& text, int q, bool enQtyDealed)
{
    if (!enQtyDealed) return text;
    // The working part is carried over as text: "5(3)" with q 2 becomes "5(5)", an empty cell with
    // q 2 becomes "(2)", and a dealt sum of 0 removes the bracket.
    const int d = GetCellDealt(text) + q;
    const qsizetype open = text.indexOf(u'(');
    const QString work = open < 0 ? text : text.left(open);
    return d == 0 ? work : work + u'(' + QString::number(d) + u')';
}

// ---- Set-up -------------------------------------------------------------------------------

TQuickTradeVols::TQuickTradeVols(TQuickTradeCore& core, QWidget* window, QWidget* anchor)
    : core_(core), anchor_(anchor), btnErr_(new QPushButton(DispStr(QStringLiteral("錯")), window)),
      timer_(new QTimer(this))
{
    btnErr_->setFixedWidth(24);
    btnErr_->hide();
    connect(btnErr_, &QPushButton::clicked, this, &TQuickTradeVols::btnErrClick);
    timer_->setInterval(kTimerUpdateAccVolsMs);
    connect(timer_, &QTimer::timeout, this, &TQuickTradeVols::TimerUpdateAccVolsTimer);
    timer_->start();
}

// Nothing to delete by hand: timer_ is a Qt child of this object and btnErr_ a child of the window
// given to the constructor.
TQuickTradeVols::~TQuickTradeVols() = default;

void TQuickTradeVols::LoadOwnOrders()
{
    if (core_.Stk()) UpdateAccVols(QStringLiteral("init"));
    else UpdateXAccVols(QStringLiteral("init"));
}

void TQuickTradeVols::SetPeriod(int ms)
{
    // Once stopped, the timer cannot pick up a new period by itself, since that happens in its own
    // tick; it takes a call here with a positive ms to start it again.
    if (ms > 0) {
        timer_->setInterval(ms);
        timer_->start();
    } else {
        timer_->stop();
    }
}

void TQuickTradeVols::Stop() { timer_->stop(); }

// ---- Redraws ------------------------------------------------------------------------------

bool TQuickTradeVols::OwnColsFrozen()
{
    // Either side's stamp holds both columns. The call that finds a stamp expired still answers
    // true, so with QTDelTime 3 a redraw 4 seconds after the cancel-all clears the stamp but is
    // itself held; qHappy_ records that a redraw is owed.
    if (QTDelTime == 0 || (bHappy_ == 0 && sHappy_ == 0)) return false;
    qHappy_ = true;
    const TDateTime now = NowUtc8();
    if (bHappy_ != 0 && now > bHappy_ + QTDelTime * kSecond) bHappy_ = 0;
    if (sHappy_ != 0 && now > sHappy_ + QTDelTime * kSecond) sHappy_ = 0;
    return true;
}

void TQuickTradeVols::ExpireFreeze()
{
    const TDateTime now = NowUtc8();
    if (bHappy_ != 0 && now > bHappy_ + QTDelTime * kSecond) bHappy_ = 0;
    if (sHappy_ != 0 && now > sHappy_ + QTDelTime * kSecond) sHappy_ = 0;
    // The stamps must be 0 before the redraws, or OwnColsFrozen would hold them again. qHappy_ is
    // set only by a redraw that was held, so a freeze during which none was tried ends without one
    // here.
    if (QTDelTime != 0 && qHappy_ && bHappy_ == 0 && sHappy_ == 0) {
        // Both are called whatever is bound: each returns at once when its own kind of product is
        // missing.
        UpdateXAccVols(QStringLiteral("DelHappy"));
        UpdateAccVols(QStringLiteral("DelHappy"));
        qHappy_ = false;
    }
}

namespace {

// Writes a redrawn column: rungs it no longer fills emptied, the others
// written, the totals on row 2 and the footer. Only changed cells signal.
void WriteOwnCol(TCellGrid& grid, int col, TOwnCol& side, bool dealed)
{
    const int footer = grid.RowCount() - 1;
    side.Cells.erase(footer); // the totals take it
    // A copy of the row set, so emptying cells inside the loop cannot disturb the iteration.
    const std::set<int> filled = grid.FilledRows(col);
    for (int row : filled)
        if (row >= kFirstRungRow && row != footer && !side.Cells.contains(row)) grid.SetCellEx(col, row, QString());
    for (const auto& [row, text] : side.Cells)
        if (row >= kFirstRungRow) grid.SetCellEx(col, row, text);
    // The total comes from the side's counters, not from the cells written, so quantities on rows
    // the loops above skip are still in it.
    const QString total = side.Total(dealed);
    grid.SetCellEx(col, kSubtotalRow, total);
    grid.SetCellEx(col, footer, total);
}

// "QT.Qty.B->" / "QT.Qty.E->": the window, its product, both totals, the caller and the CPU figures.
void LogOwnQty(TQuickTradeCore& core, const char* tag, const QString& aident)
{
    // The totals are read back from the grid. The "B" line therefore shows what stood there before
    // the redraw and the "E" line what it wrote.
    const TCellGrid& grid = core.gridX();
    core.QTLog(QLatin1String(tag) + core.GUID() + u',' + core.Texts().ProductCaption + u',' + grid.Cells(lcBuyOdr, kSubtotalRow)
               + u',' + grid.Cells(lcSellOdr, kSubtotalRow) + u',' + aident + u',' + CPUFigures());
}

} // namespace

void TQuickTradeVols::UpdateAccVols(const QString& aident)
{
    TStk* stk = core_.Stk();
    if (!stk) return;
    // Checked before the account, so during a freeze the columns stay as they are even when no
    // account is bound.
    if (OwnColsFrozen()) return;
    TCellGrid& grid = core_.gridX();
    TAcc* acc = core_.Acc();
    if (!acc) {
        for (int col : {lcBuyOdr, lcSellOdr}) {
            core_.ClearOrderCol(col, false);
            grid.SetCellEx(col, kCeilRow, QString());
        }
        return;
    }
    const auto logLine = [&](const char* tag) { LogOwnQty(core_, tag, aident); };
    logLine("QT.Qty.B->");
    const bool dealed = EnQtyDealed();
    const TDateTime now = NowUtc8();
    const int rows = grid.RowCount();
    // Price index 0 lands on the row just above the footer, and higher indexes go up: with 100
    // rows, index 0 is row 98 and index 10 row 88. An index beyond the top gives a negative row,
    // which the callers skip.
    const auto rowOf = [&](Currency price) { return rows - 2 - core_.GetPriceIdx(price); };
    TOwnCol sides[2];
    const auto sideOf = [&](TBS bs) -> TOwnCol& { return sides[bs == bsBuy ? 0 : 1]; };

    // Sent, awaiting the reply: only this account's, as the derivatives redraw counts them.
    const TOdrsSent& sent = StkBooks().OdrsSent;
    for (qsizetype i = sent.Count() - 1; i >= 0; --i) {
        TOdr* o = sent.GetOdr(i);
        if (!o || o->Acc() != acc || !o->Stk() || o->Stk()->ID() != stk->ID() || o->Round() != pNormal) continue;
        if (o->CancelDelay().HidesWorkingQty(now)) continue;
        const int row = rowOf(o->Price());
        if (row < 0) continue;
        TOwnCol& side = sideOf(o->BS());
        side.AddVol(row, o->Qty(), dealed);
        side.Work += o->Qty();
    }

    // Accepted: the account's orders of this stock; finished ones leave the quick-trade book.
    TAccOkOdrs* book = dealed ? acc->OkOdrs.get() : acc->QTOkOdrs.get();
    // Only the quick-trade book is pruned; with dealt quantities shown, the account's full book is
    // read and left whole. If the quick-trade book is null this is true as well, but the order
    // list is then empty and book is not used.
    const bool cleans = book == acc->QTOkOdrs.get();
    // The list is a separate QList of pointers, so DelOdr on the book during the loop does not
    // shift the indexes.
    const QList<TOdr*> odrs = book ? book->OdrsOfStk(stk->Id6) : QList<TOdr*>();
    for (qsizetype i = odrs.size() - 1; i >= 0; --i) {
        TOdr* o = odrs.at(i);
        if (!o) continue;
        // An order with nothing left is finished when dealt quantities are not shown, or when it
        // dealt nothing. A fully dealt one stays while they are shown, because its deals still
        // have to be drawn.
        if ((o->QtyLeft() == 0 && !dealed) || (o->QtyLeft() == 0 && o->QtyDealed() == 0) || !o->Stk()) {
            if (cleans) book->DelOdr(o);
            continue;
        }
        if (o->Stk()->ID() != stk->ID()) continue;
        if (o->Round() != pNormal) {
            if (cleans) book->DelOdr(o);
            continue;
        }
        TOwnCol& side = sideOf(o->BS());
        // An order hidden by its cancel delay loses only its working part and its deals are still
        // counted below. One whose price has no row is left out altogether, deals included.
        if (!o->CancelDelay().HidesWorkingQty(now)) {
            const int row = rowOf(o->Price());
            if (row < 0) continue;
            side.AddVol(row, o->QtyLeft(), dealed);
            side.Work += o->QtyLeft();
        }
        // The stock total takes the order's own dealt count, so deals at prices without a row are
        // in it; UpdateXAccVols adds up only the deals it can place.
        side.Dealt += o->QtyDealed();
        if (!dealed) continue;
        // Deals go on the row of their own price, not the order's. A buy at 100 with 2 left and 3
        // dealt at 99 puts "2" on the 100 row, "(3)" on the 99 row and "2(3)" in the totals.
        if (const TOdrMats* mats = o->Mats.Made())
            for (qsizetype m = 0; m < mats->count(); ++m) {
                const TMat* mat = mats->GetMat(m);
                const int row = mat ? rowOf(mat->Price()) : -1;
                if (row >= 0) side.AddDealt(row, mat->Qty(), dealed);
            }
    }

    for (int col : {lcBuyOdr, lcSellOdr}) {
        WriteOwnCol(grid, col, sides[col == lcBuyOdr ? 0 : 1], dealed);
        // Removes the dealt figure ClsGridVol may have left on this row.
        grid.SetCellEx(col, kCeilRow, QString());
    }
    logLine("QT.Qty.E->");
}

void TQuickTradeVols::UpdateXAccVols(const QString& aident)
{
    TXAcc* xacc = core_.XAcc();
    TFtrOpt* product = core_.FtrOpt();
    if (!xacc || !product) return;
    if (OwnColsFrozen()) return;
    TCellGrid& grid = core_.gridX();
    const auto logLine = [&](const char* tag) { LogOwnQty(core_, tag, aident); };
    logLine("QT.Qty.B->");
    const bool dealed = EnQtyDealed();
    const TDateTime now = NowUtc8();
    const int rows = grid.RowCount();
    const auto rowOf = [&](Currency price) { return rows - 2 - core_.GetPriceIdx(price); };
    TOwnCol sides[2];
    const auto sideOf = [&](TBS bs) -> TOwnCol& { return sides[bs == bsBuy ? 0 : 1]; };

    const TXOdrsSent& sent = XOdrBooks().XOdrsSent;
    for (qsizetype i = sent.Count() - 1; i >= 0; --i) {
        TXOdr* o = sent.GetXOdr(i);
        if (!o || !(o->Ftr() || o->Opt() || o->ExFtr()) || o->XAcc() != xacc || !core_.IsOwnProduct(o)) continue;
        if (o->CancelDelay().HidesWorkingQty(now)) continue;
        const int row = rowOf(o->Price());
        if (row < 0) continue;
        TOwnCol& side = sideOf(o->BS());
        side.AddVol(row, o->Qty(), dealed);
        side.Work += o->Qty();
        core_.QTLog(QStringLiteral("UpdateXAccVols XOdrsSent QTDTime ") + core_.Texts().ProductCaption + Price4(o->Price())
                    + u';' + QString::number(o->Qty()));
    }

    TXAccOkOdrs* book = dealed ? xacc->OkXOdrs.get() : xacc->QTOkXOdrs.get();
    const bool cleans = book == xacc->QTOkXOdrs.get();
    core_.QTLog(QStringLiteral("QT 1 : ") + QString::number(book ? book->Count() : 0));
    // Domestic futures and options show only the orders of the current trading day and session.
    const TOrderSession today(product, core_.Ftr() || core_.Opt());
    QString notes;
    int drawn = 0;
    const QList<TXOdr*> odrs = book ? book->XOdrsOf(core_.Quote()) : QList<TXOdr*>();
    for (qsizetype i = odrs.size() - 1; i >= 0; --i) {
        TXOdr* o = odrs.at(i);
        if (!o) continue;
        // On an order event aident is the order's AckNo, so "Find!" in the log tells that the
        // order behind the redraw was in the book.
        if (o->AckNo() == aident) notes += QStringLiteral("Find!");
        // Tested before day, session and product, so finished orders that would not be drawn
        // anyway leave the quick-trade book too.
        if (o->QtyXLeft() == 0 && (!dealed || o->QtyDealed() == 0)) {
            notes +=
                o->QtyDealed() == 0 ? QStringLiteral(" aXOdr.QtyDealed = 0!") : QStringLiteral(" aXOdr.QtyXLeft = 0!");
            if (cleans) book->DelXOdr(o);
            continue;
        }
        if (today.EarlierDay(*o)) {
            notes += QStringLiteral(" SD ");
            continue;
        }
        if (today.OtherSession(*o)) {
            notes += QStringLiteral(" DN ");
            continue;
        }
        if (!core_.IsOwnProduct(o)) continue;
        TOwnCol& side = sideOf(o->BS());
        const bool recent = o->CancelDelay().HidesWorkingQty(now);
        bool onLadder = false;
        if (recent) {
            notes += QStringLiteral(" QTD ");
        } else {
            const int row = rowOf(o->Price());
            if (row < 0) {
                notes += QStringLiteral(" aRow < 0");
            } else {
                onLadder = true;
                side.AddVol(row, o->QtyXLeft(), dealed);
                side.Work += o->QtyXLeft();
                ++drawn;
                core_.QTLog(QStringLiteral("UpdateXAccVols aXAccOkOdrs QTDTime ") + core_.Texts().ProductCaption
                            + Price4(o->Price()) + u';' + QString::number(o->QtyXLeft()) + u';' + side.Cells[row]);
            }
        }
        // Deals are drawn when the working part was drawn or is only hidden by the cancel delay,
        // not when the order's price has no row.
        if (!dealed || !(onLadder || recent)) continue;
        if (const TXOdrMats* mats = o->XMats.Made())
            for (qsizetype m = 0; m < mats->count(); ++m) {
                const TXMat* mat = mats->GetXMat(m);
                const int row = mat ? rowOf(mat->Price()) : -1;
                if (row < 0) continue;
                side.AddDealt(row, mat->Qty(), dealed);
                side.Dealt += mat->Qty();
            }
    }
    core_.QTLog(QStringLiteral("QT 9 : ") + QString::number(drawn) + notes);

    WriteOwnCol(grid, lcBuyOdr, sides[0], dealed);
    WriteOwnCol(grid, lcSellOdr, sides[1], dealed);
    logLine("QT.Qty.E->");
}

// ---- Order events -------------------------------------------------------------------------

void TQuickTradeVols::OdrChange(TOdr* aOdr)
{
    if (!aOdr) return;
    TStk* stk = core_.Stk();
    if (stk && aOdr->Acc() && aOdr->Acc() == core_.Acc() && aOdr->Stk() && aOdr->Stk()->ID() == stk->ID()
        && aOdr->Round() == pNormal) {
        QelLog(QStringLiteral("TfrmQuickTrade.OdrChange") + aOdr->AckNo());
        UpdateAccVols(aOdr->AckNo());
    }
    // Separate from the redraw test: an order sent from this window sets the button even if
    // another stock is bound by now. Any other status of such an order clears it.
    if (aOdr->xGUID() == core_.GUID())
        SetErrOdr(aOdr->Status() == osErr || aOdr->Status() == osErrCanForce ? aOdr : nullptr);
}

void TQuickTradeVols::XOdrChange(TXOdr* aXOdr)
{
    if (!aXOdr || !core_.XAcc() || aXOdr->XAcc() != core_.XAcc()) return;
    // These are passing states: neither the columns nor the error button react until the order's
    // next status arrives.
    if (aXOdr->Status() == osCanceling || aXOdr->Status() == osChanging) return;
    if (core_.IsOwnProduct(aXOdr)) {
        QelLog(QStringLiteral("TfrmQuickTrade.XOdrChange ") + aXOdr->AckNo());
        // With a period set, the timer does the redraw and a burst of events costs none here; with
        // 0 each event redraws at once.
        if (!dlgQuickTradeSettings() || dlgQuickTradeSettings()->QTOdrUpdateRealTime() == 0)
            UpdateXAccVols(aXOdr->AckNo());
        QelLog(QStringLiteral("TfrmQuickTrade.XOdrChange B ") + aXOdr->AckNo());
        const QString pl = core_.Hooks()->UpdateXCanUse(core_);
        QelLog(QStringLiteral("TfrmQuickTrade.XOdrChange UpdateXCanUse ") + pl);
    }
    if (aXOdr->xGUID() == core_.GUID())
        SetErrOdr(aXOdr->Status() == osErr || aXOdr->Status() == osErrCanForce ? aXOdr : nullptr);
}

void TQuickTradeVols::TimerUpdateAccVolsTimer()
{
    const int period = dlgQuickTradeSettings() ? dlgQuickTradeSettings()->QTOdrUpdateRealTime() : 0;
    if (period == 0) return;
    if (period != timer_->interval()) timer_->setInterval(period);
    UpdateXAccVols(QStringLiteral("TimerUpdateAccVolsTimer"));
    UpdateAccVols(QStringLiteral("TimerUpdateAccVolsTimer"));
}

// ---- Cancel-all freeze ----------------------------------------------------------------------

void TQuickTradeVols::ClsGridVol(TBS aBS)
{
    const int col = aBS == bsBuy ? lcBuyOdr : lcSellOdr;
    (aBS == bsBuy ? bHappy_ : sHappy_) = NowUtc8();
    // The stamp is taken first, so redraws are held from here on and do not bring the cancelled
    // quantities back. With QTDelTime 0 the stamp holds nothing.
    core_.ClearOrderCol(col, true);
    // Only the dealt part of this row is kept: "5(3)" becomes "(3)" and "5" becomes empty.
    const int dealt = GetCellDealt(core_.gridX().Cells(col, kCeilRow));
    core_.gridX().SetCellEx(col, kCeilRow, dealt == 0 ? QString() : u'(' + QString::number(dealt) + u')');
}

// ---- Error button -------------------------------------------------------------------------

void TQuickTradeVols::ShowbtnErr()
{
    const bool visible = dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnErrBtn() && errOdr_;
    // isHidden tells the button's own state; isVisible would also be false while the parent window
    // is not shown. With no change the button is not moved either, so its place is worked out only
    // when it appears or goes.
    if (visible == !btnErr_->isHidden()) return;
    btnErr_->setVisible(visible);
    // One pixel left of the anchor, but never past the left edge: at width 24 an anchor at x 100
    // gives 75, one at x 20 gives 0.
    btnErr_->move(std::max(0, anchor_->x() - btnErr_->width() - 1), anchor_->y());
    btnErr_->raise();
}

void TQuickTradeVols::SetErrOdr(TOdrObj* aOdr)
{
    // A plain pointer without ownership: the order has to outlive its stay here or be replaced by
    // nullptr first, since btnErrClick hands it on to the dialog.
    errOdr_ = aOdr;
    ShowbtnErr();
}

void TQuickTradeVols::btnErrClick()
{
    if (!errOdr_ || !dlgQTErr()) return;
    // Set before exec, which is modal and returns only when the dialog closes.
    dlgQTErr()->ErrOdr = errOdr_;
    dlgQTErr()->exec();
}
