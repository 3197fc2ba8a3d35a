// The new derivative orders' send timers: the account checks, the signing,
// the request on ProxyQ and the order in its sent book.
#include "AccDefs.h"
#include "AnsiCodec.h"
#include "FormComu.h"
#include "QELGlobals.h"
#include "Sinks.h"
#include "StkOdrReq.h"
#include "XMatDefs.h"
#include "XOdrBooks.h"
#include "XOdrDefs.h"
#include "XOdrReq.h"

namespace {
// Not owned here. While it is null the account checks pass each order and no text goes out for
// signing.
IXOdrSendChecks* gChecks = nullptr;
}

void SetXOdrSendChecks(IXOdrSendChecks* checks) { gChecks = checks; }
IXOdrSendChecks* XOdrSendChecks() { return gChecks; }

// Gives the refusal text, or an empty string when the order may go. The texts that name the
// account are also put on the error list here; the two about missing rights are only returned.
QString TfrmComu::XOdrCheckRefusal(TXOdr& odr)
{
    IXOdrSendChecks* c = gChecks;
    if (!c) return {};
    TAccObj* acc = static_cast<TAccObj*>(odr.XAcc());
    const QString name = acc ? acc->AccNoName() : QString();
    if (c->ChkSuperAcc(acc)) {
        const QString msg = QStringLiteral("此帳號 ") + name + QStringLiteral(" 為母帳，不可下單!");
        AddErr(msg);
        return msg;
    }
    if (!c->ChkESCapi(acc)) return QStringLiteral("此帳號無下單權限!");
    if (!c->ChkAllAcc()) return QStringLiteral("此帳號無下單權限!");
    // ChkKey is asked even for a null acc, and the test behind it guards the member reads. An
    // account with both ekeyed and logined set leaves msg empty and passes.
    if (c->ChkKey(acc) && acc) {
        QString msg;
        if (!acc->ekeyed)
            msg = QStringLiteral("此帳號 ") + name + QStringLiteral(" 尚未設定憑證，不可下單!");
        else if (!acc->logined)
            msg = QStringLiteral("此帳號 ") + name + QStringLiteral(" 尚未驗證電子密碼，不可下單!");
        if (!msg.isEmpty()) {
            AddErr(msg);
            return msg;
        }
    }
    return {};
}

void TfrmComu::SendNewXOdrs(bool foreign)
{
    // Without PROXY the orders stay in their book.
    if (!Settings.PROXY) return;
    TXOdrBooks& books = XOdrBooks();
    TXOdrsNew& book = foreign ? books.ExXOdrsNew : books.XOdrsNew;
    while (book.Count() > 0) {
        TXOdr* odr = book.GetXOdr(0);
        // The order leaves the book before it is checked, so both continue paths still shorten the
        // book and the loop can end.
        book.DelXOdr(odr);
        // A refused order fails alone; the orders behind it still go.
        const QString refusal = XOdrCheckRefusal(*odr);
        if (!refusal.isEmpty()) {
            FailXOdrSend(*odr, refusal);
            continue;
        }
        TXOdrSendItem item;
        if (!PrepareXOdrSend(*odr, External, item)) continue;
        if (External && !item.CAText.isEmpty() && gChecks)
            gChecks->NewCAOdr(static_cast<TAccObj*>(odr->XAcc()), item.CAText);
        ProxyQ.append(item.Frame);
        const QString logged = FromAnsi(ReqMsgForLog(item.Frame));
        if (foreign)
            LogToMain(QStringLiteral("10851 Add ProxyQ ") + logged + "|||" + odr->DNTrading() + ";" + odr->SettleDate());
        else
            LogToMain(QStringLiteral("10201 Add ProxyQ ") + logged);
        books.XOdrsSent.AddXOdr(odr);
        books.XOdrsDisp.AddXOdr(odr);
        // Runs once per order, after the frame is queued and both books hold the order, so the
        // call finds it filed.
        TimerProxyCloseTimer();
    }
}

void TfrmComu::Timer201CloseTimer() { SendNewXOdrs(false); }
void TfrmComu::Timer851CloseTimer() { SendNewXOdrs(true); }
