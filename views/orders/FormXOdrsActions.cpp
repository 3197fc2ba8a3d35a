// The order list's actions: cancel, change price, reduce, delete all and
// the hidden mass cancels. Each request is queued where the transport in
// force takes it; the send steps build and send it.
#include "views/orders/FormXOdrs.h"

#include <QAction>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <cmath>
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/trading/AccDefs.h"
#include "model/trading/OdrDefs.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "model/wire/XOdrReq.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/orders/OdrEntry.h"
#include "shell/orders/OdrTransport.h"
#include "shell/orders/OdrViews.h"
#include "shell/settings/DialogConfig.h"
#include "shell/settings/SiteSettings.h"
#include "views/dialogs/OdrDialogs.h"

namespace {

// Quantity text that asks for the whole order to be cancelled. A reduction must not be queued with
// it, so actF8Execute turns a typed zero away before it formats the lots.
const QString kCancelAll = QStringLiteral("0000");
const QString kCancelLog = QStringLiteral("刪單:");
const QString kPriceLog = QStringLiteral("改價:");
const QString kReduceLog = QStringLiteral("減量:");
constexpr qint64 kF4Gap = 1000; // ms between two accepted F4

// The second futures gateway carries derivatives requests.
bool XmlMode() { return EnDMA || (PROXY && PROXYF); }
// Leaves out XmlMode, so the two cannot both hold: EnDMA, or PROXY with PROXYF, means XML; PROXY
// alone means the change books. With EnDMA and PROXY both off neither holds, and the callers
// report that there is no route.
bool ProxyMode() { return PROXY && !XmlMode(); }
bool IsForeign(const TXOdr* odr) { return odr->XOdrType() == xotExF || odr->XOdrType() == xotExO; }

// The order keeps what it was: nothing went out for it.
template <typename Order>
void NotSent(const QString& action, const Order& odr, const QString& why)
{
    const QString ident = odr.AckNo().trimmed().isEmpty() ? odr.OdrSeqNo() : odr.AckNo().trimmed();
    AddErr(action + ident + u' ' + why);
}

// Takes ownership of the request, and the order of steps matters. The log text is built first
// because the move leaves send null, and the book must hold the request before the send step runs.
// The order watch is started only when PROXY is off.
void SendXml(std::unique_ptr<TXOdrNewSend> send, const QString& logName)
{
    QelLog(logName + GetSendXML(*send));
    XOdrBooks().XOdrsNewSend.AddSend(std::move(send));
    RunSendStep(TOdrSendStep::XmlOrder);
    if (!PROXY) StartGwOrderWatch();
}

// A cancel ("0000") or a reduction in the change book of the order's market.
void QueueChg(TXOdr* odr, const QString& seqNo, const QString& qtyText)
{
    if (IsForeign(odr)) {
        XOdrBooks().ExXOdrsChg.AddXOdr(odr, seqNo, qtyText);
        RunSendStep(TOdrSendStep::ExXOdr852);
    } else {
        XOdrBooks().XOdrsChg.AddXOdr(odr, seqNo, qtyText);
        RunSendStep(TOdrSendStep::XOdr202);
    }
}

void QueueStkChg(TOdr* odr, const QString& seqNo, const QString& qtyText)
{
    StkBooks().OdrsChg.AddOdr(odr, seqNo, qtyText);
    RunSendStep(TOdrSendStep::Odr102);
}

// F4 of one derivatives order with its number.
void CancelXOdr(TXOdr* odr, const QString& seqNo)
{
    if (odr->XOdrType() == xotM) {
        // Quotes are cancelled where they are made, not from the list.
        NotSent(kCancelLog, *odr, QStringLiteral("報價單不由此刪單，委託未送出"));
    } else if (XmlMode()) {
        // The XML request codes used here are "4" for a cancel, "5" for a reduction and "M" for a
        // price change. Only the reduction carries a lot count; the other two pass 0.
        SendXml(std::make_unique<TXOdrNewSend>(seqNo, QStringLiteral("4"), odr, 0, Currency(), QString(), QString(),
                                               false, QString()),
                kCancelLog);
    } else if (ProxyMode()) {
        QueueChg(odr, seqNo, kCancelAll);
    } else {
        NotSent(kCancelLog, *odr, kNoRouteText);
    }
}

// Securities requests go only over the proxy link.
void ChgOdr(const QString& action, TOdr* odr, const QString& seqNo, const QString& qtyText)
{
    if (PROXY) QueueStkChg(odr, seqNo, qtyText);
    else NotSent(action, *odr, kNoRouteText);
}

bool CanCancel(TOdrObj* o)
{
    if (auto* x = dynamic_cast<TXOdr*>(o)) return x->CanCancel();
    if (auto* s = dynamic_cast<TOdr*>(o)) return s->CanCancel();
    return false;
}

// The hidden mass cancels: the book's cancellable orders that pass, each
// with its number, into the change books whatever the transport.
template <typename Take>
void CancelAccepted(Take&& take)
{
    // Walks the live book by index and reads Count() again on each pass. A number is drawn only
    // for an order that take accepts, so orders passed over use none. A verdict of -1 or an empty
    // number ends the whole walk; requests already queued are not withdrawn.
    const TXOdrsOK& book = XOdrBooks().XOdrsOK;
    for (qsizetype i = 0; i < book.Count(); ++i) {
        TXOdr* odr = book.GetXOdr(i);
        if (!odr || !odr->CanCancel()) continue;
        const int verdict = take(odr); // 1 queue, 0 pass over, -1 stop
        if (verdict < 0) return;
        if (verdict == 0) continue;
        const QString seqNo = GetNextOdrSeqNo();
        if (seqNo.isEmpty()) return;
        QueueChg(odr, seqNo, kCancelAll);
    }
}

} // namespace

void TfrmXOdrs::ConnectActions()
{
    connect(actF4, &QAction::triggered, this, &TfrmXOdrs::actF4Execute);
    connect(actF5, &QAction::triggered, this, &TfrmXOdrs::actF5Execute);
    connect(actF8, &QAction::triggered, this, &TfrmXOdrs::actF8Execute);
    connect(btnAllDel, &QToolButton::clicked, this, &TfrmXOdrs::btnAllDelClick);
    // Made hidden and never shown.
    auto hidden = [this](const QString& text, void (TfrmXOdrs::*handler)()) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->hide();
        connect(b, &QToolButton::clicked, this, handler);
        return b;
    };
    btnCancelAllNoDealed = hidden(QStringLiteral("刪除全部未成交委託"), &TfrmXOdrs::btnCancelAllNoDealedClick);
    btnCancelAllA = hidden(QStringLiteral("刪除空單"), &TfrmXOdrs::btnCancelAllAClick);
    CancelAllB = hidden(QStringLiteral("刪除多單"), &TfrmXOdrs::CancelAllBClick);
    CancelAllT = hidden(QStringLiteral("刪除觸價單"), &TfrmXOdrs::CancelAllTClick);
}

// Works in stages: the one-second gate, a snapshot of the selection, the question, then one
// request for each order that can still be cancelled. Securities and derivatives orders may be
// mixed in one selection and take different routes.
void TfrmXOdrs::actF4Execute()
{
    const TDateTime now = NowUtc8();
    // TDateTime counts days, so the difference times 86400000 is in milliseconds: 0.00001 day is
    // 864 ms and is refused, while 1000 ms passes. LastCancelTime starts at 0, which puts the
    // first press far beyond the gap.
    const qint64 sinceLast = std::llround((now - LastCancelTime) * 86400000.0);
    if (sinceLast < kF4Gap) {
        const TDateTime next = LastCancelTime + double(kF4Gap) / 86400000.0;
        AddErrKind(QStringLiteral("E"), QStringLiteral("連點刪單小於 1 秒 ..."));
        QelLog(QStringLiteral("DelayF4 : ") + FormatDateTime(QStringLiteral("hh:nn:ss.zzz "), now) + u'<'
               + FormatDateTime(QStringLiteral("hh:nn:ss.zzz "), next));
        return;
    }
    // Stamped before the question, so a press that is then declined still starts the gap for the
    // next one.
    LastCancelTime = now;
    if (DisableFtrOdrs) return;
    // The rows as pressed: the modal question lets reports change the list.
    const QList<TOdrObj*> chosen = model.SelectedOrders();
    const auto n = std::count_if(chosen.begin(), chosen.end(), CanCancel);
    // Without a settings dialog the question is asked. Without the views' dialogs there is nothing
    // to ask with, and the cancel is dropped instead of going out unconfirmed.
    if (!(dlgConfig() && dlgConfig()->NoConfirmDelOdr())) {
        if (!Dialogs) return;
        TdlgConfirm& confirm = *Dialogs->Confirm;
        confirm.setWindowTitle(DispStr(QStringLiteral("刪單確認")));
        confirm.lbMsg->setText(
            DispStr(QStringLiteral("是否確認取消選取的 ") + QString::number(n) + QStringLiteral(" 筆可取消之委託單?")));
        confirm.Obj = nullptr;
        if (confirm.exec() != QDialog::Accepted) return;
    }
    // Read after the question, because the state may have changed while the modal dialog was open.
    if (OffLine) return;
    for (TOdrObj* o : chosen) {
        // CanCancel is tested again because a report may have changed the order during the
        // question, so fewer requests than the n shown can go out.
        if (auto* x = dynamic_cast<TXOdr*>(o); x && x->CanCancel()) {
            const QString seqNo = GetNextOdrSeqNo();
            if (seqNo.isEmpty()) return;
            CancelXOdr(x, seqNo);
        } else if (auto* s = dynamic_cast<TOdr*>(o); s && s->CanCancel()) {
            const QString seqNo = GetNextOdrSeqNo();
            if (seqNo.isEmpty()) return;
            ChgOdr(kCancelLog, s, seqNo, kCancelAll);
        }
    }
}

// Tries the one selected order as a securities order, then as a derivatives order. Both paths ask
// in the same dialog, draw a number and check the route, and only then write the new price on the
// order, so an order without a route keeps its old values.
void TfrmXOdrs::actF5Execute()
{
    QelLog(QStringLiteral("actF5 Execute!"));
    const QList<TOdrObj*> chosen = model.SelectedOrders();
    if (chosen.size() != 1) {
        Prompts().ShowMessage(QStringLiteral("改價只能選一筆委託!"));
        return;
    }
    if (!Dialogs) return;
    TdlgConfirmXChgPrice& dlg = *Dialogs->ConfirmXChgPrice;
    if (auto* s = dynamic_cast<TOdr*>(chosen.front()); s && s->CanCancel()) {
        dlg.SetOdr(s);
        dlg.aSpeed = false;
        if (dlg.exec() != QDialog::Accepted || OffLine) return;
        const QString seqNo = GetNextOdrSeqNo();
        if (seqNo.isEmpty()) return;
        if (!PROXY) {
            NotSent(kPriceLog, *s, kNoRouteText);
            return;
        }
        // QueueStkChg takes no price, so the new one must be on the order before that call runs
        // the send step.
        s->ChangingPrice = true;
        s->ChgPriceGroup = nullptr;
        s->NewPrice = dlg.Price;
        // Zero-filled to four digits: 12 lots left give "0012". This is the quantity left, not a
        // reduction.
        QueueStkChg(s, seqNo, QString::number(s->QtyLeft()).rightJustified(4, u'0'));
        return;
    }
    auto* x = dynamic_cast<TXOdr*>(chosen.front());
    if (!x || DisableFtrOdrs || !x->CanCancel()) return;
    dlg.SetXOdr(x);
    dlg.aSpeed = false;
    if (dlg.exec() != QDialog::Accepted || OffLine) return;
    const QString seqNo = GetNextOdrSeqNo();
    if (seqNo.isEmpty()) return;
    if (!XmlMode() && !ProxyMode()) {
        NotSent(kPriceLog, *x, kNoRouteText);
        return;
    }
    x->NewPrice = dlg.Price;
    x->NewMktPriceType = dlg.MktPriceType;
    // XmlMode is tested before the market, so XML takes foreign orders too. Only proxy mode splits
    // them between two books, each with its own send step.
    if (XmlMode()) {
        SendXml(std::make_unique<TXOdrNewSend>(seqNo, QStringLiteral("M"), x, 0, dlg.Price, dlg.DMAPriceTypeStr(),
                                               dlg.DMA_flag(), false, QString()),
                kPriceLog);
    } else if (IsForeign(x)) {
        XOdrBooks().ExXOdrsChgPrice.AddXOdr(x, seqNo, dlg.MktPriceTypeStr(), dlg.bs_flag(), dlg.Price);
        RunSendStep(TOdrSendStep::ExXOdr853);
    } else {
        XOdrBooks().XOdrsChgPrice.AddXOdr(x, seqNo, dlg.MktPriceTypeStr(), dlg.bs_flag(), dlg.Price);
        RunSendStep(TOdrSendStep::XOdr205);
    }
}

void TfrmXOdrs::actF8Execute()
{
    if (!Dialogs) return;
    TdlgChgXQty& dlg = *Dialogs->ChgXQty;
    dlg.lbChgMsg->setText(DispStr(QStringLiteral("請輸入欲減量之口數")));
    TXOdr* x = SelectedXOdr();
    TOdr* s = x ? nullptr : SelectedOdr();
    if (s && !s->CanCancel()) s = nullptr;
    if (!x && !s) return;
    const int left = x ? x->QtyXLeft() : s->QtyLeft();
    dlg.lbChgQty->setText(DispStr(QStringLiteral("目前可減量口數 : ")) + QString::number(left));
    dlg.QtyXLeft = left;
    if (dlg.exec() != QDialog::Accepted || OffLine) return;
    bool ok = false;
    const int lots = dlg.sedtQty->text().trimmed().toInt(&ok);
    // Text that is not a number is handled like zero. The sequence number is drawn further down,
    // so a refused entry uses none.
    if (!ok || lots == 0) {
        Prompts().ShowMessage(QStringLiteral("取消口數為零 !!"));
        return;
    }
    // The lots to take off, not the lots to remain: with 10 left and 3 typed the text is "0003".
    const QString qtyText = QString::asprintf("%4.4d", lots);
    const QString seqNo = GetNextOdrSeqNo();
    if (seqNo.isEmpty()) return;
    if (s) {
        ChgOdr(kReduceLog, s, seqNo, qtyText);
    } else if (XmlMode()) {
        SendXml(std::make_unique<TXOdrNewSend>(seqNo, QStringLiteral("5"), x, lots, Currency(), QString(), QString(),
                                               false, QString()),
                kReduceLog);
    } else if (ProxyMode()) {
        QueueChg(x, seqNo, qtyText);
    } else {
        NotSent(kReduceLog, *x, kNoRouteText);
    }
}

void TfrmXOdrs::btnAllDelClick()
{
    // Without a settings dialog the chosen account is used, the narrower of the two. Values other
    // than -1 and 0 do nothing.
    switch (dlgConfig() ? dlgConfig()->SAllDel() : -1) {
    case -1: AllDel(XAcc()); break;
    case 0: AllDel(); break;
    default: break;
    }
}

void TfrmXOdrs::AllDel(TXAcc* aXAcc)
{
    if (TOdrEntry* entry = OdrEntry()) entry->XAllDel(aXAcc);
}

void TfrmXOdrs::AllDel()
{
    if (TOdrEntry* entry = OdrEntry()) entry->XAllDel();
}

// Orders are matched by account object, not by account number. With no such account chosen nothing
// is cancelled, rather than everything.
void TfrmXOdrs::btnCancelAllNoDealedClick()
{
    TXAcc* acc = XAcc();
    if (!acc) return;
    CancelAccepted([acc](TXOdr* odr) { return odr->AccObj() == acc ? 1 : 0; });
}

void TfrmXOdrs::btnCancelAllAClick()
{
    CancelAccepted([](TXOdr* odr) {
        switch (odr->XOdrType()) {
        case xotF:
        case xotO: return odr->BS() == bsSell ? 1 : 0;
        case xotO2: return -1;
        default: return 1;
        }
    });
}

void TfrmXOdrs::CancelAllBClick()
{
    CancelAccepted([](TXOdr* odr) {
        switch (odr->XOdrType()) {
        case xotF:
        case xotO: return odr->BS() == bsBuy ? 1 : 0;
        case xotO2: return -1;
        default: return 1;
        }
    });
}

// Asks the quick trade windows to cancel their own touch orders instead of searching the order
// book, so without a registry nothing happens. Each window is asked for the buy side first, then
// the sell side.
void TfrmXOdrs::CancelAllTClick()
{
    IQuickTradeRegistry* registry = OdrViews().QuickTrade;
    if (!registry) return;
    for (IQuickTradeWindow* w : registry->QuickTradeForms()) {
        if (!w) continue;
        // One window's failure leaves the others served.
        try {
            w->CancelAllXTouch(bsBuy, false);
            w->CancelAllXTouch(bsSell, false);
        } catch (const std::exception& e) {
            QelLog(QStringLiteral("CancelAllXTouch: ") + QString::fromUtf8(e.what()));
        }
    }
}
