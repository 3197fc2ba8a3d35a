// End to end in one process: orders placed through the order hub are
// accepted by the simulator, which reports them on its report streams; the
// streams bring the acknowledgements and fills back through the order worker
// into the books and the positions.
#include "tests/e2e/ReportStreamsKit.h"
#include <QElapsedTimer>
#include "common/Clock.h"
#include "gateway/reports/FtrAckMat.h"
#include "gateway/session/SessionGlobals.h"
#include "model/core/QELGlobals.h"
#include "model/market/Contracts.h"
#include "gateway/reports/StkAckMat.h"
#include "model/trading/XPosDefs.h"

using namespace comutest;

TEST_F(OrderReportsEndToEnd, AStockOrderIsAcknowledgedAndFilledOverTheStream)
{
    Start("101 x0 fill=all\n");
    ASSERT_TRUE(Resumed("STK", 0));
    auto* odr = static_cast<TOdr*>(Go(stk, acc, 3));
    ASSERT_NE(odr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return odr->Status() == osAllDealed; }))
        << int(odr->Status()) << " dealt " << odr->QtyDealed() << "\n"
        << sink.lines().join('\n').toStdString();
    EXPECT_EQ(odr->QtyDealed(), 3);
    EXPECT_EQ(odr->QtyLeft(), 0);
    ASSERT_EQ(odr->Mats->count(), 1);
    EXPECT_TRUE(StkBooks().OdrsOK.Contains(odr));
    // The acknowledgement and the fill, journalled once each.
    EXPECT_EQ(journal.Numbers(tcStk), (QList<int>{1, 2}));
    EXPECT_TRUE(StkAckMat().NoOdrMats.isEmpty());
    EXPECT_TRUE(sink.errors().isEmpty()) << sink.errors().join('\n').toStdString();
}

TEST_F(OrderReportsEndToEnd, AnXmlStockOrderIsAcknowledgedFilledAndItsRestCancelledOverTheStream)
{
    // With the XML requests on, stock orders go out as 501 and 502 and come
    // back as 9500 and 9501 elements on the stock stream.
    comu.Settings.IsXML = true;
    Start("501 x0 fill=1\n");
    ASSERT_TRUE(Resumed("STK", 0));
    auto* odr = static_cast<TOdr*>(Go(stk, acc, 3));
    ASSERT_NE(odr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return odr->QtyDealed() == 1 && journal.lines[tcStk].size() == 2; }))
        << int(odr->Status()) << " dealt " << odr->QtyDealed() << "\n"
        << sink.lines().join('\n').toStdString();
    EXPECT_TRUE(StkBooks().OdrsOK.Contains(odr));
    EXPECT_EQ(odr->QtyLeft(), 2);
    ASSERT_EQ(odr->Mats->count(), 1);
    EXPECT_TRUE(gateway->Count(QStringLiteral("SERVED 501")) == 1);
    for (const QString& line : journal.lines[tcStk]) EXPECT_TRUE(line.contains(QStringLiteral("<ack "))) << line.toStdString();

    // The cancel of what is left: a 502, and its acknowledgement on the stream.
    const QString chgSeq = real.GetNextOdrSeqNo();
    ASSERT_FALSE(chgSeq.isEmpty());
    StkBooks().OdrsChg.AddOdr(odr, chgSeq, QStringLiteral("0000"));
    comu.Timer102CloseTimer();
    comu.Timer102Close.start();
    ASSERT_TRUE(WaitUntil([&] { return odr->QtyCanceled() == 2 && journal.lines[tcStk].size() == 3; }))
        << journal.lines[tcStk].join('\n').toStdString();
    Settle(300);
    EXPECT_EQ(odr->QtyCanceled(), 2);
    EXPECT_EQ(odr->QtyLeft(), 0);
    EXPECT_EQ(odr->QtyDealed(), 1);
    EXPECT_TRUE(StkBooks().OdrsChgSent.Count() == 0);
    EXPECT_TRUE(StkAckMat().NoOdrMats.isEmpty());
    EXPECT_TRUE(sink.errors().isEmpty()) << sink.errors().join('\n').toStdString();
}

TEST_F(OrderReportsEndToEnd, AFuturesFillUpdatesTheAccountsPosition)
{
    Start("201 x0 fill=all\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    auto* odr = static_cast<TXOdr*>(Go(ftr, xacc, 2));
    ASSERT_NE(odr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return odr->Status() == osAllDealed; }))
        << int(odr->Status()) << " dealt " << odr->QtyDealed() << "\n"
        << sink.lines().join('\n').toStdString();
    EXPECT_EQ(odr->QtyDealed(), 2);
    EXPECT_EQ(odr->QtyXLeft(), 0);
    TXAccFtrOpt* pos = xacc->XAccFtrOpts ? xacc->XAccFtrOpts->FindXAccFtrOpt(ftr) : nullptr;
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->CanUse(), 2);
    EXPECT_EQ(pos->BDeal, 2);
    EXPECT_EQ(pos->Buying, 0);
    EXPECT_EQ(journal.Numbers(tcFtr), (QList<int>{1, 2}));
    EXPECT_TRUE(journal.lines[tcStk].isEmpty());
}

// With the night session on, an order's reports are found by its number,
// settlement date and session: the gateway's futures records carry the
// session it was placed in and that session's settlement date.
TEST_F(OrderReportsEndToEnd, AnAfterHoursFuturesOrderIsFoundByItsSessionAndSettlementDate)
{
    // 20:00 of 2026-01-05, running on: the after-hours session, which settles on the 6th.
    QElapsedTimer running;
    running.start();
    const int64_t start = DateTimeToUnixMs(EncodeDate(2026, 1, 5) + EncodeTime(20, 0, 0, 0)) - 8LL * 3600 * 1000;
    ScopedClock clock([&] { return start + running.elapsed(); });
    QFile day(ordersDir.filePath(QStringLiteral("004.txt")));
    ASSERT_TRUE(day.open(QIODevice::WriteOnly));
    day.write("<?xml version='1.0' encoding='big5'?>\n<apgw>\n<req sys_code='QK' request_no='99999999' gate_func='004'/>\n"
              "<ret retcode='000000' retmsg='OK'>\n"
              "<ftrdata apcode='' open='0845' close='1345' work_date='{yyyymmdd}' fgrp='1'/>\n"
              "<ftrdata apcode='P' open='1500' close='0500' work_date='20260106' fgrp='2'/>\n</ret>\n</apgw>\n");
    day.close();
    TFlowGroup afterHours(QStringLiteral("2"), QStringLiteral("P;1500;0500;20260106"));
    ftr->FlowGroup = &afterHours;
    const bool savedLates = lates_Enabled;
    const QString savedLast1 = Last1;
    lates_Enabled = true;
    Last1 = QStringLiteral("20260102");
    struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&] {
        ftr->FlowGroup = nullptr;
        lates_Enabled = savedLates;
        Last1 = savedLast1;
    }};

    Start("201 x0 fill=all time=20260105200000\n", {QStringLiteral("--today"), QStringLiteral("20260105")});
    ASSERT_TRUE(Resumed("FTR", 0));
    auto* odr = static_cast<TXOdr*>(Go(ftr, xacc, 2));
    ASSERT_NE(odr, nullptr);
    EXPECT_EQ(odr->DNTrading(), QStringLiteral("P"));
    EXPECT_EQ(odr->SettleDate(), QStringLiteral("20260106"));
    ASSERT_TRUE(WaitUntil([&] { return odr->Status() == osAllDealed; }))
        << int(odr->Status()) << " dealt " << odr->QtyDealed() << "\n"
        << journal.lines[tcFtr].join('\n').toStdString();
    EXPECT_EQ(odr->QtyDealed(), 2);
    EXPECT_TRUE(NoXOdrXMats().isEmpty());
    // As the records carry them: after the line number and kind, the
    // acknowledgement's settlement date at 179 and session at 188, the
    // fill's session at 131 and settlement date at 132.
    const QStringList& lines = journal.lines[tcFtr];
    ASSERT_EQ(lines.size(), 2);
    constexpr int kHead = 1 + 7 + 3 - 1;
    EXPECT_EQ(lines[0].mid(kHead + 179, 8), QStringLiteral("20260106"));
    EXPECT_EQ(lines[0].mid(kHead + 188, 1), QStringLiteral("P"));
    EXPECT_EQ(lines[1].mid(kHead + 131, 1), QStringLiteral("P"));
    EXPECT_EQ(lines[1].mid(kHead + 132, 8), QStringLiteral("20260106"));
}

TEST_F(OrderReportsEndToEnd, AWorkingOrderCancelledIsReportedCancelled)
{
    Start(""); // a limit order stays working
    ASSERT_TRUE(Resumed("STK", 0));
    auto* odr = static_cast<TOdr*>(Go(stk, acc, 3));
    ASSERT_NE(odr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return odr->Status() == osOK && journal.lines[tcStk].size() == 1; }));
    // As the trading windows cancel a stock order: a change number, the
    // change book with "0000" (all that is left), the send step at once.
    const QString chgSeq = real.GetNextOdrSeqNo();
    ASSERT_FALSE(chgSeq.isEmpty());
    StkBooks().OdrsChg.AddOdr(odr, chgSeq, QStringLiteral("0000"));
    comu.Timer102CloseTimer();
    comu.Timer102Close.start();
    // The reply and the stream's change acknowledgement both tell of it.
    ASSERT_TRUE(WaitUntil([&] { return odr->QtyCanceled() == 3 && journal.lines[tcStk].size() == 2; }))
        << journal.lines[tcStk].join('\n').toStdString();
    Settle(300);
    EXPECT_EQ(journal.Numbers(tcStk), (QList<int>{1, 2}));
    EXPECT_EQ(journal.lines[tcStk].at(1).at(1 + 7 + 3 + 133), u'C');
    // Counted once.
    EXPECT_EQ(odr->QtyCanceled(), 3);
    EXPECT_EQ(odr->Chgs->TotQty(), 3);
    EXPECT_EQ(odr->QtyLeft(), 0);
    EXPECT_EQ(odr->QtyDealed(), 0);
    EXPECT_TRUE(StkBooks().OdrsChgSent.Count() == 0);
}

TEST_F(OrderReportsEndToEnd, AReconnectedStreamResumesAfterTheJournalsLastLine)
{
    Start("101 x0 fill=all\n");
    ASSERT_TRUE(Resumed("STK", 0));
    auto* first = static_cast<TOdr*>(Go(stk, acc, 1));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return first->Status() == osAllDealed; }));
    TAckMatStream* s = streams->Stream(tcStk);
    s->Stop();
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("STREAM STK CLOSED")));
    // Placed while the stream is down: its records wait at the gateway.
    auto* second = static_cast<TOdr*>(Go(stk, acc, 2));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("REPORTED MAT 4")));
    s->Open();
    ASSERT_TRUE(Resumed("STK", 2));
    ASSERT_TRUE(WaitUntil([&] { return second->Status() == osAllDealed; }));
    Settle(300);
    // Only the later records came: nothing journalled or applied twice.
    EXPECT_EQ(journal.Numbers(tcStk), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(first->QtyDealed(), 1);
    EXPECT_EQ(first->Mats->count(), 1);
    EXPECT_EQ(second->QtyDealed(), 2);
}

TEST_F(OrderReportsEndToEnd, AForeignFuturesOrderIsFilledOverItsStream)
{
    Start("851 x0 fill=all\n");
    ASSERT_TRUE(Resumed("EXFTR", 0));
    auto* odr = static_cast<TXOdr*>(Go(exFtr, xacc, 2));
    ASSERT_NE(odr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return odr->Status() == osAllDealed; }))
        << int(odr->Status()) << " dealt " << odr->QtyDealed() << "\n"
        << sink.lines().join('\n').toStdString();
    EXPECT_EQ(odr->QtyDealed(), 2);
    const QStringList& lines = journal.lines[tcExFtr];
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("kind='ACK'")) && lines[0].contains(QStringLiteral("lineno='1'")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("kind='MAT'")) && lines[1].contains(QStringLiteral("lineno='2'")));
}
