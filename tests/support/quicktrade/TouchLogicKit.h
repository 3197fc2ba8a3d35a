#pragma once
// What the widget-free touch tests share: a future with its touch list, the
// window's account, recording hands (orders asked for, error lines, log)
// and account checks answered as a table says. No QApplication.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>
#include "model/market/FtrDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XOdrDefs.h"
#include "model/trading/AccountGate.h"
#include "quicktrade/touch/TouchActions.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/touch/TouchFiring.h"
#include "quicktrade/touch/TouchPriceIndex.h"
#include "quicktrade/touch/TouchRules.h"
#include "quicktrade/touch/TouchWindow.h"

namespace touchlogic {

constexpr int32_t kMine = 7;
constexpr int32_t kOther = 8;

// The orders asked for as "B17010x2", each answered with an order unless told not to.
class TRecordingActions : public ITouchActions {
public:
    TOdrObj* SendOrder(const TTouchOrder& o) override
    {
        orders << (o.BS == bsBuy ? u'B' : u'S') + o.Price.toString() + u'x' + QString::number(o.Qty);
        asked.push_back(o);
        if (refuse) return nullptr;
        made.push_back(std::make_unique<TXOdr>());
        return made.back().get();
    }
    void AddError(const QString& kind, const QString& msg) override { errors << kind + u':' + msg; }
    void Log(const QString& line) override { log << line; }
    void TouchesChanged() override { ++redraws; }
    void OwnTouchesChanged() override { ++ownRedraws; }
    bool ConfirmOrder(const TTouchOrder& o) override
    {
        confirmed << (o.BS == bsBuy ? u'B' : u'S') + o.Price.toString() + u'x' + QString::number(o.Qty);
        return !decline;
    }

    bool refuse = false;
    bool decline = false;
    QStringList orders;
    std::vector<TTouchOrder> asked;
    std::vector<std::unique_ptr<TXOdr>> made;
    QStringList errors;
    QStringList log;
    QStringList confirmed;
    int redraws = 0;
    int ownRedraws = 0;
};

// The login's answers; counts how often the order right was asked.
class TTableChecks : public IAccountChecks {
public:
    bool ParentAccount(const TAccObj*) const override { return parent; }
    bool NoOrderRight() const override
    {
        ++rightAsked;
        return noRight;
    }
    bool CertRequired() const override { return certRequired; }
    bool HookRefuses(const TAccObj*) const override { return false; }

    bool parent = false;
    bool noRight = false;
    bool certRequired = false;
    mutable int rightAsked = 0;
};

class TouchLogicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetTouchSettingsFile(dir.filePath(QStringLiteral("QELGlobals.ini")));
        ftr.SetRefPrice(Currency(17000));
        ftr.SetCeilPrice(Currency(18700));
        ftr.SetFloorPrice(Currency(15300));
        acc.AccNo = QStringLiteral("0005678");
        acc.SetName(QStringLiteral("王"));
        other.AccNo = QStringLiteral("0009999");
        acc.ekeyed = true;
        acc.logined = true;
    }
    void TearDown() override
    {
        ftr.TouchList.clear();
        SetTouchSettingsFile(QString());
    }
    // The window as its touch objects see it, the last price moved from one price to another.
    TTouchWindow Window(int from = 17000, int to = 17000)
    {
        TTouchWindow w;
        w.Quote = &ftr;
        w.Acc = &acc;
        w.XAcc = &acc;
        w.Handle = kMine;
        w.GUID = QStringLiteral("{GUID-7}");
        w.PreSalPrice = Currency(from);
        w.CurSalPrice = Currency(to);
        w.AccNoText = acc.AccNo;
        w.ProductId = QStringLiteral("FITX202403");
        w.Caption = QStringLiteral("FITX 202403");
        w.FillCaption = w.Caption;
        return w;
    }
    // An armed touch of the window's account under its touch key (entered by
    // hand: the price's text; else as a fill files it), filed through the book.
    TTouch* Arm(TBS bs, int price, int qty, int32_t handle = kMine, TAccObj* owner = nullptr,
                TTouchKind kind = tkNormal)
    {
        TAccObj* a = owner ? owner : static_cast<TAccObj*>(&acc);
        auto t = std::make_unique<TTouch>(kind, &ftr, a, ftr.RefPrice(), Currency(price), bs, qty, olROD,
                                          QStringLiteral("0"), QStringLiteral("0"));
        TTouchBook::TakeOver(t.get(), handle);
        const QString key =
            kind == tkNormal ? TTouch::KeyOfPriceText(a->AccNo, bs, Currency(price).toString()) : t->key();
        TTouchBook book(ftr.TouchList);
        TTouch* kept = book.AddApart(key, std::move(t));
        book.SetEnabled(kept, true);
        return kept;
    }
    static void Pair(TTouch* a, TTouch* b)
    {
        TTouchBook::Pair(a, b);
    }
    // Both passes, as a refresh runs them.
    void Move(int from, int to)
    {
        TTouchFiring firing(actions);
        const TTouchWindow w = Window(from, to);
        firing.Fire(bsBuy, w, rules, index);
        firing.Fire(bsSell, w, rules, index);
    }
    // Armed touches as "S16990x2" in list order.
    QStringList Armed()
    {
        QStringList out;
        TTouchBook(ftr.TouchList).Each([&](TTouch* t, qsizetype) {
            if (TTouchBook::Armed(t))
                out << (t->BS == bsBuy ? u'B' : u'S') + t->DPrice.toString() + u'x' + QString::number(t->QTY());
        });
        return out;
    }

    QTemporaryDir dir;
    TFtr ftr{QStringLiteral("FITX"), QStringLiteral("202403")};
    TXAcc acc;
    TXAcc other;
    TTouchRules rules;
    TTouchPriceIndex index;
    TRecordingActions actions;
    TTableChecks checks;
};

} // namespace touchlogic
