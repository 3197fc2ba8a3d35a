#pragma once
// What the quick-trade tests over gwsim share: the report streams' world
// (OrderReportsEndToEnd) with the widget application and the future's
// trading-period group on the streams' day and session (QuickTradeGwSimWorld,
// which the end-to-end tests use too); the future priced around 16000,
// the registry of test views, the quick-trade settings in a folder of their
// own, and an order placed through the order hub. A test class holds its
// windows and closes them in CloseWindows, before the world goes.
#include <QTemporaryDir>
#include <memory>
#include "common/WenloIni.h"
#include "model/market/Contracts.h"
#include "model/market/QELDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "tests/e2e/ReportStreamsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/shell/OdrRequestKit.h"

// The streams' world with the widget application, the day's matches loaded
// and the future's trading-period group on the streams' day and session;
// the end-to-end tests of the quick-trade window stand on it too.
class QuickTradeGwSimWorld : public OrderReportsEndToEnd {
protected:
    void SetUp() override
    {
        // The windows need the widget application, made before the kit's core one.
        ASSERT_TRUE(EnsureTestApp());
        OrderReportsEndToEnd::SetUp();
        state->LoadAckMatOK = true;
        // The day and session the stream's records carry are the product's.
        group = std::make_unique<TFlowGroup>(QStringLiteral("G"), ApCodeToDNTrading(QStringLiteral("1"))
                                                                      + QStringLiteral(";0845;1345;")
                                                                      + BillDateToSettleDate(QString()));
        ftr->FlowGroup = group.get();
    }
    void TearDown() override
    {
        ftr->FlowGroup = nullptr;
        OrderReportsEndToEnd::TearDown();
    }
    void PriceFuture(int ref, int ceil, int floor)
    {
        ftr->SetRefPrice(Currency(ref));
        ftr->SetCeilPrice(Currency(ceil));
        ftr->SetFloorPrice(Currency(floor));
    }

    std::unique_ptr<TFlowGroup> group;
};

class QuickTradeOverGwSim : public QuickTradeGwSimWorld {
protected:
    void SetUp() override
    {
        QuickTradeGwSimWorld::SetUp();
        ASSERT_TRUE(dir.isValid());
        PriceFuture(16000, 17600, 14400);
        OdrViews().QuickTrade = &views;
    }
    void TearDown() override
    {
        OdrViews().QuickTrade = nullptr;
        CloseWindows();
        settings.reset();
        QuickTradeGwSimWorld::TearDown();
    }
    // The test's windows go.
    virtual void CloseWindows() {}
    TdlgQuickTradeSettings& Settings(const QString& lines)
    {
        return WriteQuickTradeSettings(dir, lines, qel, config, settings);
    }
    // An order of the account through the order hub, open code "1", limit ROD.
    TXOdr* Place(TQuote* q, TXAcc* a, TBS bs, int qty, int price)
    {
        return static_cast<TXOdr*>(entry->GoSendOdr(LimitOrder(q, a, bs, qty, Currency(price))));
    }

    QTemporaryDir dir;
    std::unique_ptr<TWenloIni> qel, config;
    std::unique_ptr<TdlgQuickTradeSettings> settings;
    TTestViews views;
};
