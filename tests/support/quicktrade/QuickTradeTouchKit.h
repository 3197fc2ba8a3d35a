#pragma once
// What the touch firing and fill follow-up tests share: derivatives windows
// on one future in the registry, the last price moved as a quote would move
// it, and the orders the hub queued.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <memory>
#include <vector>
#include "common/WenloIni.h"
#include "model/core/QELGlobals.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XOdrDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/RadioGroup.h"
#include "quicktrade/touch/TouchRules.h"
#include "tests/support/quicktrade/QuickTradeTestView.h"
#include "tests/support/quicktrade/TypeQty.h"
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/quicktrade/LadderPress.h"
#include "tests/support/quicktrade/QuickTradeWorldKit.h"

namespace touchkit {

// The queued new orders as "B16990x2".
inline QStringList Sent()
{
    QStringList out;
    const TXOdrsNew& book = XOdrBooks().XOdrsNew;
    for (qsizetype i = 0; i < book.Count(); ++i) {
        const TXOdr* o = book.GetXOdr(i);
        out << o->BSStr() + o->Price().toString() + u'x' + QString::number(o->Qty());
    }
    return out;
}

inline TXOdr* LastSent()
{
    const TXOdrsNew& book = XOdrBooks().XOdrsNew;
    return book.Count() ? book.GetXOdr(book.Count() - 1) : nullptr;
}

// Armed touches of the future as "S16990x2" in list order.
inline QStringList Armed(const TQuote* q)
{
    QStringList out;
    for (const auto& item : q->TouchList)
        if (item.obj->Enabled() && item.obj->QTY() > 0)
            out << item.obj->BSStr() + item.obj->DPrice.toString() + u'x' + QString::number(item.obj->QTY());
    return out;
}

class TouchWorld : public QuickTradeWindowWorld {
protected:
    void SetUp() override
    {
        QuickTradeWindowWorld::SetUp();
        Hold(External, false);
        TouchBandsHere();
        RecordSink();
        Band(ftr, 17000, 18700, 15300);
        ftr->YYYYMM = QStringLiteral("202403");
        Settings(QStringLiteral("EnVRule=1\n[Config]\nQTUpdate=0\n"));
        registry = std::make_unique<TdlgSelFtrOpt>();
    }
    // A registered futures window of the account on the future, its last price as the future's now.
    TfrmQuickTrade& Window(int law, TXAcc* account = nullptr)
    {
        windows.push_back(std::make_unique<TfrmQuickTrade>(omFtr));
        TfrmQuickTrade& w = *windows.back();
        QTView(w).SetcbxAccs(omFtr);
        if (account) w.SetXAcc(account);
        QTView(w).Core().WriteQuote(ftr);
        TypeQty(w, QStringLiteral("2"));
        QTView(w).rgLaw()->SetItemIndex(law);
        w.JoinRegistry(*registry);
        return w;
    }
    // A trade at the price, handed to every window as the quote dispatch does.
    void Print(int price)
    {
        ftr->SetSalPrice(Currency(price));
        ftr->SetTradeShares(ftr->TradeShares() + 1);
        ftr->SetTickShares(1);
        for (auto& w : windows) QTView(w).Core().UpdateW(ftr);
    }
    // A press in the side's touch column at the price.
    void Touch(TfrmQuickTrade& w, TBS bs, int price)
    {
        PressLadderCell(w, bs == bsBuy ? lcBuyTouch : lcSellTouch, Row(w, price));
    }
    QString Log() const { return sink.lines().join(u'\n'); }
    QStringList Errors() const { return sink.errors(); }
};

} // namespace touchkit
