// The shell's side of the derivative report handlers: the order list and
// the positions window; and the fill events as the order hub hands them to
// the quick-trade windows and their stop-loss and take-profit orders.
#include "tests/support/shell/OdrTestKit.h"
#include "model/trading/XMatDefs.h"
#include "shell/orders/XReportShell.h"
#include "model/trading/OrderEvents.h"

namespace {

class TFillWindow : public TRecordingQuickTrade {
public:
    explicit TFillWindow(bool takes) : takes_(takes) {}
    bool CheckMat(TXMat* m) override
    {
        offered << m;
        return takes_;
    }
    QList<TXMat*> offered;

private:
    bool takes_;
};

class TFillViews : public TTestViews, public IXHoldsView {
public:
    void UpDateStopLoss(TXMat* m) override { stopLoss << m; }
    void UpDateTakeProfit(TXMat* m) override { takeProfit << m; }
    bool InsertTopXOdr(TXOdr* o) override
    {
        if (!showsForeign) return false;
        top << o;
        return true;
    }
    void SetNeedUpdate() override { ++needUpdate; }
    QList<TXMat*> stopLoss, takeProfit;
    QList<TXOdr*> top;
    bool showsForeign = false;
    int needUpdate = 0;
};

} // namespace

class XReportShellTest : public OdrWorld {
protected:
    void SetUp() override
    {
        OdrWorld::SetUp();
        OdrViews().QuickTrade = &views;
        OdrViews().XOdrs = &views;
        OdrViews().XHolds = &views;
        shell = std::make_unique<TXReportShell>();
        state->LoadAckMatOK = true;
    }
    TFillViews views;
    std::unique_ptr<TXReportShell> shell;
};

// Windows in list order until one takes the fill; the ones after it are not
// asked. A replayed fill and a corrected price reach none of them.
TEST_F(XReportShellTest, FillGoesToTheFirstWindowThatTakesIt)
{
    TFillWindow declines(false), takes(true), after(true);
    views.windows = {&declines, &takes, &after};
    TXOdr* odr = Accepted(xacc, ftr, "A0001");
    TXMat fill(xacc, odr, 0, bsBuy, Cur("100"), 1, QStringLiteral("1"));

    PublishXMatEvent(&fill, nullptr, true, QString());
    EXPECT_EQ(declines.offered, QList<TXMat*>({&fill}));
    EXPECT_EQ(takes.offered, QList<TXMat*>({&fill}));
    EXPECT_TRUE(after.offered.isEmpty());
    EXPECT_EQ(views.stopLoss, QList<TXMat*>({&fill}));
    EXPECT_EQ(views.takeProfit, QList<TXMat*>({&fill}));

    PublishXMatEvent(&fill, nullptr, true, QString(), true);
    PublishXMatEvent(&fill, nullptr, false, QStringLiteral("99"));
    EXPECT_EQ(declines.offered.size(), 1);
    EXPECT_EQ(views.stopLoss.size(), 1);

    shell->XHoldsSetNeedUpdate();
    EXPECT_EQ(views.needUpdate, 1);
}

TEST_F(XReportShellTest, OrderListTakesAForeignOrderOnlyWhenItShowsThem)
{
    TXOdr* odr = Accepted(xacc, exFtr, "B0001");
    EXPECT_FALSE(shell->XOdrsInsertTop(odr));
    views.showsForeign = true;
    EXPECT_TRUE(shell->XOdrsInsertTop(odr));
    EXPECT_EQ(views.top, QList<TXOdr*>({odr}));
    OdrViews().XOdrs = nullptr;
    EXPECT_FALSE(shell->XOdrsInsertTop(odr));
}

// Without windows nothing is asked and nothing breaks.
TEST_F(XReportShellTest, NoWindows)
{
    OdrViews() = TOdrViews{};
    TXOdr* odr = Accepted(xacc, ftr, "A0002");
    TXMat fill(xacc, odr, 0, bsSell, Cur("100"), 1, QStringLiteral("2"));
    PublishXMatEvent(&fill, nullptr, true, QStringLiteral("99"));
    shell->XHoldsSetNeedUpdate();
    shell->PlayWave(QStringLiteral("MATS"), 0);
    EXPECT_FALSE(shell->XOdrsInsertTop(odr));
}
