// Cancelling from the quick-trade window and the checks before an order:
// the account-check chain, the routes a cancel takes, the cancel-all's
// pending answer and its retries, and what happens with no route or no
// sequence number. The transport records the send steps.
#include <gtest/gtest.h>

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include "common/Clock.h"
#include "common/WenloIni.h"
#include "gateway/session/SessionGlobals.h"
#include "model/core/QELGlobals.h"
#include "model/market/Contracts.h"
#include "model/market/QELDefs.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/RadioGroup.h"
#include "shell/settings/DialogConfig.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/TypeQty.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeWorldKit.h"
#include "tests/support/shell/OdrTestKit.h"

namespace {

using Step = TOdrSendStep;

// The confirmation as the settings ask for it: the fields it was shown with.
class TRecordingConfirm : public IConfigNeighbours {
public:
    // Saying true makes the order check ask for a confirmation, which then lands in
    // ShowOdrConfirm.
    bool OdrConfirm() const override { return true; }
    // Records before it answers, so a refused confirmation is in the list as well. The fields are
    // joined as price, trade type, quantity and side; a futures sell of 3 at 101 has no type and
    // reads "101||3|S".
    int ShowOdrConfirm(const TOdrConfirmFields& f) override
    {
        shown << f.Price + u'|' + f.FType + u'|' + f.Qty + u'|' + (f.BS == bsBuy ? u'B' : u'S');
        return answer;
    }
    void InitGridXOdrs() override {}
    QStringList shown;
    // 1 lets the order through and 0 refuses it.
    int answer = 1;
};

class WindowCancelTest : public QuickTradeWindowWorld {
protected:
    void SetUp() override
    {
        QuickTradeWindowWorld::SetUp();
        QuietOrderGlobals();
        Settings();
        ListenWindows();
    }
    // A registered window of the market on its first account and the product, quantity 1.
    TfrmQuickTrade* Window(TOdrMkt market, TQuote* q)
    {
        // The base name has to be spelled out: the two-argument Window of this class hides the
        // base's, and the braces hold the options that the base version takes.
        return QuickTradeWindowWorld::Window(market, q, {QStringLiteral("1"), true, true, false});
    }
    // An accepted order of the account at a price and side.
    TXOdr* At(TXAcc* a, TQuote* q, const QString& ack, TBS bs, int price)
    {
        // The byte array made by toLatin1() lives until the end of this statement, so the pointer
        // from constData() must not be kept beyond the call. Side and price are set afterwards on
        // the order that is already in the account's book.
        TXOdr* o = Accepted(a, q, ack.toLatin1().constData());
        o->SetBS(bs);
        o->SetPrice(Currency(price));
        return o;
    }
    // The orders so far done with and the change books emptied.
    void Finish()
    {
        // The orders stay in the account's book but have nothing left to cancel, so a later cancel
        // passes them by. Only xacc's book is covered, and the sent list is not emptied; a test
        // that puts an order there takes it off itself.
        for (qsizetype i = 0; i < xacc->OkXOdrs->Count(); ++i) xacc->OkXOdrs->GetXOdr(i)->SetQtyXLeft(0);
        TXOdrBooks& books = XOdrBooks();
        while (books.XOdrsChg.Count() > 0) books.XOdrsChg.RemoveAt(0);
        while (books.ExXOdrsChg.Count() > 0) books.ExXOdrsChg.RemoveAt(0);
        while (books.XOdrsNewSend.count() > 0) books.XOdrsNewSend.removeAt(0);
    }
    // The cancels waiting in a change book: ack number / quantity text.
    static QStringList Chg(const TXOdrsChg& book)
    {
        QStringList keys;
        // The key holds the eight characters of the sequence number followed by the quantity text,
        // so mid(8) keeps the quantity: "870000010000" gives "0000". That keeps the expected
        // values free of sequence numbers.
        for (qsizetype i = 0; i < book.Count(); ++i) keys << book.GetXOdr(i)->AckNo() + "/" + book.Key(i).mid(8);
        return keys;
    }
    QStringList Errors() const { return sink.errors(); }
    bool Logged(const QString& part) const
    {
        for (const QString& l : sink.lines())
            if (l.contains(part)) return true;
        return false;
    }

    TRecordingQuickTrade other;
};

// Each row puts one obstacle in place, then tries an order and a cancel on the same account. The
// two do not share all checks: a parent account or a bad quantity stops the order but lets the
// cancel go, while a lacking order right or certificate stops both.
TEST_F(WindowCancelTest, TheCheckChainRefusesWithItsTextAndSendsNothing)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char* qty;
        bool orderPasses;
        // A text that starts with a blank is expected after the account's number and name; the
        // others stand alone.
        const char* text; // the error line, "" for none
        // Whether a cancel of a working order gets through under the same obstacle, which is
        // judged apart from orderPasses.
        bool cancelSent;
    };
    // Hides the fixture's account of the same name for the rest of this test; here acc is just the
    // text in front of some error lines.
    const QString acc = QStringLiteral("此帳號 0005678-陳大文");
    // clang-format off
    const Case cases[] = {
        {"parent account", [this] { EnFtrSubacc = true; transport.enFtrNoKey = true; },
         "1", false, " 為母帳，不可下單!", true},
        {"no order right", [this] { entry->NoOrderRightList << login.loginId; },
         "1", false, "此帳號無下單權限!", false},
        {"no certificate", [this] { External = true; xacc->ekeyed = false; },
         "1", false, " 尚未設定憑證，不可下單!", false},
        {"e-key password unverified", [this] { External = true; xacc->ekeyed = true; },
         "1", false, " 尚未驗證電子密碼，不可下單!", false},
        {"certificates off", [this] { External = false; xacc->ekeyed = false; },
         "1", true, "", true},
        {"quantity 0", [] {}, "0", false, "數量不可為零或空值 ....", true},
        {"quantity empty", [] {}, "", false, "數量不可為零或空值 ....", true},
    };
    // clang-format on
    TfrmQuickTrade* w = Window(omFtr, ftr);
    ASSERT_EQ(w->Core().XAcc(), xacc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows change globals, so everything they touch is put back first. Otherwise the
        // obstacle of one row would still be there in the next and could answer in its place.
        External = false;
        EnFtrSubacc = false;
        transport.enFtrNoKey = false;
        entry->NoOrderRightList.clear();
        xacc->ekeyed = xacc->logined = false;
        Finish();
        transport.steps.clear();
        c.setUp();
        TypeQty(w, QString::fromLatin1(c.qty));
        // The row's index serves as its acknowledgement number, from C0000 to C0006. The
        // subtraction needs c to be a reference into cases; with a copy the addresses would have
        // nothing to do with each other.
        const QString ack = QStringLiteral("C%1").arg(&c - cases, 4, 10, QLatin1Char('0'));
        TXOdr* o = At(xacc, ftr, ack, bsBuy, 100);
        // Cleared after the setup, so the lines read below come from the order check alone.
        sink.clear();

        EXPECT_EQ(QTView(w).ChkCanOrder(bsBuy, QStringLiteral("100"), false), c.orderPasses);
        const QString text = QString::fromUtf8(c.text);
        const QString expected = text.startsWith(u' ') ? acc + text : text;
        EXPECT_EQ(Errors(), expected.isEmpty() ? QStringList() : QStringList{expected});
        EXPECT_TRUE(transport.steps.isEmpty());

        QTView(w).CancelXOdrs(bsBuy, Currency(100));
        // A cancel is filed as a change to quantity "0000". The stamp checked next goes with it:
        // an order whose cancel was refused must not be marked as being cancelled.
        EXPECT_EQ(Chg(XOdrBooks().XOdrsChg), c.cancelSent ? QStringList{ack + "/0000"} : QStringList());
        EXPECT_EQ(o->CancelDelay().SentAt() != 0, c.cancelSent);
    }
}

// Three checks give three recorded confirmations. The third argument of ChkCanOrder marks a touch
// order, which adds its mark to the price; the stock window fills in the trade type, which stays
// empty for futures.
TEST_F(WindowCancelTest, TheConfirmationShowsTouchesAndTheStockTradeType)
{
    TRecordingConfirm confirm;
    const TRegistration confirmReg(ShellServices().ConfigNeighbours, &confirm);
    TdlgConfig dlg(nullptr, state->iniConfig.get(), state->iniQEL.get(), state->ExeDir);
    TRegistration dlgReg = TRegistration::InFrontOf(dlgConfigSlot(), &dlg);
    TfrmQuickTrade* f = Window(omFtr, ftr);
    TypeQty(f, QStringLiteral("3"));
    EXPECT_TRUE(QTView(f).ChkCanOrder(bsBuy, QStringLiteral("100"), true));
    EXPECT_TRUE(QTView(f).ChkCanOrder(bsSell, QStringLiteral("101"), false));
    TfrmQuickTrade* s = Window(omStk, stk);
    QTView(s).rg_OType()->SetItemIndex(1);
    confirm.answer = 0;
    // The confirmation's 0 is the sole reason for this refusal. It is the user's own choice, so
    // the test also expects no error line at the end.
    EXPECT_FALSE(QTView(s).ChkCanOrder(bsBuy, QStringLiteral("500"), false)) << "refused: no order";
    dlgReg.Reset();
    // An assertion that stops the test, because the lines below index the list.
    ASSERT_EQ(confirm.shown.size(), 3);
    EXPECT_EQ(confirm.shown[0], "100(觸價)||3|B");
    EXPECT_EQ(confirm.shown[1], "101||3|S");
    // The caption is looked up from the window's own type for this stock and side, so the test
    // does not depend on its wording.
    const TOType* type = QTView(s).GetOType(stk, bsBuy);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(confirm.shown[2], "500|" + type->Caption() + "|1|B");
    EXPECT_TRUE(Errors().isEmpty());
}

// Both groups get the same index but fall back differently. With nothing picked (-1) they give "0"
// and olROD; index 3 is a code of its own for the open code, while the order limit returns to
// olROD.
TEST_F(WindowCancelTest, OrderSettingsAndAccountText)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    struct Case {
        int index;
        const char* openCode;
        TOdrLimit limit;
    };
    // clang-format off
    const Case cases[] = {{-1, "0", olROD}, {0, "0", olROD}, {1, "1", olFOK}, {2, "2", olIOC}, {3, "3", olROD}};
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        QTView(w).rgOpenCode()->SetItemIndex(c.index);
        QTView(w).rgOdrLimit()->SetItemIndex(c.index);
        EXPECT_EQ(QTView(w).Controls().GetOpenCode(), c.openCode);
        EXPECT_EQ(QTView(w).Controls().GetOdrLmt(), c.limit);
    }
    EXPECT_EQ(QTView(w).GetAccNoText(), xacc->AccNo);
    // The stock window takes its text from the stock account, not from the futures account checked
    // above.
    EXPECT_EQ(QTView(Window(omStk, stk)).GetAccNoText(), acc->AccNo);
}

TEST_F(WindowCancelTest, OnePriceCancelsTheSidesOrdersInBookOrderAndTellsEveryWindow)
{
    state->LoadAckMatOK = true;
    OdrViews().XOdrs = &views;
    TfrmQuickTrade* w = Window(omFtr, ftr);
    // Placed in front and made to fail, so that it is told before the window under test and before
    // last. Had the failure ended the round, last would have fewer calls.
    views.windows.prepend(&other);
    other.fails = true; // a failing window does not stop the rest
    TRecordingQuickTrade last;
    views.windows << &last;
    TXOdr* a = At(xacc, ftr, "A0001", bsBuy, 100);
    TXOdr* b = At(xacc, ftr, "A0002", bsBuy, 101);
    TXOdr* c = At(xacc, ftr, "A0003", bsBuy, 100);
    TXOdr* sell = At(xacc, ftr, "A0004", bsSell, 100);
    // Same account, side and price but another product. It is counted and listed with the others,
    // yet gets no change entry, no send step and no stamp.
    TXOdr* optOrder = At(xacc, opt, "A0005", bsBuy, 100);
    QTView(w).CancelXOdrs(bsBuy, Currency(100));
    // A0001 and A0003 match in side, price and product, and they keep the order in which they were
    // filed.
    EXPECT_EQ(Chg(XOdrBooks().XOdrsChg), QStringList({"A0001/0000", "A0003/0000"}));
    EXPECT_EQ(transport.steps, QList<Step>(2, Step::XOdr202));
    EXPECT_NE(a->CancelDelay().SentAt(), 0);
    EXPECT_NE(c->CancelDelay().SentAt(), 0);
    for (TXOdr* o : {b, sell, optOrder}) EXPECT_EQ(o->CancelDelay().SentAt(), 0) << o->AckNo().toStdString();
    // Each cancelled order as it goes, then the last one handled once more.
    EXPECT_EQ(other.calls, QStringList(3, "XOdrChange"));
    EXPECT_EQ(last.calls, QStringList(3, "XOdrChange"));
    // The count is a, c and the option's order, so it is one higher than the number of cancels
    // sent.
    EXPECT_TRUE(Logged("TfrmQuickTrade.CancelXOdrs EffectCnt = 3")) << "the option's order at the price counts";
    EXPECT_TRUE(views.listXOdrs.contains(a));
    EXPECT_TRUE(views.listXOdrs.contains(optOrder));
    EXPECT_FALSE(views.listXOdrs.contains(b));
    EXPECT_FALSE(views.listXOdrs.contains(sell));
    OdrViews().XOdrs = nullptr;
}

// The same action from three windows must end in three different books and send steps. The steps
// are cleared between the parts so that each expectation holds just its own.
TEST_F(WindowCancelTest, ForeignStockAndXmlCancelsTakeTheirRoutes)
{
    TfrmQuickTrade* ex = Window(omExFtr, exFtr);
    ASSERT_EQ(ex->Core().XAcc(), xacc);
    At(xacc, exFtr, "E0001", bsSell, 100);
    QTView(ex).CancelXOdrs(bsSell, Currency(100));
    EXPECT_EQ(Chg(XOdrBooks().ExXOdrsChg), QStringList{"E0001/0000"});
    EXPECT_EQ(transport.steps, QList<Step>{Step::ExXOdr852});

    transport.steps.clear();
    TfrmQuickTrade* s = Window(omStk, stk);
    ASSERT_EQ(s->Core().Acc(), acc);
    auto stkOdr = TOdr::CreateNewOdr(QStringLiteral("87500001"), acc, QStringLiteral("2330"), nullptr, pNormal, bsBuy,
                                     2, Currency(500), QString(), 0, olROD, mtLimit, nullptr, QString(), QString());
    // The stock cancel looks in the account's OkOdrs, so the order needs an acknowledgement, a
    // quantity left and an accepted status before it is filed there.
    stkOdr->SetAckNo(QStringLiteral("S0001"));
    stkOdr->SetQtyLeft(2);
    stkOdr->SetStatus(osOK);
    acc->OkOdrs->AddOdr(stkOdr.get());
    QTView(s).CancelOdrs(bsBuy, Currency(500));
    ASSERT_EQ(StkBooks().OdrsChg.Count(), 1);
    EXPECT_EQ(StkBooks().OdrsChg.GetOdr(0), stkOdr.get());
    EXPECT_EQ(transport.steps, QList<Step>{Step::Odr102});
    EXPECT_NE(stkOdr->CancelDelay().SentAt(), 0);
    // stkOdr frees the order when the test ends, so the account's book has to let go of it first.
    acc->OkOdrs->DelOdr(stkOdr.get());
    CreateStkBooks();

    transport.steps.clear();
    // With the proxy link off and EnDMA on, the futures cancel goes out as a new send entry
    // instead of a change entry. It carries the order itself, Exectype "4" and quantity 0.
    PROXY = false;
    EnDMA = true;
    TfrmQuickTrade* f = Window(omFtr, ftr);
    TXOdr* o = At(xacc, ftr, "A0001", bsBuy, 100);
    QTView(f).CancelXOdrs(bsBuy, Currency(100));
    ASSERT_EQ(XOdrBooks().XOdrsNewSend.count(), 1);
    const TXOdrNewSend* send = XOdrBooks().XOdrsNewSend.GetSend(0);
    EXPECT_EQ(send->XOdr(), o);
    EXPECT_EQ(send->Exectype(), "4");
    EXPECT_EQ(send->Qty(), 0);
    EXPECT_EQ(transport.steps, QList<Step>{Step::XmlOrder});
    EXPECT_EQ(transport.gwWatch, 1) << "without the proxy link the order watch starts";
    EXPECT_TRUE(Logged(QStringLiteral("刪單:")));
}

// With no number left, neither call may leave a trace in the books or the transport. There are two
// orders and two calls but just two error lines, so the text is not repeated per order.
TEST_F(WindowCancelTest, NoSequenceNumberSendsNothingAndOnlyTheNumberSourceSpeaks)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    At(xacc, ftr, "A0001", bsBuy, 100);
    At(xacc, ftr, "A0002", bsBuy, 100);
    transport.left = 0;
    QTView(w).CancelXOdrs(bsBuy, Currency(100));
    // False means nothing is pending. Running out of numbers is not a reason to try again.
    EXPECT_EQ(QTView(w).CancelAllXOdrs(bsBuy, false), false);
    EXPECT_TRUE(XOdrBooks().XOdrsChg.Count() == 0);
    EXPECT_TRUE(transport.steps.isEmpty());
    EXPECT_EQ(Errors(), QStringList(2, kNoOdrSeqNoText));
    EXPECT_TRUE(Logged(QStringLiteral("TfrmQuickTrade.CancelXOdrs aOdrSeqNo = EmptyStr")));
}

TEST_F(WindowCancelTest, YesterdaysAndTheOtherSessionsOrdersAreNeverCancelled)
{
    // Gives the product a session and a trading day, against which the orders' own are compared.
    // The group is a local, so the product's pointer is set back to null at the end of the test.
    TFlowGroup group(QStringLiteral("G"), ApCodeToDNTrading(QStringLiteral("1")) + QStringLiteral(";0845;1345;")
                                              + BillDateToSettleDate(QString()));
    ftr->FlowGroup = &group;
    TfrmQuickTrade* w = Window(omFtr, ftr);
    TXOdr* yesterday = At(xacc, ftr, "A0001", bsBuy, 100);
    TXOdr* night = At(xacc, ftr, "A0002", bsBuy, 100);
    At(xacc, ftr, "A0003", bsBuy, 100);
    const QDate settle = QDate::fromString(GetNewSettleDate(ftr), QStringLiteral("yyyyMMdd"));
    ASSERT_TRUE(settle.isValid()) << GetNewSettleDate(ftr).toStdString();
    // One calendar day back is enough, since the order's day has to equal the product's. The date
    // is parsed and written as yyyyMMdd so that it also steps correctly over the end of a month.
    yesterday->SetSettleDate(settle.addDays(-1).toString(QStringLiteral("yyyyMMdd")));
    // Turns the order's session into the other one, whichever it had: "P" becomes "R", and
    // anything else, a blank included, becomes "P".
    night->SetDNTrading(night->DNTrading() == QStringLiteral("P") ? QStringLiteral("R") : QStringLiteral("P"));
    QTView(w).CancelXOdrs(bsBuy, Currency(100));
    EXPECT_EQ(Chg(XOdrBooks().XOdrsChg), QStringList{"A0003/0000"});
    // Leaves nothing to cancel in the first three orders, so the cancel-all below meets the two
    // new ones alone.
    Finish();
    yesterday = At(xacc, ftr, "B0001", bsBuy, 100);
    yesterday->SetSettleDate(settle.addDays(-1).toString(QStringLiteral("yyyyMMdd")));
    TXOdr* today = At(xacc, ftr, "B0002", bsBuy, 100);
    QTView(w).CancelAllXOdrs(bsBuy, false);
    EXPECT_EQ(Chg(XOdrBooks().XOdrsChg), QStringList{"B0002/0000"});
    EXPECT_EQ(yesterday->CancelDelay().SentAt(), 0);
    EXPECT_NE(today->CancelDelay().SentAt(), 0);
    ftr->FlowGroup = nullptr;
}

// The result of CancelAllXOdrs says whether something was still waiting, which is what keeps the
// retries going. It does not say whether cancels were sent: the first call here returns true and
// also sends A0002.
TEST_F(WindowCancelTest, CancelAllIsPendingWhileAChangeWaitsOrAnOrderAwaitsItsReply)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    TXOdr* optOrder = At(xacc, opt, "A0001", bsBuy, 100);
    At(xacc, ftr, "A0002", bsBuy, 100);
    XOdrBooks().XOdrsChg.AddXOdr(optOrder, QStringLiteral("87000001"), QStringLiteral("0000"));
    EXPECT_TRUE(QTView(w).CancelAllXOdrs(bsBuy, false)) << "another product's order has a change waiting";
    EXPECT_EQ(Chg(XOdrBooks().XOdrsChg), QStringList({"A0001/0000", "A0002/0000"}));

    Finish();
    At(xacc, ftr, "B0001", bsSell, 100);
    // False although this very call files a cancel. What waits is judged without the call's own
    // new entries, so they show up as pending from the next call on.
    EXPECT_FALSE(QTView(w).CancelAllXOdrs(bsSell, false));
    EXPECT_EQ(Chg(XOdrBooks().XOdrsChg), QStringList{"B0001/0000"});
    EXPECT_TRUE(QTView(w).CancelAllXOdrs(bsSell, false)) << "its own cancel waits now";

    Finish();
    TXAcc* someone = NewXAcc("0009999", QStringLiteral("路人"));
    auto sent = TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("87000077"), someone, bsBuy, ftr, 1,
                                       Currency(100), false, mtLimit, olROD);
    XOdrBooks().XOdrsSent.AddXOdr(sent.get());
    // The sent order belongs to an account that no window here uses, and it still holds the
    // cancel-all open. Once it is off the list the same call returns false.
    EXPECT_TRUE(QTView(w).CancelAllXOdrs(bsBuy, false)) << "any account's order awaiting its reply";
    XOdrBooks().XOdrsSent.DelXOdr(sent.get());
    EXPECT_FALSE(QTView(w).CancelAllXOdrs(bsBuy, false));
}

// Walking the book meets the same order twice, under A0001 and A0009. The second meeting must not
// file a second cancel.
TEST_F(WindowCancelTest, CancelAllCancelsAnOrderListedTwiceOnce)
{
    TfrmQuickTrade* w = Window(omFtr, ftr);
    TXOdr* a = At(xacc, ftr, "A0001", bsBuy, 100);
    TXOdr* b = At(xacc, ftr, "A0002", bsBuy, 101);
    // The book keys by acknowledgement: the same order filed again under another one.
    a->SetAckNo(QStringLiteral("A0009"));
    ASSERT_TRUE(xacc->OkXOdrs->AddXOdr(a));
    a->SetAckNo(QStringLiteral("A0001"));
    // Three entries for two orders, which proves that the double filing worked before the
    // cancel-all is tried on it.
    ASSERT_EQ(xacc->OkXOdrs->Count(), 3);
    QTView(w).CancelAllXOdrs(bsBuy, false);
    QStringList chg = Chg(XOdrBooks().XOdrsChg);
    // Counted and not merely looked for: a second entry would mean that two cancels went out for
    // one order.
    EXPECT_EQ(chg.count("A0001/0000"), 1);
    EXPECT_EQ(chg.count("A0002/0000"), 1);
    EXPECT_NE(b->CancelDelay().SentAt(), 0);
}

// Both EnDMA and EnableADel are on, and an order on the sent list keeps the cancel-all pending for
// as long as the test wants. The timer's handler is called directly, so the ticks are exact and
// nobody waits 200 ms for each.
TEST_F(WindowCancelTest, RetriesEvery200msWhilePendingAndEachRunHasItsTicks)
{
    EnDMA = true;
    Settings(QStringLiteral("EnableADel=1\n"));
    TfrmQuickTrade* w = Window(omFtr, ftr);
    TCancelAllRetries& retries = QTView(w).Retries();
    EXPECT_EQ(retries.XBuyDelTimer()->interval(), 200);
    EXPECT_EQ(retries.XSellDelTimer()->interval(), 200);
    auto sent = TXOdr::CreateNewFtrOdr(QStringLiteral("1"), QStringLiteral("87000077"), xacc, bsBuy, ftr, 1,
                                       Currency(100), false, mtLimit, olROD);
    XOdrBooks().XOdrsSent.AddXOdr(sent.get());
    QTView(w).pl01Click(QTView(w).btnDelB());
    EXPECT_TRUE(Logged(QStringLiteral("pl01Click=買全刪;btnDelB")));
    // The log line gives the tick count and then whether something is pending: no ticks so far,
    // and 1 for the waiting order.
    EXPECT_TRUE(Logged(QStringLiteral("CancelAllXOdrs(bsBuy) : 0:1")));
    ASSERT_TRUE(retries.XBuyDelTimer()->isActive());
    EXPECT_FALSE(retries.XSellDelTimer()->isActive());
    // The timer's ticks, one by one.
    retries.XBuyDelTimer()->stop();
    retries.XBuyDelTimer()->start();
    for (int i = 0; i < 3; ++i) retries.XBuyDelTimerTimer();
    EXPECT_TRUE(retries.XBuyDelTimer()->isActive());
    EXPECT_EQ(retries.DelTimerCnt(), 3);
    // The count is logged before it goes up, so the third tick writes 2 while DelTimerCnt already
    // stands at 3.
    EXPECT_TRUE(Logged(QStringLiteral("CancelAllXOdrs(bsBuy) : 2:1")));
    XOdrBooks().XOdrsSent.DelXOdr(sent.get());
    // With the sent list empty this tick finds nothing pending and stops the timer long before the
    // run is used up.
    retries.XBuyDelTimerTimer();
    EXPECT_FALSE(retries.XBuyDelTimer()->isActive()) << "nothing pending any more";

    // A run that used its hundred ticks ends; the next click starts a new run.
    XOdrBooks().XOdrsSent.AddXOdr(sent.get());
    // The delete-all button starts both sides, and the waiting buy order keeps the sell side
    // pending as well. The click also sets the shared count back to 0.
    QTView(w).pl01Click(QTView(w).btnDelAll());
    ASSERT_TRUE(retries.XBuyDelTimer()->isActive());
    ASSERT_TRUE(retries.XSellDelTimer()->isActive());
    EXPECT_EQ(retries.DelTimerCnt(), 0);
    while (retries.XBuyDelTimer()->isActive() && retries.DelTimerCnt() < 200) retries.XBuyDelTimerTimer();
    // The ticks at counts 0 to 100 still run, which makes 101 calls, and the last one stops the
    // timer. The limit of 200 in the loop above turns a timer that will not stop into a failed
    // check instead of a hang.
    EXPECT_EQ(retries.DelTimerCnt(), 101) << "the hundredth tick still runs once";
    EXPECT_FALSE(retries.XBuyDelTimer()->isActive());
    // The sell timer has not ticked once in this run, but the count it shares with the buy side is
    // already used up, so its first tick ends it.
    retries.XSellDelTimerTimer();
    EXPECT_FALSE(retries.XSellDelTimer()->isActive()) << "both sides share the run's ticks";
    QTView(w).pl01Click(QTView(w).btnDelS());
    // A click starts the count again. Without that, the used-up count would end this run at its
    // first tick.
    EXPECT_EQ(retries.DelTimerCnt(), 0);
    ASSERT_TRUE(retries.XSellDelTimer()->isActive());
    retries.XSellDelTimerTimer();
    EXPECT_TRUE(retries.XSellDelTimer()->isActive()) << "a later cancel-all still retries";
    // The list holds a plain pointer to an order that the unique_ptr frees, so it is taken off
    // before the test ends.
    XOdrBooks().XOdrsSent.DelXOdr(sent.get());
}

// Windows a and b share account and product, and c has the same account but another product. The
// click is made in a, so the stamp on b shows that it is passed on, and the 0 on c shows where
// that stops.
TEST_F(WindowCancelTest, CancelAllTimeIsStampedOnTheAccountsWindowsOfTheProduct)
{
    TfrmQuickTrade* a = Window(omFtr, ftr);
    TfrmQuickTrade* b = Window(omFtr, ftr);
    TfrmQuickTrade* c = Window(omFtr, opt);
    QTDTime = 0;
    QTView(a).pl01Click(QTView(a).btnDelB());
    EXPECT_EQ(b->Core().QTAllDelTime(), 0) << "QTDTime 0 stamps nothing";
    QTDTime = 5;
    QTView(a).pl01Click(QTView(a).btnDelS());
    EXPECT_NE(a->Core().QTAllDelTime(), 0);
    EXPECT_NE(b->Core().QTAllDelTime(), 0);
    EXPECT_EQ(c->Core().QTAllDelTime(), 0);
    EXPECT_FALSE(QTView(a).Retries().XSellDelTimer()->isActive()) << "no retries without EnDMA";
}

TEST_F(WindowCancelTest, WithoutARouteNothingIsSentAndTheOrderStillShowsWorking)
{
    PROXY = false;
    EnDMA = false;
    // The reference and limit prices give the grid a range around 100, so the order's price has a
    // row to look at.
    ftr->SetRefPrice(Currency(100));
    ftr->SetCeilPrice(Currency(110));
    ftr->SetFloorPrice(Currency(90));
    TfrmQuickTrade* w = Window(omFtr, ftr);
    views.windows << &other;
    TXOdr* o = At(xacc, ftr, "A0001", bsBuy, 100);
    w->UpdateXAccVols(QStringLiteral("test"));
    const TQuickTradeCore& core = w->Core();
    const int row = core.RowOfIndex(core.GetPriceIdx(Currency(100)));
    // The starting point for the last check of this part: the quantity of 2 is on the grid before
    // the cancel is tried.
    ASSERT_EQ(core.gridX().Cells(lcBuyOdr, row), "2");
    // The transport's next number is noted here. Finding it unchanged afterwards shows that the
    // route is checked before a number is taken.
    const int next = transport.next;
    QTView(w).CancelXOdrs(bsBuy, Currency(100));
    EXPECT_FALSE(QTView(w).CancelAllXOdrs(bsBuy, false));
    EXPECT_EQ(transport.next, next) << "no number taken";
    EXPECT_TRUE(transport.steps.isEmpty());
    // No stamp may be left behind. The redraw hides the working part of an order with a recent
    // cancel, so a stamp here would make a live order vanish from the grid.
    EXPECT_EQ(o->CancelDelay().SentAt(), 0);
    EXPECT_EQ(Errors(), QStringList(2, QStringLiteral("無下單線路，刪單未送出")));
    EXPECT_EQ(other.calls, QStringList({"XOdrChange", "XOdrChange"})) << "the windows are still told";
    w->UpdateXAccVols(QStringLiteral("test"));
    EXPECT_EQ(core.gridX().Cells(lcBuyOdr, row), "2");

    // The stock window with the proxy link off: the same.
    TfrmQuickTrade* s = Window(omStk, stk);
    auto stkOdr = TOdr::CreateNewOdr(QStringLiteral("87500001"), acc, QStringLiteral("2330"), nullptr, pNormal, bsBuy,
                                     2, Currency(500), QString(), 0, olROD, mtLimit, nullptr, QString(), QString());
    stkOdr->SetAckNo(QStringLiteral("S0001"));
    stkOdr->SetQtyLeft(2);
    stkOdr->SetStatus(osOK);
    acc->OkOdrs->AddOdr(stkOdr.get());
    // Drops the two error lines of the futures part, so that the one expected below belongs to the
    // stock window.
    sink.clear();
    QTView(s).CancelAllOdrs(bsBuy);
    EXPECT_EQ(StkBooks().OdrsChg.Count(), 0);
    EXPECT_EQ(stkOdr->CancelDelay().SentAt(), 0);
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("無下單線路，刪單未送出")});
    acc->OkOdrs->DelOdr(stkOdr.get());

    // Off line on purpose: silent.
    OffLine = true;
    sink.clear();
    // The same cancel as before, still without a route; OffLine is the one difference, and it
    // takes the error line away.
    QTView(w).CancelXOdrs(bsBuy, Currency(100));
    EXPECT_TRUE(Errors().isEmpty());
}

} // namespace
