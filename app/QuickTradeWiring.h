#pragma once
// Quick trade as the program wires it: the area's module, and the market
// data's window interface (IQuoteWindows) answered from the registry
// dlgSelFtrOpt: every registered quick-trade window gets every changed
// instrument, every five-best window every changed future or option. While
// there is no registry the lists are empty. Main thread.
#include <QList>
#include <QMetaObject>
#include <memory>
#include <vector>
#include "marketdata/MarketDataServices.h"
#include "shell/ShellServices.h"

#include "quicktrade/registry/QuickTradeRegistrar.h"

class TdlgSelFtrOpt;
class TQuickTradeModule;

class TQuickTradeQuoteWindows : public IQuoteWindows {
public:
    // Fills the market data slot for as long as it lives, unless a test's
    // double holds it.
    TQuickTradeQuoteWindows();
    ~TQuickTradeQuoteWindows() override;
    TQuickTradeQuoteWindows(const TQuickTradeQuoteWindows&) = delete;
    TQuickTradeQuoteWindows& operator=(const TQuickTradeQuoteWindows&) = delete;

    const QList<IQuoteWindow*>& QuickTradeForms() const override;
    const QList<IX5BestWindow*>& X5BestForms() const override;

private:
    class TWindow;
    class TX5Best;
    // The lists follow the registry that exists now and its changes.
    void Follow() const;
    void Rebuild() const;

    mutable TdlgSelFtrOpt* followed_ = nullptr;
    mutable QMetaObject::Connection changed_;
    mutable QMetaObject::Connection gone_;
    mutable std::vector<std::unique_ptr<IQuoteWindow>> windows_;
    mutable std::vector<std::unique_ptr<IX5BestWindow>> bests_;
    mutable QList<IQuoteWindow*> quickTrade_;
    mutable QList<IX5BestWindow*> x5Best_;
    TRegistration registration_;
};

// The module the program adds, with the window interface and the windows'
// registrar beside it; owner owns the windows (the main window).
class TQuickTradeWiring : public IShellModule {
public:
    explicit TQuickTradeWiring(std::unique_ptr<TQuickTradeModule> module, QWidget* owner = nullptr);
    ~TQuickTradeWiring() override;

private:
    std::unique_ptr<TQuickTradeModule> module_;
    TQuickTradeQuoteWindows windows_;
    TQuickTradeRegistrar registrar_;
};
