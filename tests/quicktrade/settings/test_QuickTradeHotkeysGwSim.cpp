// Hotkey commands and window buttons of the quick-trade window over the
// proxy link to the gateway simulator: what reaches it (201, 101, 202, 233)
// and in which order.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include "common/Clock.h"
#include "common/WenloIni.h"
#include "gateway/GatewayServices.h"
#include "gateway/session/GatewaySession.h"
#include "model/market/Contracts.h"
#include "model/market/QELDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "shell/settings/DialogConfig.h"
#include "tests/support/quicktrade/QuickTradeGwSimKit.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/TypeQty.h"
#include "tests/support/quicktrade/GwSimRequests.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"
#include "quicktrade/touch/TouchBook.h"

using namespace comutest;

namespace {

using gwsimreq::TRequest;

// The fixed-width requests as the simulator received them, in order.
QList<TRequest> Requests(const QByteArray& transcript) { return gwsimreq::Requests(transcript, true); }

// Sends press and release straight to the widget. sendEvent delivers at once and does not take
// ownership, so stack events are fine and the window has handled both on return; what it sends to
// the gateway may still arrive later.
void Key(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(to, &down);
    QApplication::sendEvent(to, &up);
}

// Adds to the simulator fixture the pieces these tests share: windows on a chosen product and
// account, a position to cover, accepted orders, armed touches and the list of requests received.
class HotkeysOverGwSim : public QuickTradeOverGwSim {
protected:
    void SetUp() override
    {
        QuickTradeOverGwSim::SetUp();
        Settings(QString());
    }
    void CloseWindows() override
    {
        windows.clear();
    }
    // Fills the account box before choosing an account, and sets the product last. With no account
    // given both casts yield null and the window keeps what filling the box selected. The
    // reference stays valid when more windows are added, because the vector moves only the owning
    // pointers.
    TfrmQuickTrade& Window(TOdrMkt market, TQuote* q, TAccObj* account = nullptr)
    {
        auto w = std::make_unique<TfrmQuickTrade>(market);
        QTView(w).SetcbxAccs(market);
        if (auto* x = dynamic_cast<TXAcc*>(account)) w->SetXAcc(x);
        else if (auto* a = dynamic_cast<TAcc*>(account)) QTView(w).SetAcc(a);
        QTView(w).Core().WriteQuote(q);
        windows.push_back(std::move(w));
        return *windows.back();
    }
    // Writes the position text directly, since the cover functions take side and size from it:
    // "-3" is a short of three and "2" a long of two.
    static void Position(TfrmQuickTrade& w, const char* text)
    {
        QTView(w).PanelLabel(QStringLiteral("PnlXPL00_Text"))->setText(QString::fromLatin1(text));
    }
    // Returns once the order is accepted and in the account's book, so a following cancel has
    // something to act on. The checks do not stop the test, hence the null guard inside the wait.
    TXOdr* Place(TXAcc* a, TBS bs, int qty, int price)
    {
        TXOdr* o = QuickTradeOverGwSim::Place(ftr, a, bs, qty, price);
        EXPECT_NE(o, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return o && o->Status() == osOK && a->OkXOdrs->Contains(o); }))
            << sink.lines().join('\n').toStdString();
        return o;
    }
    // Reads the whole transcript again at each call, so the list covers everything since the
    // start; an empty func returns every request.
    QList<TRequest> Sent(const QString& func = QString()) const
    {
        QList<TRequest> out;
        for (const TRequest& r : Requests(gateway->Transcript()))
            if (func.isEmpty() || r.func == func) out << r;
        return out;
    }
    // The book's newest accepted order of the account.
    static TXOdr* Newest(TXAcc* a) { return a->OkXOdrs->GetXOdr(a->OkXOdrs->Count() - 1); }
    // Enables the touch and ties it to the window before the product's list receives it, so it is
    // complete on arrival. The counter keeps the list keys distinct for equal prices.
    TTouch* Arm(TfrmQuickTrade& w, TBS side)
    {
        auto t = std::make_unique<TTouch>(tkNormal, ftr, w.Core().AccObj(), Currency(16000), Currency(15990), side, 1,
                                          olROD, QStringLiteral("0"), QStringLiteral("1"));
        TTouchBook::SetEnabled(t.get(), true);
        TTouchBook::TakeOver(t.get(), w.Core().Handle());
        t->ID = QString::number(++touchCount);
        // Taken before ownership moves away. Moving the unique_ptr leaves the object where it is,
        // so the pointer stays usable for as long as the list keeps the touch.
        TTouch* made = t.get();
        // The product's list owns its touches.
        ftr->TouchList.add(made->key() + made->ID, std::move(t));
        return made;
    }

    std::vector<std::unique_ptr<TfrmQuickTrade>> windows;
    int touchCount = 0;
};

// Goes the full way from a binding in the settings to the order at the simulator. With a call
// price of 16010 and Better=2 the buy must go out at 16012.
TEST_F(HotkeysOverGwSim, F5BoundToBetterBuySendsOne201AtTheCallPriceMovedByBetterAndOtherKeysNothing)
{
    Settings(QStringLiteral("Better=2\n[Quick Trade HotKey]\nBetterBuy=116\nEnBetterBuy=1\n"));
    // The binding is only text in the file until the list is rebuilt; without this call F5 would
    // find no function.
    settings->ReloadHotKeyList();
    Start("");
    ASSERT_TRUE(Resumed("FTR", 0));
    ftr->SetCallPrice(Currency(16010));
    TfrmQuickTrade& w = Window(omFtr, ftr);
    ASSERT_EQ(w.Core().XAcc(), xacc);
    TypeQty(w, QStringLiteral("3"));

    // The bound key sent to the product box and an unbound key sent to the grid must both stay
    // without effect.
    Key(QTView(w).edtStkId(), Qt::Key_F5);
    Key(QTView(w).gridX(), Qt::Key_F6);
    // That nothing was sent can only be judged after leaving a stray request time to arrive.
    Settle(300);
    EXPECT_TRUE(Sent(QStringLiteral("201")).isEmpty());

    Key(QTView(w).gridX(), Qt::Key_F5);
    ASSERT_TRUE(WaitUntil([&] { return xacc->OkXOdrs->Count() == 1; })) << sink.lines().join('\n').toStdString();
    const TXOdr* o = xacc->OkXOdrs->GetXOdr(0);
    EXPECT_EQ(o->BS(), bsBuy);
    EXPECT_EQ(o->Price(), Currency(16012));
    EXPECT_EQ(o->Qty(), 3);
    // The order carries the sending window's GUID, which lets the test with several windows tell
    // them apart.
    EXPECT_EQ(o->xGUID(), w.Core().GUID());
    // The wait above ends at the first order; this pause would let a second one show up.
    Settle(300);
    EXPECT_EQ(Sent(QStringLiteral("201")).size(), 1);
    EXPECT_TRUE(sink.lines().filter(QStringLiteral("Func = BetterBuy[Better買進]")).size() == 1);
}

TEST_F(HotkeysOverGwSim, CoverOfAShortPositionBuysItsSizeToCloseWhateverTheQuantityBox)
{
    Settings(QStringLiteral("Better=1\n"));
    Start("");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade& w = Window(omFtr, ftr);
    // An empty box cannot supply a quantity, so the three lots must come from the position.
    QTView(w).edtQty()->clear();
    Position(w, "-3");
    // Calls the function directly, so this test needs no key binding.
    QTView(w).ExecHotKeyFunc(HKCover);
    ASSERT_TRUE(WaitUntil([&] { return xacc->OkXOdrs->Count() == 1; })) << sink.lines().join('\n').toStdString();
    const TXOdr* o = xacc->OkXOdrs->GetXOdr(0);
    EXPECT_EQ(o->BS(), bsBuy);
    EXPECT_EQ(o->Qty(), 3);
    EXPECT_EQ(o->OpenCode(), QStringLiteral("2"));
    // No trade yet: one tick above the reference price.
    EXPECT_EQ(o->Price(), Currency(16001));

    // A flat position sends nothing.
    Position(w, "0");
    // The total staying at 1 below is the earlier cover, so the flat position added nothing.
    QTView(w).ExecHotKeyFunc(HKCover);
    Settle(300);
    EXPECT_EQ(Sent(QStringLiteral("201")).size(), 1);
}

// Order matters here: a touch still armed could send a new order during the clean-up, so it is
// switched off before the two cancels and the cover go out.
TEST_F(HotkeysOverGwSim, CancelAllCoverDisablesTheTouchesThenCancelsThenCovers)
{
    Start("");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade& w = Window(omFtr, ftr);
    TXOdr* buy = Place(xacc, bsBuy, 1, 15900);
    TXOdr* sell = Place(xacc, bsSell, 1, 16100);
    TTouch* touch = Arm(w, bsBuy);
    // Taken after both orders were placed, so the part of the transcript beyond it belongs to the
    // hotkey alone.
    const qsizetype before = Sent().size();
    Position(w, "2");

    QTView(w).ExecHotKeyFunc(HKCancelAllCover);
    // Checked without waiting, which shows the touch is disabled within the call itself and does
    // not depend on a gateway reply.
    EXPECT_FALSE(touch->Enabled());
    ASSERT_TRUE(WaitUntil([&] { return Sent().size() >= before + 3; }));
    QStringList order;
    for (const TRequest& r : Sent().mid(before)) order << r.func;
    EXPECT_EQ(order, (QStringList{"202", "202", "201"}));
    ASSERT_TRUE(WaitUntil([&] { return buy->QtyXLeft() == 0 && sell->QtyXLeft() == 0; }));
    // Cancelled orders stay in the book, so the two old ones and the cover make three.
    ASSERT_TRUE(WaitUntil([&] { return xacc->OkXOdrs->Count() == 3; }));
    const TXOdr* cover = Newest(xacc);
    EXPECT_EQ(cover->BS(), bsSell);
    EXPECT_EQ(cover->Qty(), 2);
    EXPECT_EQ(cover->OpenCode(), QStringLiteral("2"));
}

// Windows a and b show the same short position of one account; covering from both would buy two
// lots and turn it long. The second account's window has to be covered as well.
TEST_F(HotkeysOverGwSim, AllCoverClosesEachAccountAndProductOnceFromItsFirstWindow)
{
    TXAcc* second = NewXAcc("0009999", QStringLiteral("林小華"));
    Start("");
    ASSERT_TRUE(Resumed("FTR", 0));
    TdlgSelFtrOpt registry;
    TfrmQuickTrade& a = Window(omFtr, ftr, xacc);
    TfrmQuickTrade& b = Window(omFtr, ftr, xacc);
    TfrmQuickTrade& c = Window(omFtr, ftr, second);
    ASSERT_EQ(c.Core().XAcc(), second);
    // Registration order decides which window acts for a shared account and product, so a must
    // come first.
    for (TfrmQuickTrade* w : {&a, &b, &c}) registry.AddQuickTradeForm(&QTView(w).Core(), w);
    Position(a, "-1");
    Position(b, "-1");
    Position(c, "2");

    // Triggered in b on purpose: the order for the shared position must still carry a's GUID.
    QTView(b).ExecHotKeyFunc(HKAllCover);
    ASSERT_TRUE(WaitUntil([&] { return xacc->OkXOdrs->Count() == 1 && second->OkXOdrs->Count() == 1; }))
        << sink.lines().join('\n').toStdString();
    Settle(300);
    EXPECT_EQ(Sent(QStringLiteral("201")).size(), 2);
    EXPECT_EQ(xacc->OkXOdrs->GetXOdr(0)->Qty(), 1);
    EXPECT_EQ(xacc->OkXOdrs->GetXOdr(0)->BS(), bsBuy);
    // Sent by the first window registered.
    EXPECT_EQ(xacc->OkXOdrs->GetXOdr(0)->xGUID(), a.Core().GUID());
    EXPECT_EQ(second->OkXOdrs->GetXOdr(0)->Qty(), 2);
    EXPECT_EQ(second->OkXOdrs->GetXOdr(0)->BS(), bsSell);
}

TEST_F(HotkeysOverGwSim, ALoginWithoutOrderRightSendsNoStockOrderByHotkey)
{
    Settings(QStringLiteral("Better=1\n[Quick Trade HotKey]\nBetterBuy=116\nEnBetterBuy=1\n"));
    settings->ReloadHotKeyList();
    Start("");
    ASSERT_TRUE(Resumed("STK", 0));
    TfrmQuickTrade& w = Window(omStk, stk);
    ASSERT_EQ(w.Core().Acc(), acc);
    TypeQty(w, QStringLiteral("1"));
    // Withdrawn after the window was set up, so the right has to be looked up when the key is
    // pressed.
    entry->NoOrderRightList << login.loginId;
    Key(QTView(w).gridX(), Qt::Key_F5);
    Settle(300);
    EXPECT_TRUE(Sent(QStringLiteral("101")).isEmpty());
    EXPECT_EQ(sink.errors(), QStringList{"此帳號無下單權限!"});

    // The same key with the right sends the order.
    entry->NoOrderRightList.clear();
    Key(QTView(w).gridX(), Qt::Key_F5);
    // The first press sent nothing, so a count of one belongs to this press and shows that the
    // refusal left no lasting block.
    ASSERT_TRUE(WaitUntil([&] { return Sent(QStringLiteral("101")).size() == 1; }));
}

// Button and hotkey share one path: a question, a request 233, then a disabled button until the
// delay has passed. Both refusal and acceptance are tried.
TEST_F(HotkeysOverGwSim, TheCombinationAsksFirstSendsA233AndWaitsDelay233ForTheButton)
{
    const TGatewaySession session(comu);
    FakeShell shell;
    shell.logined = true;
    // Puts the fake shell in front of the registered one for as long as this object lives.
    TRegistration shellReg = TRegistration::InFrontOf(GatewayServices().ComuShell, &shell);
    int64_t offsetMs = 0;
    // Real time plus an offset the test moves, so seconds pass without waiting. The offset is
    // captured by reference and declared earlier, which keeps it alive longer than the clock.
    ScopedClock clock{[&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count()
               + offsetMs;
    }};
    Settings(QStringLiteral("[Config]\nG233Confirm=1\n"));
    Start("");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade& w = Window(omFtr, ftr);
    QPushButton* b = QTView(w).B_001();
    // Shown by EnF001, which the main edition turns off; the button works either way.
    EXPECT_EQ(b->isHidden(), !dlgQuickTradeSettings()->GetEnF001());

    prompts.answer = false;
    b->click();
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_TRUE(prompts.questions.at(0).startsWith(QStringLiteral("將目前未組合之所有未平倉部位")));
    Settle(300);
    EXPECT_TRUE(Sent(QStringLiteral("233")).isEmpty());
    // A refused question must not start the waiting time.
    EXPECT_TRUE(b->isEnabled());

    prompts.answer = true;
    QTView(w).ExecHotKeyFunc(HKGo233);
    ASSERT_TRUE(WaitUntil([&] { return Sent(QStringLiteral("233")).size() == 1; }));
    EXPECT_FALSE(b->isEnabled());
    // A second press while it waits asks nothing and sends nothing.
    QTView(w).ExecHotKeyFunc(HKGo233);
    // One question was refused and one accepted; the press made during the wait added none.
    EXPECT_EQ(prompts.questions.size(), 2);
    offsetMs = 2000;
    // The timer handler is called by hand and compares against the shifted clock: at about 2
    // seconds the button stays disabled, at about 3.5 it comes back.
    w.SecTimerTimer();
    EXPECT_FALSE(b->isEnabled());
    offsetMs = 3500;
    w.SecTimerTimer();
    EXPECT_TRUE(b->isEnabled());
    Settle(200);
    EXPECT_EQ(Sent(QStringLiteral("233")).size(), 1);
}

// Tries two values of SAllDel on the same window: with -1 the button cancels the orders of the
// window's own account, with 1 it sends nothing.
TEST_F(HotkeysOverGwSim, AllDeleteCancelsThisWindowsAccountOnlyOrNothingByTheConfiguration)
{
    TXAcc* second = NewXAcc("0009999", QStringLiteral("林小華"));
    config->WriteInteger(QStringLiteral("Config"), QStringLiteral("SAllDel"), -1);
    // Switches the confirmation off, so the click leads straight to the cancel.
    config->WriteBool(QStringLiteral("Config"), QStringLiteral("AllDelCfm"), false);
    TdlgConfig dlg(nullptr, config.get(), nullptr, dir.path() + u'/');
    Start("");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade& w = Window(omFtr, ftr, xacc);
    TXOdr* mine = Place(xacc, bsBuy, 1, 15900);
    TXOdr* theirs = Place(second, bsBuy, 1, 15900);
    const qsizetype before = Sent().size();

    QTView(w).btnAllDel()->click();
    ASSERT_TRUE(WaitUntil([&] { return mine->QtyXLeft() == 0; }));
    // Allows time for a cancel of the other account's order to arrive, which would raise the count
    // below to two.
    Settle(300);
    EXPECT_EQ(Sent(QStringLiteral("202")).size(), 1);
    EXPECT_EQ(theirs->QtyXLeft(), 1);
    EXPECT_EQ(sink.lines().filter(QStringLiteral("刪除 1筆")).size(), 1);

    // Written after the window and the configuration dialog exist, and it governs the next click,
    // so the value is read when the button is used.
    config->WriteInteger(QStringLiteral("Config"), QStringLiteral("SAllDel"), 1);
    QTView(w).btnAllDel()->click();
    Settle(300);
    // Counts requests of every kind: the one added since the mark is the first click's cancel, so
    // the second click sent nothing at all.
    EXPECT_EQ(Sent().size(), before + 1);
    EXPECT_EQ(theirs->QtyXLeft(), 1);
}

} // namespace
