// The stock send timers: each drains its pending book onto the proxy link and files
// the order where its reply will look for it.
#include "common/AnsiCodec.h"
#include "common/DateTime.h"
#include "gateway/link/FormComu.h"
#include "model/trading/OdrDefs.h"
#include "model/wire/StkOdrReq.h"
#include "common/Sinks.h"

// Sets up the send timers and drains the stock books for new orders and changes. A new order moves
// from OdrsNew to OdrsSent and OdrsDisp, a change from OdrsChg to OdrsChgSent, and the reply
// handlers look the order up in those sent books. While PROXY is off both drains return at once
// and the orders wait where they are. Intervals and connections are made here, but no timer is
// started.
void TfrmComu::InitSendTimers()
{
    Timer101Close.setInterval(30);
    Timer102Close.setInterval(100);
    connect(&Timer101Close, &QTimer::timeout, this, &TfrmComu::Timer101CloseTimer);
    connect(&Timer102Close, &QTimer::timeout, this, &TfrmComu::Timer102CloseTimer);
    Timer201Close.setInterval(30);
    Timer851Close.setInterval(30);
    connect(&Timer201Close, &QTimer::timeout, this, &TfrmComu::Timer201CloseTimer);
    connect(&Timer851Close, &QTimer::timeout, this, &TfrmComu::Timer851CloseTimer);
    for (QTimer* t : {&Timer202Close, &Timer852Close, &Timer205Close, &Timer853Close}) t->setInterval(100);
    connect(&Timer202Close, &QTimer::timeout, this, &TfrmComu::Timer202CloseTimer);
    connect(&Timer852Close, &QTimer::timeout, this, &TfrmComu::Timer852CloseTimer);
    connect(&Timer205Close, &QTimer::timeout, this, &TfrmComu::Timer205CloseTimer);
    connect(&Timer853Close, &QTimer::timeout, this, &TfrmComu::Timer853CloseTimer);
}

void TfrmComu::Timer101CloseTimer()
{
    if (!Settings.PROXY) return;
    TStkBooks& books = StkBooks();
    if (books.OdrsNew.Count() == 0) return;
    LogToMain(QStringLiteral("101CloseTimer Start AddProxyQ"));
    while (books.OdrsNew.Count() > 0) {
        // The head is taken each time, so the loop ends only because DelOdr below shortens the
        // book.
        TOdr* odr = books.OdrsNew.GetOdr(0);
        // Counted before the removal, so three waiting orders log 3, 2 and 1.
        const qsizetype count = books.OdrsNew.Count();
        const QByteArray req = Settings.IsXML ? ToAnsi(odr->Get501ReqMsg()) : odr->Get101ReqMsg();
        const QString logged = QStringLiteral("10101 Add ProxyQ ") + FromAnsi(ReqMsgForLog(req)) + "["
                               + FormatDateTime(QStringLiteral("hh:nn:ss:zzz"), odr->OdrTime())
                               + "] OrdsNewCount=" + QString::number(count);
        books.OdrsNew.DelOdr(odr);
        SendOnProxy(req, logged);
        // Proc501 finds the order here by its request number.
        books.OdrsSent.AddOdr(odr);
        books.OdrsDisp.AddOdr(odr);
        TimerProxyCloseTimer();
    }
}

void TfrmComu::Timer102CloseTimer()
{
    if (!Settings.PROXY) return;
    TStkBooks& books = StkBooks();
    while (books.OdrsChg.Count() > 0) {
        TOdr* odr = books.OdrsChg.GetOdr(0);
        // Read before DelOdr, which takes the entry and its key away. A key of 123456780005 gives
        // sequence number 12345678 and quantity 0005.
        const QString key = books.OdrsChg.Key(0);
        const QString seqNo = key.left(8), qty = key.mid(8, 4);
        const QByteArray req = Settings.IsXML ? ToAnsi(odr->Get502ReqMsg(seqNo, qty)) : odr->Get102ReqMsg(seqNo, qty);
        books.OdrsChg.DelOdr(odr);
        SendOnProxy(req, QStringLiteral("10102 Add ProxyQ ") + FromAnsi(ReqMsgForLog(req)));
        // Filed under the sequence number sent in the request, since Proc102 and Proc502 search
        // this book by the number the reply returns.
        books.OdrsChgSent.AddOdr(odr, seqNo, qty);
        // A cancel leaves the status to its reply.
        if (qty != QLatin1String("0000")) odr->SetStatus(osChanging);
    }
}
