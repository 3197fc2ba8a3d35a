// The new derivative orders' send timers: the account checks, the signing,
// the request on the proxy link and the order in its sent book.
#include "model/trading/AccDefs.h"
#include "model/trading/AccountGate.h"
#include "common/AnsiCodec.h"
#include "gateway/link/FormComu.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "model/wire/StkOdrReq.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrBooks.h"
#include "model/trading/XOdrDefs.h"
#include "model/wire/XOdrReq.h"

// Checks, builds and sends derivative orders, quantity changes and price changes over the proxy
// link, with a flag choosing between the foreign books and the others. Each loop takes the head
// out of its pending book before a check or build can fail, so one bad order does not hold up
// those behind it. An empty refusal text means the order may go. What is sent is then filed in a
// sent book, and while PROXY is off the pending books are left as they are.
QString XOdrAccountRefusal(const IXOdrSendChecks& checks, const TAccObj* acc)
{
    // An order without an account answers to the login's order right alone.
    if (!acc) return checks.NoOrderRight() ? kNoOrderRightText : QString();
    const TGateRefusal r = AccountRefusal(checks, acc, TGatePurpose::Order);
    if (!r.Refused) return {};
    // The hook refuses without a word; the order fails with the right's text.
    if (r.Text.isEmpty()) return kNoOrderRightText;
    if (!r.Listed) AddErr(r.Text);
    return r.Text;
}

// With no checks installed the answer is empty, so the order goes out unchecked by the account
// rules.
QString TfrmComu::XOdrCheckRefusal(TXOdr& odr)
{
    IXOdrSendChecks* c = XOdrSendChecks();
    if (!c) return {};
    // A null account stays null through the cast and takes the branch that asks for the login's
    // order right alone.
    return XOdrAccountRefusal(*c, static_cast<TAccObj*>(odr.XAcc()));
}

// Serves both new-order timers. Foreign and other orders wait in separate books but end up
// together in XOdrsSent and XOdrsDisp.
void TfrmComu::SendNewXOdrs(bool foreign)
{
    if (!Settings.PROXY) return;
    TXOdrBooks& books = XOdrBooks();
    TXOdrsNew& book = foreign ? books.ExXOdrsNew : books.XOdrsNew;
    while (book.Count() > 0) {
        TXOdr* odr = book.GetXOdr(0);
        // Removal does not end the order's life: the same pointer is used below and filed in the
        // sent books.
        book.RemoveAt(0);
        // A refused order fails alone; the orders behind it still go.
        const QString refusal = XOdrCheckRefusal(*odr);
        if (!refusal.isEmpty()) {
            FailXOdrSend(*odr, refusal);
            continue;
        }
        TXOdrSendItem item;
        // Fills the frame and the signing text. On false nothing is sent or filed by this loop,
        // and it moves on to the next order.
        if (!PrepareXOdrSend(*odr, External, item)) continue;
        if (External && !item.CAText.isEmpty() && XOdrSendChecks())
            XOdrSendChecks()->NewCAOdr(static_cast<TAccObj*>(odr->XAcc()), item.CAText);
        const QString logged = FromAnsi(ReqMsgForLog(item.Frame));
        SendOnProxy(item.Frame, foreign ? QStringLiteral("10851 Add ProxyQ ") + logged + "|||" + odr->DNTrading() + ";"
                                              + odr->SettleDate()
                                        : QStringLiteral("10201 Add ProxyQ ") + logged);
        books.XOdrsSent.AddXOdr(odr);
        books.XOdrsDisp.AddXOdr(odr);
        TimerProxyCloseTimer();
    }
}

void TfrmComu::Timer201CloseTimer() { SendNewXOdrs(false); }
void TfrmComu::Timer851CloseTimer() { SendNewXOdrs(true); }

// Sends quantity changes and cancels, a cancel being a change with quantity 0000. Both kinds of
// order share XOdrsChgSent.
void TfrmComu::SendXOdrChgs(bool foreign)
{
    if (!Settings.PROXY) return;
    TXOdrBooks& books = XOdrBooks();
    TXOdrsChg& book = foreign ? books.ExXOdrsChg : books.XOdrsChg;
    while (book.Count() > 0) {
        TXOdr* odr = book.GetXOdr(0);
        // Has to be read before RemoveAt, as index 0 is the next entry afterwards. 123456780002
        // splits into sequence number 12345678 and quantity 0002.
        const QString key = book.Key(0);
        const QString seqNo = key.left(8), qty = key.mid(8, 4);
        book.RemoveAt(0);
        QByteArray req;
        try {
            // Built before anything is sent or filed, so a change that cannot be expressed leaves
            // the order's status untouched.
            req = foreign ? ToAnsi(Get852ReqMsg(*odr, seqNo, qty)) : Get202ReqMsg(*odr, seqNo, qty);
        } catch (const EXOdrReqError& e) {
            // The request cannot say this change: it fails alone.
            AddErr(QStringLiteral("刪改委託失敗!! 原因: ") + e.Text());
            continue;
        }
        SendOnProxy(req, (foreign ? QStringLiteral("10852 Add ProxyQ ") : QStringLiteral("10202 Add ProxyQ "))
                             + FromAnsi(ReqMsgForLog(req)));
        // A cancel goes at once; 202 before filing, 852 after, as each did.
        if (!foreign) TimerProxyCloseTimer();
        books.XOdrsChgSent.AddXOdr(odr, seqNo, qty);
        // Foreign changes and cancels keep their current status at this point.
        if (!foreign && qty != QLatin1String("0000")) odr->SetStatus(osChanging);
        if (foreign) TimerProxyCloseTimer();
    }
}

// Sends price changes. The key carries only the sequence number, price type and side; the price
// itself is read from the order's NewPrice, which must therefore be set while the change waits.
void TfrmComu::SendXOdrChgPrices(bool foreign)
{
    if (!Settings.PROXY) return;
    TXOdrBooks& books = XOdrBooks();
    TXOdrsChgPrice& book = foreign ? books.ExXOdrsChgPrice : books.XOdrsChgPrice;
    TXOdrsChgPriceSent& sent = foreign ? books.ExXOdrsChgPriceSent : books.XOdrsChgPriceSent;
    while (book.Count() > 0) {
        TXOdr* odr = book.GetXOdr(0);
        const QString key = book.Key(0);
        // Eight characters, then one and one: 12345678XY gives 12345678, X and Y.
        const QString seqNo = key.left(8), priceType = key.mid(8, 1), side = key.mid(9, 1);
        book.RemoveAt(0);
        QByteArray req;
        try {
            req = foreign ? ToAnsi(Get853RegMsg(*odr, seqNo, priceType, side, odr->NewPrice))
                          : Get205RegMsg(*odr, seqNo, priceType, side, odr->NewPrice);
        } catch (const EXOdrReqError& e) {
            AddErr(QStringLiteral("委託書號(") + odr->AckNo() + QStringLiteral(")改價委託失敗!! 原因: ") + e.Text());
            continue;
        }
        SendOnProxy(req, (foreign ? QStringLiteral("10853 Add ProxyQ ") : QStringLiteral("10205 Add ProxyQ "))
                             + FromAnsi(ReqMsgForLog(req)));
        // The price sent is filed with the entry. Unlike quantity changes, foreign price changes
        // have a sent book of their own.
        sent.AddXOdr(odr, seqNo, priceType, side, odr->NewPrice);
        // Status and flag are set only once the request is queued, so a change that failed to
        // build is not marked as repricing.
        odr->SetStatus(osChgPricing);
        odr->ChangingPrice = true;
    }
}

// The 202 and 205 timers serve the ordinary books, 852 and 853 the foreign ones.
void TfrmComu::Timer202CloseTimer() { SendXOdrChgs(false); }
void TfrmComu::Timer852CloseTimer() { SendXOdrChgs(true); }
void TfrmComu::Timer205CloseTimer() { SendXOdrChgPrices(false); }
void TfrmComu::Timer853CloseTimer() { SendXOdrChgPrices(true); }
