// TfrmQuickTrade: cancelling the account's own orders from the ladder (one
// price, one side, both sides), the cancel buttons and their retry timers.
#include <QBoxLayout>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <exception>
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
#include "model/wire/XOdrReq.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/orders/OrderSession.h"
#include "quicktrade/orders/CancelAllRetries.h"
#include "quicktrade/orders/QuickTradeVols.h"
#include "quicktrade/window/RadioGroup.h"
#include "model/trading/AccountGate.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/orders/OdrEntry.h"
#include "shell/orders/OdrTransport.h"
#include "shell/settings/DialogConfig.h"
#include "shell/settings/SiteSettings.h"

namespace {

const QString kCancelZero = QStringLiteral("0000");
// Listed once per cancel action that found orders but had no line to send them on.
const QString kCancelNoRouteText = QStringLiteral("無下單線路，刪單未送出");

QChar SideLetter(TBS bs) { return bs == bsBuy ? u'B' : u'S'; }
QString SideName(TBS bs) { return bs == bsBuy ? QStringLiteral("bsBuy") : QStringLiteral("bsSell"); }

bool IsForeign(const TXOdr* o) { return o->XOdrType() == xotExF || o->XOdrType() == xotExO; }

// Cancels of derivatives go to the XML gateway, else over the proxy link.
bool XmlRoute() { return EnDMA || (PROXY && PROXYF); }
// Whether a cancel can leave at all; OffLine keeps everything local on purpose.
bool StkRouted() { return !OffLine && PROXY; }
// Derivatives can leave with EnDMA alone, while stock cancels need PROXY.
bool XRouted() { return !OffLine && (XmlRoute() || PROXY); }

// The log line is written in either case, but the user's error list stays untouched while OffLine
// is set.
void NoRoute(const QString& what)
{
    QelLog(what + QStringLiteral(" no route"));
    if (!OffLine) AddErr(kCancelNoRouteText);
}

void SendStkCancel(TOdr* o, const QString& seqNo)
{
    // The cancel is queued before the send step runs, so the step can find it.
    StkBooks().OdrsChg.AddOdr(o, seqNo, kCancelZero);
    RunSendStep(TOdrSendStep::Odr102);
}

// Hands the cancel to exactly one of three queues and runs the step that belongs to it. The XML
// route is tested first, so it takes foreign orders too; only without it does the order's type
// choose between the two proxy queues.
void SendXCancel(TXOdr* o, const QString& seqNo)
{
    TXOdrBooks& books = XOdrBooks();
    if (XmlRoute()) {
        auto send = std::make_unique<TXOdrNewSend>(seqNo, QStringLiteral("4"), o, 0, Currency(), QString(), QString(),
                                                   false, QString());
        // The text is logged before the move below, after which send is empty.
        QelLog(QStringLiteral("刪單:") + GetSendXML(*send));
        books.XOdrsNewSend.AddSend(std::move(send));
        RunSendStep(TOdrSendStep::XmlOrder);
        // Without PROXY, this branch is reached only through EnDMA.
        if (!PROXY) StartGwOrderWatch();
    } else if (IsForeign(o)) {
        books.ExXOdrsChg.AddXOdr(o, seqNo, kCancelZero);
        RunSendStep(TOdrSendStep::ExXOdr852);
    } else {
        books.XOdrsChg.AddXOdr(o, seqNo, kCancelZero);
        RunSendStep(TOdrSendStep::XOdr202);
    }
}

// Every registered window told of the change; one that fails does not stop the others.
template <typename Fn>
void EachWindow(const char* what, Fn&& fn)
{
    IQuickTradeRegistry* registry = OdrViews().QuickTrade;
    if (!registry) return;
    // The try stands inside the loop so that a std::exception from one window is logged and the
    // next window still gets its call.
    for (IQuickTradeWindow* w : registry->QuickTradeForms()) {
        try {
            fn(*w);
        } catch (const std::exception& e) {
            QelLog(QLatin1String(what) + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        }
    }
}

void UpdateOdr(TOdr* o, bool b1)
{
    if (TOdrEntry* e = OdrEntry()) e->UpdateOdr(o, b1);
}

void UpdateXOdr(TXOdr* o, bool b1)
{
    if (TOdrEntry* e = OdrEntry()) e->UpdateXOdr(o, b1);
}

} // namespace

// ---- Set-up ---------------------------------------------------------------------------------

void TfrmQuickTrade::InitCancelButtons(QBoxLayout* layout)
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(1);
    ctl_.BuildCancelButtons(this);
    for (QPushButton* b : {ctl_.btnTouchDelB(), ctl_.btnDelB(), ctl_.btnDelAll(), ctl_.btnDelS(), ctl_.btnTouchDelS()}) {
        connect(b, &QPushButton::clicked, this, [this, b] { pl01Click(b); });
        bar->addWidget(b);
    }
    // The button stays hidden when the settings dialog does not exist yet. pl01Click checks the
    // same switch again, as it can change after this set-up.
    ctl_.btnDelAll()->setVisible(dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnableADel());
    layout->addLayout(bar);

    // The timers repeat the same cancel-all that a click runs, and its return value decides
    // whether they go on.
    retries_ = std::make_unique<TCancelAllRetries>(core_, [this](TBS side) { return CancelAllXOdrs(side, true); });
    // Closing the window stops both timers, so no retry sends cancels for a closed window.
    connect(this, &TfrmQuickTrade::Closed, retries_.get(), &TCancelAllRetries::Stop);
}

// ---- Settings read before an order ------------------------------------------------------------

QString TfrmQuickTrade::GetAccNoText() const
{
    // A derivatives account wins when both kinds are set.
    if (const TXAcc* x = core_.XAcc()) return x->AccNo;
    if (const TAcc* a = core_.Acc()) return a->AccNo;
    return DispStr(QStringLiteral("無帳號"));
}

// ---- Checks -------------------------------------------------------------------------------------

bool TfrmQuickTrade::AccountMayCancel(TAccObj* acc) const { return PassAccountGate(acc, TGatePurpose::Cancel); }

// ---- One price ------------------------------------------------------------------------------------

// The stock cancels of one side, at one price or (price null) at every price.
void TfrmQuickTrade::CancelStkOdrs(TBS aBS, const Currency* aPrice, const QString& caller)
{
    // Works in three passes over the account's book: stamp the matching orders, queue their
    // cancels, then refresh those that can still be cancelled. Without an account that passes the
    // gate, a stock and a book, nothing happens.
    TAcc* acc = core_.Acc();
    TStk* stk = core_.Stk();
    if (!acc || !AccountMayCancel(acc) || !stk || !acc->OkOdrs) return;
    const TAccOkOdrs& book = *acc->OkOdrs;
    // Stocks are compared by ID, not by pointer, and only orders of round pNormal match. A null
    // aPrice lets every price through.
    const auto mine = [&](const TOdr* o) {
        return o && o->BS() == aBS && (!aPrice || o->Price() == *aPrice) && o->Stk() && o->Stk()->ID() == stk->ID()
               && o->Round() == pNormal;
    };
    const bool routed = StkRouted();
    const TDateTime now = NowUtc8();
    // All matching orders are stamped before the first cancel goes out. Without a route the pass
    // is skipped, so no order is marked as having a cancel sent that never left.
    if (routed)
        for (qsizetype i = 0; i < book.Count(); ++i)
            if (TOdr* o = book.GetOdr(i); mine(o) && o->CanCancel()) o->CancelSent(now);
    TOdr* last = nullptr;
    for (qsizetype i = 0; i < book.Count(); ++i) {
        TOdr* o = book.GetOdr(i);
        if (!mine(o) || !o->QTCanCancel()) continue;
        if (routed) {
            const QString seqNo = GetNextOdrSeqNo();
            // Without a sequence number no further cancel can be queued, so the loop ends. Orders
            // handled before it are still reported to the windows below.
            if (seqNo.isEmpty()) break;
            SendStkCancel(o, seqNo);
        }
        last = o;
    }
    if (last && !routed) NoRoute(caller);
    // Each window is told once per call, with the last order handled, however many were cancelled.
    if (last) EachWindow("OdrChange", [last](IQuickTradeWindow& w) { w.OdrChange(last); });
    for (qsizetype i = 0; i < book.Count(); ++i)
        if (TOdr* o = book.GetOdr(i); mine(o) && o->QTCanCancel()) UpdateOdr(o, false);
}

void TfrmQuickTrade::CancelOdrs(TBS aBS, Currency aPrice)
{
    // The pointer to the parameter is good for the whole call, as CancelStkOdrs does not keep it.
    CancelStkOdrs(aBS, &aPrice, QStringLiteral("TfrmQuickTrade.CancelOdrs"));
}

void TfrmQuickTrade::CancelXOdrs(TBS aBS, Currency aPrice)
{
    TXAcc* xacc = core_.XAcc();
    TFtrOpt* product = core_.FtrOpt();
    if (!xacc || !AccountMayCancel(xacc) || !product || !xacc->OkXOdrs) return;
    QelLog(QStringLiteral("TfrmQuickTrade.CancelXOdrs Start ") + SideLetter(aBS) + aPrice.toString());
    const TXAccOkOdrs& book = *xacc->OkXOdrs;
    // A domestic window leaves orders of an earlier trading day or the other session alone.
    const TOrderSession today(product, core_.Ftr() || core_.Opt());
    // Matches side, price and session but not the product, so IsOwnProduct must be asked
    // separately before an order is stamped or sent.
    const auto match = [&](const TXOdr* o) { return o && o->BS() == aBS && o->Price() == aPrice && today.Takes(*o); };
    const bool routed = XRouted();
    const TDateTime now = NowUtc8();
    if (routed)
        for (qsizetype i = 0; i < book.Count(); ++i)
            if (TXOdr* o = book.GetXOdr(i); match(o) && o->CanCancel() && core_.IsOwnProduct(o)) o->CancelSent(now);
    QelLog(QStringLiteral("TfrmQuickTrade.CancelXOdrs Start B"));
    TXOdr* last = nullptr;
    int effect = 0;
    bool unsent = false;
    for (qsizetype i = 0; i < book.Count(); ++i) {
        TXOdr* o = book.GetXOdr(i);
        if (!match(o) || !o->QTCanCancel()) continue;
        ++effect;
        last = o;
        if (!routed) {
            // Only an order of the window's own product raises the missing-route error, and the
            // flag keeps it to one message for the whole action.
            unsent = unsent || core_.IsOwnProduct(o);
            continue;
        }
        const QString seqNo = GetNextOdrSeqNo();
        if (seqNo.isEmpty()) {
            QelLog(QStringLiteral("TfrmQuickTrade.CancelXOdrs aOdrSeqNo = EmptyStr"));
            break;
        }
        if (!core_.IsOwnProduct(o)) continue;
        // The order gets the time of its own send and is refreshed before the cancel is queued;
        // the stamp from the first pass was taken once for all orders.
        o->CancelSent(NowUtc8());
        UpdateXOdr(o, true);
        SendXCancel(o, seqNo);
    }
    QelLog(QStringLiteral("TfrmQuickTrade.CancelXOdrs EffectCnt = ") + QString::number(effect));
    if (unsent) NoRoute(QStringLiteral("TfrmQuickTrade.CancelXOdrs"));
    if (last) EachWindow("XOdrChange", [last](IQuickTradeWindow& w) { w.XOdrChange(last); });
    // Orders that can still be cancelled after the sends are refreshed again, this time with
    // false.
    for (qsizetype i = 0; i < book.Count(); ++i)
        if (TXOdr* o = book.GetXOdr(i); match(o) && o->QTCanCancel()) UpdateXOdr(o, false);
}

// ---- One side ---------------------------------------------------------------------------------------

void TfrmQuickTrade::CancelAllOdrs(TBS aBS)
{
    CancelStkOdrs(aBS, nullptr, QStringLiteral("TfrmQuickTrade.CancelAllOdrs"));
    // Runs even when CancelStkOdrs returned early or found nothing to cancel.
    if (QTDelTime != 0) vols_->ClsGridVol(aBS);
}

bool TfrmQuickTrade::CancelAllXOdrs(TBS aBS, bool /*aChktime*/)
{
    TXAcc* xacc = core_.XAcc();
    // Asks the gate for CancelAll, where the one-price cancels ask for Cancel. The false returned
    // here also tells the retry timers to stop.
    if (!xacc || !PassAccountGate(xacc, TGatePurpose::CancelAll)) return false;

    // The account's orders, each key once.
    TFtrOpt* product = core_.FtrOpt();
    // The product may be null here: TOrderSession then treats the window as not domestic and takes
    // every order.
    const TOrderSession today(product, core_.Ftr() || core_.Opt());
    QList<TXOdr*> odrs;
    if (const TXAccOkOdrs* book = xacc->OkXOdrs.get()) {
        QSet<QString> keys;
        keys.reserve(book->Count());
        for (qsizetype i = 0; i < book->Count(); ++i) {
            TXOdr* o = book->GetXOdr(i);
            if (!o || !today.Takes(*o)) continue;
            // The first entry with a key is kept and later ones are dropped, so one call handles
            // no key twice. Collecting the orders first also means the passes below do not depend
            // on the book while cancels are being sent.
            const QString key = o->OdrSeqNo() + o->AckNo();
            if (keys.contains(key)) continue;
            keys.insert(key);
            odrs.append(o);
        }
    }

    TXOdrBooks& books = XOdrBooks();
    const bool xml = XmlRoute();
    const bool routed = XRouted();
    // A cancel counts as pending while it waits in XOdrsChg or stands in XOdrsChgSent, and on the
    // XML route also while it is in XOdrsNewSend. This test is what keeps a retry 200 ms later
    // from queueing a second cancel for such an order.
    const auto pending = [&](const TXOdr* o) {
        return books.XOdrsChg.FindXOdr(o) || (xml && books.XOdrsNewSend.FindXOdr(o))
               || books.XOdrsChgSent.FindXOdrIdx(o) >= 0;
    };
    bool busy = false;
    const TDateTime now = NowUtc8();
    for (qsizetype i = odrs.size() - 1; i >= 0; --i) {
        TXOdr* o = odrs.at(i);
        if (o->BS() != aBS || !o->CanCancel()) continue;
        // An order that is already pending keeps its earlier stamp; only those about to be sent
        // get the new time.
        if (pending(o)) busy = true;
        else if (routed && core_.IsOwnProduct(o)) o->CancelSent(now);
    }
    TXOdr* last = nullptr;
    bool unsent = false;
    for (qsizetype i = odrs.size() - 1; i >= 0; --i) {
        TXOdr* o = odrs.at(i);
        if (o->BS() != aBS || !o->QTCanCancel()) continue;
        // Tested before the product, so a pending cancel of another product on this account and
        // side also keeps the result true.
        if (pending(o)) {
            busy = true;
            continue;
        }
        if (!core_.IsOwnProduct(o)) continue;
        if (!routed) {
            unsent = true;
            // Without a route, last is still set, so the windows are told although nothing was
            // sent.
            last = o;
            continue;
        }
        const QString seqNo = GetNextOdrSeqNo();
        // Ends the sending only; the notices, the refresh and the pending result below are still
        // worked out.
        if (seqNo.isEmpty()) break;
        SendXCancel(o, seqNo);
        last = o;
    }
    if (unsent) NoRoute(QStringLiteral("TfrmQuickTrade.CancelAllXOdrs"));
    if (last) EachWindow("XOdrChange", [last](IQuickTradeWindow& w) { w.XOdrChange(last); });
    for (TXOdr* o : odrs)
        if (o->BS() == aBS && o->QTCanCancel() && core_.IsOwnProduct(o)) UpdateXOdr(o, false);
    // The count is not limited to this side or account. One entry in XOdrsSent makes the result
    // true even when this call found nothing to cancel, and the retries then go on.
    if (books.XOdrsSent.Count() > 0) busy = true;
    if (QTDelTime != 0) vols_->ClsGridVol(aBS);
    return busy;
}

// ---- Buttons and retries ----------------------------------------------------------------------------

void TfrmQuickTrade::CancelAllTouches(TBS aBS, bool both)
{
    // With both false, only the kind that fits the window's market is cancelled; with both true,
    // stock and derivatives touches go together. The columns are refreshed once, after either
    // case.
    const bool stocks = core_.QTOdrMkt() == omStk;
    if (stocks || both) core_.CancelAllTouch(aBS, false);
    if (!stocks || both) core_.CancelAllXTouch(aBS, false);
    RefreshAllTouchCols();
}

void TfrmQuickTrade::pl01Click(QPushButton* sender)
{
    if (!sender) return;
    core_.QTLog(QStringLiteral("pl01Click=") + sender->text() + u';' + sender->objectName());
    const bool stocks = core_.QTOdrMkt() == omStk;
    const auto stampAll = [this] {
        if (dlgSelFtrOpt()) dlgSelFtrOpt()->SetQTAllDelTime(core_.AccObj(), core_.Quote());
    };
    // One click is one run of retries: its ticks count from 0, shared by both sides.
    bool runStarted = false;
    // Logs the result of a click in every case, but starts a timer only when something is pending
    // and EnDMA is on.
    const auto retry = [&](TBS side, bool pending) {
        core_.QTLog(QStringLiteral("CancelAllXOdrs(") + SideName(side) + QStringLiteral(") : 0:")
                    + QString::number(XOdrBooks().XOdrsSent.Count()));
        if (!pending || !EnDMA) return;
        // If cancel-all leaves both sides pending, the sell side resets the count and the buy side
        // only joins the run. A new click while the other side is at tick 60 puts that side back
        // to 0 as well, since the count is shared.
        if (!runStarted) retries_->NewRun();
        runStarted = true;
        retries_->Start(side);
    };
    if (sender == ctl_.btnTouchDelB() || sender == ctl_.btnTouchDelS()) {
        CancelAllTouches(sender == ctl_.btnTouchDelB() ? bsBuy : bsSell, false);
    } else if (sender == ctl_.btnDelB() || sender == ctl_.btnDelS()) {
        const TBS side = sender == ctl_.btnDelB() ? bsBuy : bsSell;
        if (stocks) {
            CancelAllOdrs(side);
            stampAll();
        } else {
            // The result is held so that the delete time is set between the cancel-all and the
            // start of its retries.
            const bool pending = CancelAllXOdrs(side, false);
            stampAll();
            retry(side, pending);
        }
    } else if (sender == ctl_.btnDelAll()) {
        if (!dlgQuickTradeSettings() || !dlgQuickTradeSettings()->GetEnableADel()) return;
        // One call before the loop serves both sides, where the one-side buttons make it after
        // their cancel.
        stampAll();
        for (TBS side : {bsSell, bsBuy}) {
            if (stocks) CancelAllOdrs(side);
            else retry(side, CancelAllXOdrs(side, false));
        }
        // Touches are cancelled after the orders of both sides, and for both markets whatever the
        // window trades.
        if (dlgQuickTradeSettings()->GetDelAllAndTouch())
            for (TBS side : {bsBuy, bsSell}) CancelAllTouches(side, true);
    }
}
