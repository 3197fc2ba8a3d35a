// The account strip over the gateway simulator: a position going flat by
// the simulator's fills (through the report streams into the books) runs
// the window's zero-position action once, and the foreign-account reply to
// the window's "查" reaches its margin panels through the account views'
// registration.
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include "model/core/Services.h"
#include "app/AcctViewsWiring.h"
#include "common/WenloIni.h"
#include "gateway/link/FormComu.h"
#include "gateway/session/GatewaySession.h"
#include "model/market/Contracts.h"
#include "model/market/QELDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XOdrDefs.h"
#include "model/trading/XPosDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/registry/QuickTradeRegistrar.h"
#include "quicktrade/window/RadioGroup.h"
#include "tests/support/quicktrade/QuickTradeGwSimKit.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/TypeQty.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/gateway/ComuTestKit.h"
#include "quicktrade/touch/TouchBook.h"
#include "tests/support/quicktrade/LadderPress.h"

using namespace comutest;

namespace {

// The cancels (202) the simulator received.
QList<QByteArray> Cancels(const QByteArray& transcript)
{
    QList<QByteArray> out;
    qsizetype at = 0;
    while ((at = transcript.indexOf('\x02', at)) >= 0) {
        const qsizetype end = transcript.indexOf('\x03', at + 1);
        if (end < 0) break;
        const QByteArray p = transcript.mid(at + 1, end - at - 1);
        at = end + 1;
        if (!p.startsWith('<') && p.size() >= 62 && p.mid(48, 3) == "202") out << p.mid(62);
    }
    return out;
}

class PanelsOverGwSim : public QuickTradeOverGwSim {
protected:
    void SetUp() override
    {
        QuickTradeOverGwSim::SetUp();
        shell.logined = true;
        shellReg = TRegistration::InFrontOf(GatewayServices().ComuShell, &shell);
        Settings(QStringLiteral("XPLPos=1\n"));
    }
    void CloseWindows() override
    {
        windows.clear();
        shellReg.Reset();
    }
    TfrmQuickTrade* Window(TOdrMkt market, TQuote* q)
    {
        auto w = NewBoundWindow(market, q);
        windows.push_back(std::move(w));
        views.windows << windows.back().get();
        return windows.back().get();
    }
    TXOdr* Place(TBS bs, int price) { return QuickTradeOverGwSim::Place(ftr, xacc, bs, 1, price); }
    // A fill of one lot, in the position once the stream has brought it.
    void Filled(TBS bs, int price, int position)
    {
        TXOdr* o = Place(bs, price);
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(WaitUntil([&] {
            TXAccFtrOpt* pos = xacc->XAccFtrOpts->FindXAccFtrOpt(ftr);
            return o->Status() == osAllDealed && pos && pos->CanUse() == position;
        })) << sink.lines().join('\n').toStdString();
    }
    TTouch* Arm(TfrmQuickTrade* w, TBS side, int price)
    {
        auto t = std::make_unique<TTouch>(tkNormal, ftr, xacc, Currency(price), Currency(price), side, 1, olROD,
                                          QStringLiteral("0"), QStringLiteral("1"));
        TTouchBook::SetEnabled(t.get(), true);
        TTouchBook::TakeOver(t.get(), w->Core().Handle());
        t->ID = QString::number(++armed);
        TTouch* raw = t.get();
        const QString key = t->key() + t->ID;
        ftr->TouchList.add(key, std::move(t));
        return raw;
    }
    // The window's zero-position log lines.
    int Actions(TfrmQuickTrade* w) const
    {
        int n = 0;
        for (const QString& l : sink.lines())
            n += l.contains(w->Core().GUID() + u';') && l.contains(QStringLiteral("==GetTouchDel== ")) ? 1 : 0;
        return n;
    }

    comutest::FakeShell shell;
    TRegistration shellReg;
    std::vector<std::unique_ptr<TfrmQuickTrade>> windows;
    int armed = 0;
};

TEST_F(PanelsOverGwSim, GoingFlatByTheSimulatorsFillsCancelsOnceAndDisablesTheAccountsTouchesOnTheProduct)
{
    // The window's own working order, then every order filled at once.
    Start("201 x1\n201 x0 fill=all\n");
    ASSERT_TRUE(Resumed("FTR", 0));
    TfrmQuickTrade* w = Window(omFtr, ftr);
    TfrmQuickTrade* other = Window(omFtr, ftr);
    ASSERT_EQ(w->Core().XAcc(), xacc);
    QTView(w).rgTouchDel()->SetItemIndex(3); // "委觸全刪"
    ASSERT_EQ(QTView(w).Controls().GetTouchDel(), 3);
    const TQuickTradeCore& core = w->Core();
    TypeQty(w, QStringLiteral("1"));
    PressLadderCell(w, lcBidQty, core.RowOfIndex(core.GetPriceIdx(Currency(15990))));
    ASSERT_TRUE(WaitUntil([&] { return xacc->OkXOdrs->Count() == 1; }));
    TXOdr* working = xacc->OkXOdrs->GetXOdr(0);
    ASSERT_TRUE(WaitUntil([&] { return working->Status() == osOK; }));
    TTouch* mine[] = {Arm(w, bsBuy, 15980), Arm(w, bsSell, 16020)};
    TTouch* theirs = Arm(other, bsSell, 16030);
    const auto refresh = [&] {
        for (TfrmQuickTrade* f : {w, other}) f->UpdateCanUseTimerTimer();
    };

    // Flat while the journal is replayed: nothing, then or after.
    state->LoadAckMatOK = false;
    Filled(bsBuy, 16000, 1);
    Filled(bsSell, 16000, 0);
    refresh();
    state->LoadAckMatOK = true;
    refresh();
    Settle(300);
    EXPECT_EQ(Actions(w), 0);
    EXPECT_TRUE(Cancels(gateway->Transcript()).isEmpty());
    for (TTouch* t : mine) EXPECT_TRUE(t->Enabled());

    // Long one lot, then flat again by a live fill.
    Filled(bsBuy, 16001, 1);
    refresh();
    EXPECT_EQ(QTView(w).PanelLabel(QStringLiteral("PnlXPL00_Text"))->text(), "1");
    EXPECT_EQ(Actions(w), 0);
    Filled(bsSell, 16002, 0);
    refresh();
    EXPECT_EQ(QTView(w).PanelLabel(QStringLiteral("PnlXPL00_Text"))->text(), "");
    EXPECT_EQ(Actions(w), 1);
    EXPECT_TRUE(sink.lines().join(u'\n').contains(QStringLiteral("==GetTouchDel== ") + xacc->AccNo
                                                  + QStringLiteral(" 0,T")));
    for (TTouch* t : mine) EXPECT_FALSE(t->Enabled());
    EXPECT_FALSE(theirs->Enabled()) << "the account's touches on the product go, whichever window made them";
    ASSERT_TRUE(WaitUntil([&] { return working->QtyXLeft() == 0; })) << gateway->Lines().join('\n').toStdString();

    // Once per going flat: later refreshes send nothing more.
    refresh();
    refresh();
    Settle(300);
    const QList<QByteArray> cancels = Cancels(gateway->Transcript());
    ASSERT_EQ(cancels.size(), 1);
    EXPECT_EQ(QString::fromLatin1(cancels[0].mid(0, 10)).trimmed(), working->AckNo().trimmed());
    EXPECT_EQ(Actions(w), 1);
}

TEST_F(PanelsOverGwSim, TheForeignAccountReplyShowsAForeignWindowsAvailableAndEquity)
{
    // The account views' own registration, as the program makes it.
    TAcctViewsWiring wiring;
    ASSERT_EQ(GatewayServices().AcctViews.Get(), static_cast<IAcctQueryViews*>(&wiring));
    TRegistration comuReg = TRegistration::InFrontOf(frmComuSlot(), &comu);
    // The link answers the model's foreign-position query, as the program registers it.
    TRegistration exHoldReg(Services().ExFtrHoldQuery, static_cast<IExFtrHoldQuery*>(&comu));
    comu.Settings.EnForeign = true;
    // The form was made before the application: its query timer starts now.
    comu.AutoQryHoldTimer.start();
    TQuickTradeRegistrar registrar;
    registrar.CreateSelFtrOpt();

    const QDir sample(QStringLiteral(QEL_SOURCE_DIR "/tools/gwsim/sample"));
    ASSERT_TRUE(QFile::copy(sample.filePath(QStringLiteral("hacctinfo.txt")),
                            ordersDir.filePath(QStringLiteral("hacctinfo.txt"))));
    Start("");
    const TGatewaySession session(comu);
    TfrmQuickTrade* ex = Window(omExFtr, exFtr);
    TfrmQuickTrade* dom = Window(omFtr, ftr);
    for (TfrmQuickTrade* f : {ex, dom}) registrar.AddQuickTradeForm(f);
    ASSERT_EQ(ex->Core().XAcc(), xacc);
    EXPECT_EQ(QTView(ex).PanelLabel(QStringLiteral("PnlXPL02_0_Text"))->text(), "");

    // The window's "查" asks the gateway at once.
    QTView(ex).btnXPLClick();
    ASSERT_TRUE(gateway->WaitLine(QStringLiteral("SERVED hacctinfo")));
    EXPECT_TRUE(gateway->Transcript().contains("qelacc='" + xacc->AccNo.toLatin1() + "'"));
    ASSERT_TRUE(WaitUntil([&] { return QTView(ex).PanelLabel(QStringLiteral("PnlXPL02_0_Text"))->text() == "850000"; }))
        << sink.lines().join('\n').toStdString();
    EXPECT_EQ(QTView(ex).PanelLabel(QStringLiteral("PnlXPL02_1_Text"))->text(), "1000000");
    EXPECT_TRUE(sink.lines().join(u'\n').contains(QStringLiteral("UpdateExXPL 可用:850000;權益:1000000")));
    // A domestic window of the same account shows no foreign figures.
    EXPECT_EQ(QTView(dom).PanelLabel(QStringLiteral("PnlXPL02_0_Text"))->text(), "");
}

} // namespace
