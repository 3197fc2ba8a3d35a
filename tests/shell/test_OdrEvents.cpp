// Order events and their fan-out, the account checks, the stock status text
// and the account lists.
#include "tests/support/shell/OdrTestKit.h"

#include <QComboBox>
#include "common/Clock.h"
#include "model/trading/HoldDefs.h"
#include "model/trading/OrderEvents.h"
#include "tests/support/TestSupport.h"
#include "common/WenloIni.h"
#include "tests/support/shell/OdrRequestKit.h"

namespace {

// Drives the order entry hub that OdrWorld supplies as `entry` and reads the result from
// recorders. SetUp registers those recorders in the shared OdrViews() registry, so a change to an
// order travels from a status write, a published event or a direct update call through the hub to
// the order lists, the quick-trade windows and the foreign positions. Nothing is forwarded while
// state->LoadAckMatOK is false, so the tests of this route set that flag first. The later tests
// use the same world for values the hub returns: account checks, status text and account lists.
class OdrEventsTest : public OdrWorld {
protected:
    void SetUp() override
    {
        OdrWorld::SetUp();
        // w1 stands before w2, so a failure in w1 shows whether the windows behind it are still
        // reached.
        views.windows = {&w1, &w2};
        // One recorder serves both registrations: listed orders are read from views, window calls
        // from w1 and w2.
        OdrViews().QuickTrade = &views;
        OdrViews().XOdrs = &views;
        OdrViews().XExHolds = &exHolds;
    }
    TTestViews views;
    TTestExHolds exHolds;
    TRecordingQuickTrade w1, w2;
};

TEST_F(OdrEventsTest, NothingReachesTheWindowsBeforeTheReplayEnds)
{
    TXOdr* o = entry->SendNewFtrOdr(LimitOrder(ftr, xacc, bsBuy, 1, Cur("1")));
    state->LoadAckMatOK = false;
    // Two routes are tried while the flag is false: the status write, which fires the order's own
    // change event, and the direct call with b1 true.
    o->SetStatus(osOK);
    entry->UpdateXOdr(o, true);
    EXPECT_TRUE(views.listXOdrs.isEmpty());
    EXPECT_TRUE(w1.calls.isEmpty());
    EXPECT_FALSE(LoadAckMatOK()) << "the model reads the same replay state";
}

TEST_F(OdrEventsTest, AStatusWriteFansADerivativeOrderOut)
{
    state->LoadAckMatOK = true;
    TXOdr* o = entry->SendNewFtrOdr(LimitOrder(ftr, xacc, bsBuy, 1, Cur("1")));
    o->SetStatus(osOK); // the change event hooked at creation
    EXPECT_EQ(views.listXOdrs, QList<TXOdr*>{o});
    EXPECT_EQ(w1.calls, QStringList{"XOdrChange"});
    EXPECT_EQ(w2.calls, QStringList{"XOdrChange"});
    EXPECT_TRUE(exHolds.seen.isEmpty()) << "only foreign futures reach the foreign positions";

    // b1 false leaves the quick-trade windows out.
    entry->UpdateXOdr(o, false);
    // The recorders add up and are not cleared here: the status write gave the first entry and
    // this call the second, while w1 stays at one call.
    EXPECT_EQ(views.listXOdrs.size(), 2);
    EXPECT_EQ(w1.calls.size(), 1);

    TXOdr* ex = entry->SendNewExFtrOdr(LimitOrder(exFtr, xacc, bsBuy, 1, Cur("1")));
    // b1 is false here too, yet the foreign positions are told, so that flag governs only the
    // windows.
    entry->UpdateXOdr(ex, false);
    EXPECT_EQ(exHolds.seen, QList<TXOdr*>{ex});
}

// The hub is the windows' subscriber of the order events while it lives:
// changes and status writes refresh the order; filings wait for the status
// write that follows them.
TEST_F(OdrEventsTest, TheHubForwardsOrderEventsWhileItLives)
{
    state->LoadAckMatOK = true;
    TXOdr* x = entry->SendNewFtrOdr(LimitOrder(ftr, xacc, bsBuy, 1, Cur("1")));
    TOdr* o =
        entry->SendNewOdr(bsBuy, acc, "2330", nullptr, 1, Cur("500"), "", pNormal, olROD, mtLimit, 0, nullptr, true);
    const struct {
        const char* name;
        TOrderEventKind kind;
        bool stock;
        // Used for two checks: the length of the list that matches the order's kind, and the
        // number of calls w1 gets. The other list has to stay empty.
        int listed;
    } cases[] = {
        {"derivative changed", TOrderEventKind::Changed, false, 1},
        {"derivative status", TOrderEventKind::StatusChanged, false, 1},
        {"derivative filed", TOrderEventKind::Filed, false, 0},
        {"derivative failed", TOrderEventKind::Failed, false, 0},
        {"stock changed", TOrderEventKind::Changed, true, 1},
        {"stock filed", TOrderEventKind::Filed, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing, the second row would find two entries where it expects one.
        views.listOdrs.clear();
        views.listXOdrs.clear();
        w1.calls.clear();
        if (c.stock) PublishOdrEvent(c.kind, o);
        else PublishXOdrEvent(c.kind, x);
        EXPECT_EQ(int(views.listOdrs.size()), c.stock ? c.listed : 0);
        EXPECT_EQ(int(views.listXOdrs.size()), c.stock ? 0 : c.listed);
        EXPECT_EQ(int(w1.calls.size()), c.listed) << "the quick-trade windows hear changes too";
    }
    views.listXOdrs.clear();
    // entry is null from here on, so the event has to be published directly and not through a hub
    // method.
    entry.reset();
    PublishXOdrEvent(TOrderEventKind::Changed, x);
    EXPECT_TRUE(views.listXOdrs.isEmpty()) << "the subscription ended with the hub";
}

TEST_F(OdrEventsTest, AFailingWindowDoesNotStopTheNext)
{
    state->LoadAckMatOK = true;
    // A failing window still records the call before it fails, which is why w1 shows OdrChange
    // below.
    w1.fails = true;
    TOdr* o =
        entry->SendNewOdr(bsBuy, acc, "2330", nullptr, 1, Cur("500"), "", pNormal, olROD, mtLimit, 0, nullptr, true);
    // Emptied after the sending, so that the first line kept is the one UpdateOdr opens with.
    DefaultSink().clear();
    entry->UpdateOdr(o, true);
    EXPECT_EQ(w1.calls, QStringList{"OdrChange"});
    EXPECT_EQ(w2.calls, QStringList{"OdrChange"});
    EXPECT_EQ(views.listOdrs, QList<TOdr*>{o});
    const QStringList lines = DefaultSink().lines();
    // This test adds no holding for 2330, so the lookup finds none and says so; the update goes on
    // all the same.
    EXPECT_TRUE(lines.contains("UpdateOdr not Assigned(aAccStk)")) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.first(), "UpdateOdr.1 : ,0,0,0");
    // The closing trace comes last, which shows that the failure in w1 did not end UpdateOdr
    // early.
    EXPECT_EQ(lines.last(), "UpdateOdr.2 : ");
}

TEST_F(OdrEventsTest, AStockOrderChangeMarksItsHoldingForRecomputation)
{
    state->LoadAckMatOK = true;
    // The holding matches the order below by account and by the code 2330.
    TAccStk* holding = acc->AccStks->AddAccStk(std::make_unique<TAccStk>(acc, QString(), "2330"), false);
    // Cleared before the order is sent, so a true value at the end comes from the sending or the
    // update and not from adding the holding.
    holding->Dirty = false;
    TOdr* o =
        entry->SendNewOdr(bsBuy, acc, "2330", nullptr, 1, Cur("500"), "", pNormal, olROD, mtLimit, 0, nullptr, true);
    DefaultSink().clear();
    entry->UpdateOdr(o, false);
    EXPECT_TRUE(holding->Dirty);
    EXPECT_FALSE(DefaultSink().lines().contains("UpdateOdr not Assigned(aAccStk)"));
}

TEST_F(OdrEventsTest, ReloadRefreshesEveryWindowFullyOnlyAtLogin)
{
    // The text does two jobs: it selects the full refresh, and it is passed on to both volume
    // updates. With InitAfterLogin2X the four calls for buttons, style, multiple orders and width
    // drop out.
    entry->ReloadXOdrs("InitAfterLogin");
    EXPECT_EQ(w1.calls, QStringList({"ResizeOff", "UpdateButtons", "AdjStyle", "AdjMulOrds", "AdjFormWidth",
                                     "UpdateAccVols InitAfterLogin", "UpdateXAccVols InitAfterLogin", "ResizeOn"}));
    w1.calls.clear();
    w2.calls.clear();
    w1.fails = true;
    entry->ReloadXOdrs("InitAfterLogin2X");
    // w1 fails at its first call, so even its ResizeOn is missing, while w2 runs through the whole
    // short sequence.
    EXPECT_EQ(w1.calls, QStringList{"ResizeOff"}) << "a failing window stops its own refresh";
    EXPECT_EQ(w2.calls, QStringList({"ResizeOff", "UpdateAccVols InitAfterLogin2X", "UpdateXAccVols InitAfterLogin2X",
                                     "ResizeOn"}));
}

TEST_F(OdrEventsTest, CertRequiredFollowsTheCertificateSwitchesOrTheServer)
{
    const bool savedExternal = External, savedDemo = IsDemo, savedSub = EnFtrSubacc;
    const struct {
        // With subacc false, want is true only for external without demo and without dma. With
        // subacc true, want is the opposite of noKey: the last row has external set and still
        // expects false.
        bool external, demo, dma, subacc, noKey, want;
    } cases[] = {
        {true, false, false, false, false, true},
        {false, false, false, false, false, false},
        {true, true, false, false, false, false},
        {true, false, true, false, false, false},
        // With sub-accounts the server decides, whatever the switches say.
        {false, false, false, true, false, true},
        {true, false, false, true, true, false},
    };
    for (const auto& c : cases) {
        External = c.external;
        IsDemo = c.demo;
        EnDMA = c.dma;
        EnFtrSubacc = c.subacc;
        transport.enFtrNoKey = c.noKey;
        EXPECT_EQ(entry->CertRequired(), c.want) << c.external << c.demo << c.dma << c.subacc << c.noKey;
    }
    External = savedExternal;
    IsDemo = savedDemo;
    EnFtrSubacc = savedSub;
}

TEST_F(OdrEventsTest, ParentAccountsAndLoginsWithoutOrderRight)
{
    const bool saved = EnFtrSubacc;
    EnFtrSubacc = false;
    EXPECT_FALSE(entry->ParentAccount(xacc));
    EnFtrSubacc = true;
    // A parent account needs the switch on and no sub-account number; once subacct is "01" the
    // answer turns false.
    EXPECT_TRUE(entry->ParentAccount(xacc));
    xacc->subacct = "01";
    EXPECT_FALSE(entry->ParentAccount(xacc));
    EXPECT_FALSE(entry->ParentAccount(nullptr));
    EnFtrSubacc = saved;

    EXPECT_FALSE(entry->NoOrderRight());
    // The entry is in lower case, so that is the form in which NoOrderRight has to find the login.
    entry->NoOrderRightList << login.loginId.toLower();
    EXPECT_TRUE(entry->NoOrderRight());
    // Exactly one error: the refused call reports it, and the earlier call that found no entry
    // reported nothing.
    EXPECT_EQ(DefaultSink().errors(), QStringList{"此帳號無下單權限!"});
    EXPECT_FALSE(entry->ChkCCD(stk, pNormal));
    EXPECT_FALSE(entry->HookRefuses(acc));
}

TEST_F(OdrEventsTest, JournalNameOfTheLogin)
{
    // The file name carries the current date, so the clock is held at 5 March 2024, which gives
    // 20240305.
    const ScopedClock clock = ScopedClock::atUtc8(EncodeDate(2024, 3, 5) + EncodeTime(9, 0, 0, 0));
    EXPECT_EQ(entry->GetAckMatFileNameShort(tcExFtr), state->AckDir + "ExFtr20240305-9A1-A123456789.tmp");
}

// ---- The stock status text --------------------------------------------------------

class StkMsgTest : public OdrWorld {
protected:
    void SetUp() override
    {
        OdrWorld::SetUp();
        savedEdition_ = Product_NO;
        // Edition 4 words the credit part differently, so the tests start from 0 and restore the
        // global afterwards.
        Product_NO = 0;
        stk->CanCrDb = true;
        stk->CrRatio = 60;
        // Shown as 無限 instead of a number, whereas the 1200 of DbQty is printed as a quota.
        stk->CrQty = 999999;
        stk->DbRatio = 90;
        stk->DbQty = 1200;
        stk->MarkM = true;
        stk->MarkDayTrade = mdX;
    }
    void TearDown() override
    {
        Product_NO = savedEdition_;
        OdrWorld::TearDown();
    }
    int savedEdition_ = 0;
};

TEST_F(StkMsgTest, CreditFiguresAndMarksInOrder)
{
    // The second argument turns on the font markup, the third the credit figures.
    EXPECT_EQ(entry->StkMsg(stk, false, true),
              "融資 60% 無限  融券 90% 總配額 1200單位 平盤下可空 [可現股當沖] 非成份股 ");
    // Without the credit figures only the marks stay.
    EXPECT_EQ(entry->StkMsg(stk, false, false), " 平盤下可空 [可現股當沖] 非成份股 ");
}

TEST_F(StkMsgTest, EditionFourShowsRatiosInTenths)
{
    Product_NO = 4;
    // Ratios are divided by ten, 60 to 6成 and 90 to 9成, and 999999 is printed as it is, without
    // the word for unlimited.
    EXPECT_TRUE(entry->StkMsg(stk, false, true).startsWith("資6成(999999)  券9成(1200) "));
}

TEST_F(StkMsgTest, StoppedCreditWarningsAndColours)
{
    // Replaces only the financing figures with 停資; the short-selling figures stay.
    stk->CrStop = true;
    stk->MarkM = false;
    stk->SetType = '3';
    stk->IsSelfAlarm = true;
    stk->IsBLAlarm = true;
    stk->LastBackDay = "【3/5回補】 ";
    stk->deratio = true;
    stk->incr = true;
    // The spaces around the text are trimmed before it is put inside the colour markup.
    stk->ftropt = " 股期 ";
    stk->isT45 = true;
    stk->MarkDayTrade = mdN;
    EXPECT_EQ(entry->StkMsg(stk, true, true),
              "停資  融券 90% 總配額 1200單位 <font color=#800080>平盤下不可空 </font>不可當沖 "
              "<font color=#FF0000>【3/5回補】 </font>管理股票 證券商警示股 交易所調整成數 98戶限資配額 "
              "<font color=#FF0000>股期</font> <font color=#008000>[不可現股當沖]</font> "
              "<font color=#ff0000>成份股</font> ");
    // Overrides CrStop, which is still set: one phrase replaces both credit figures, and the
    // remark on selling below the previous close goes too.
    stk->CanCrDb = false;
    EXPECT_TRUE(entry->StkMsg(stk, false, true).startsWith("停止信用交易 【3/5回補】 管理股票 "));
    EXPECT_EQ(entry->StkMsg(nullptr, true, true), QString());
}

TEST_F(StkMsgTest, DefaultColourComesFromTheSiteSettings)
{
    WriteText(folder_.Path("QELGlobals.ini"), "[Params]\nmsgcolor=#123456\n");
    state->iniQELGlobals = std::make_unique<TWenloIni>(folder_.Path("QELGlobals.ini"));
    // Without a colour of its own the text takes msgcolor from the file; a colour that is given
    // wins over it.
    EXPECT_EQ(entry->AddColor("x", ""), "<font color=#123456>x</font>");
    EXPECT_EQ(entry->AddColor("x", "#000000"), "<font color=#000000>x</font>");
}

// ---- Account lists -------------------------------------------------------------------

class TTestChgAcc : public IChgAccList {
public:
    // May mix stock and derivative accounts; each loader picks its own kind and keeps the relative
    // order.
    QList<TAccObj*> ChgAccList() const override { return order; }
    QList<TAccObj*> order;
};

TEST_F(OdrEventsTest, AccountListsFollowTheUsersOrderWhenSet)
{
    // Created after xacc yet expected ahead of it, so the default order is not that of creation.
    TXAcc* second = NewXAcc("0000001", "李");
    // The stale entry shows that LoadXAccs empties the list before filling it.
    TAccItems items{{"old", nullptr}};
    entry->LoadXAccs(items);
    EXPECT_EQ(items, (TAccItems{{second->AccNoName(), second}, {xacc->AccNoName(), xacc}}));
    entry->LoadAllAccs(items);
    // Two derivative accounts were there already, and one stock and two derivative accounts are
    // added: 2 + 3 = 5.
    EXPECT_EQ(items.size(), 5) << "LoadAllAccs adds to what is there";

    TTestChgAcc editor;
    editor.order = {xacc, acc, second};
    OdrViews().ChgAcc = &editor;
    entry->LoadXAccs(items);
    EXPECT_EQ(items, (TAccItems{{xacc->AccNoName(), xacc}, {second->AccNoName(), second}}));
    entry->LoadAccs(items);
    EXPECT_EQ(items, (TAccItems{{acc->AccNoName(), acc}}));
}

TEST_F(OdrEventsTest, AccountComboListsEachAccountOnce)
{
    ASSERT_TRUE(EnsureTestApp());
    EnStk = true;
    QComboBox combo;
    entry->SetCbxAccs(&combo);
    // The second call must refill the box, not append; otherwise the count would be 4.
    entry->SetCbxAccs(&combo);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), acc->AccNoName());
    // The item data is the address of the TAccObj base as a number. The cast to the base comes
    // first because its address can differ from that of the derived object.
    EXPECT_EQ(combo.itemData(1).value<quintptr>(), reinterpret_cast<quintptr>(static_cast<TAccObj*>(xacc)));
    EXPECT_EQ(combo.currentIndex(), 0);
}

} // namespace
