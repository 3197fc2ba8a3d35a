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
#include "tests/support/quicktrade/QuickTradeSettingsKit.h"
#include "tests/support/TestSupport.h"
#include "tests/support/shell/OdrTestKit.h"
#include "tests/support/quicktrade/LadderPress.h"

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
        if (item.obj->Enabled && item.obj->QTY() > 0)
            out << item.obj->BSStr() + item.obj->DPrice.toString() + u'x' + QString::number(item.obj->QTY());
    return out;
}

class TouchWorld : public OdrWorld {
protected:
    void SetUp() override
    {
        OdrWorld::SetUp();
        ASSERT_TRUE(EnsureTestApp());
        ASSERT_TRUE(dir.isValid());
        savedExternal = External;
        External = false;
        SetTouchSettingsFile(dir.filePath(QStringLiteral("QELGlobals.ini")));
        errReg = TRegistration(ErrorSinkSlot(), &sink);
        logReg = TRegistration(LogSinkSlot(), &sink);
        ftr->SetRefPrice(Currency(17000));
        ftr->SetCeilPrice(Currency(18700));
        ftr->SetFloorPrice(Currency(15300));
        ftr->YYYYMM = QStringLiteral("202403");
        Settings(QStringLiteral("EnVRule=1\n[Config]\nQTUpdate=0\n"));
        registry = std::make_unique<TdlgSelFtrOpt>();
    }
    void TearDown() override
    {
        windows.clear();
        registry.reset();
        settings.reset();
        logReg.Reset();
        errReg.Reset();
        SetTouchSettingsFile(QString());
        External = savedExternal;
        OdrWorld::TearDown();
    }
    TdlgQuickTradeSettings& Settings(const QString& lines)
    {
        return WriteQuickTradeSettings(dir, lines, qel, config, settings);
    }
    // A registered futures window of the account on the future, its last price as the future's now.
    TfrmQuickTrade& Window(int law, TXAcc* account = nullptr)
    {
        windows.push_back(std::make_unique<TfrmQuickTrade>());
        TfrmQuickTrade& w = *windows.back();
        QTView(w).Core().SetQTOdrMkt(omFtr);
        QTView(w).SetcbxAccs(omFtr);
        if (account) w.SetXAcc(account);
        QTView(w).Core().WriteQuote(ftr);
        QTView(w).edtQty()->setText(QStringLiteral("2"));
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
    int Row(const TfrmQuickTrade& w, int price) const
    {
        const TQuickTradeCore& c = const_cast<TfrmQuickTrade&>(w).Core();
        return c.RowOfIndex(c.GetPriceIdx(Currency(price)));
    }
    // A press in the side's touch column at the price.
    void Touch(TfrmQuickTrade& w, TBS bs, int price)
    {
        PressLadderCell(w, bs == bsBuy ? lcBuyTouch : lcSellTouch, Row(w, price));
    }
    QString Log() const { return sink.lines().join(u'\n'); }
    QStringList Errors() const { return sink.errors(); }

    QTemporaryDir dir;
    RecordingSink sink;
    TRegistration errReg, logReg;
    std::unique_ptr<TWenloIni> qel, config;
    std::unique_ptr<TdlgQuickTradeSettings> settings;
    std::unique_ptr<TdlgSelFtrOpt> registry;
    std::vector<std::unique_ptr<TfrmQuickTrade>> windows;
    bool savedExternal = false;
};

} // namespace touchkit
