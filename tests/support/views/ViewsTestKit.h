/*
 * Records the calls that views make through two shell interfaces in public lists, and answers them
 * from public fields. A test sets the answer fields before a step and reads the lists after it. In
 * the registry, calls holds the names of several operations in call order, so the order of steps
 * can be checked. A window made by NewQuickTrade is only owned here; it enters forms when
 * AddQuickTradeForm is called with it.
 */
#pragma once
// What the views' window tests register in the shell's slots: a window
// registry that notes what joins and leaves it and the windows it was asked
// for, and a quote facade that notes the subscriptions.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include "shell/ShellServices.h"

class TRecordingQTServices : public IQuickTradeServices {
public:
    bool RegistryExists() const override { return true; }
    QList<QWidget*> QuickTradeForms() const override { return forms; }
    void SetStockMarket(bool) override {}
    QWidget* NewQuickTrade(TQuote* quote) override
    {
        made << quote;
        auto* w = new QWidget;
        // The window deletes itself when closed, so owned holds QPointers: they turn null at that
        // moment, and the destructor deletes only what is left.
        w->setAttribute(Qt::WA_DeleteOnClose);
        owned << w;
        return w;
    }
    QWidget* NewQuickTrade(TQuote* quote, TOdrMkt) override { return NewQuickTrade(quote); }
    void PrepareQuickTrade(QWidget*) override { calls << QStringLiteral("Prepare"); }
    void AddQuickTradeForm(QWidget* form) override
    {
        calls << QStringLiteral("Add");
        forms << form;
    }
    bool ChooseMulti(TQuote*& chosen) override
    {
        chosen = nullptr;
        return false;
    }
    void ReFreshAllQT(bool aShow) override
    {
        calls << (aShow ? QStringLiteral("Refresh+") : QStringLiteral("Refresh"));
    }
    void CreateQuickTradeForms(const QString&) override {}
    void SaveQuickTradeForms(const QString&) override {}
    void SaveX5BestForms() override {}
    void ShowSettings() override {}
    void ShowDemoButtons() override {}
    QString ProductId(QWidget*) const override { return QString(); }
    bool SecTimerEnabled(QWidget*) const override { return false; }
    void RunSecTimer(QWidget*) override {}
    void SetXAcc(QWidget* form, TXAcc* acc) override
    {
        // Visibility is read at the moment of binding, so a test can tell an account set before
        // the window was shown from one set after.
        calls << (form->isVisible() ? QStringLiteral("XAcc(shown)") : QStringLiteral("XAcc"));
        bound << acc;
    }
    bool ChooseFtrOpt(TFtrOpt*& picked) override
    {
        // A null choice acts as a cancelled dialog: picked becomes null and the result is false.
        picked = choice;
        return choice != nullptr;
    }
    bool ChooseProduct(TOdrMkt& market, TQuote*& chosen) override
    {
        chosen = nullptr;
        // Without a function set, the answer is false with chosen null and market untouched.
        return chooseProduct && chooseProduct(market, chosen);
    }
    void AddX5BestForm(IX5BestForm* core, QWidget*) override { bests << core; }
    void RemoveX5BestForm(IX5BestForm* core) override { bests.removeAll(core); }
    bool OdrConfirm() const override { return false; }
    void ShowAllQTControl() override {}

    ~TRecordingQTServices() override
    {
        for (const QPointer<QWidget>& w : owned) delete w.data();
    }

    QList<TQuote*> made;
    QList<QWidget*> forms;
    QList<QPointer<QWidget>> owned;
    QStringList calls;
    QList<TXAcc*> bound;
    QList<IX5BestForm*> bests;
    TFtrOpt* choice = nullptr;
    std::function<bool(TOdrMkt&, TQuote*&)> chooseProduct;
};

// Only AddFtrOpt leaves a trace, with repeats kept in call order.
class TRecordingFace : public IQuoteFace {
public:
    void AddStk(TStk*, const QString&) override {}
    void AddFtrOpt(TFtrOpt* aFtrOpt) override { subscribed << aFtrOpt; }
    void AddMis(const QString&) override {}
    void StkRequestQuotation(TStk*) override {}
    TMktInfo* MktInfo() const override { return nullptr; }
    void Log(const QString&) override {}
    Currency GetStkSal(TStk*) override { return Currency(); }

    QList<TFtrOpt*> subscribed;
};
