/*
 * Presents the registry's windows to the market data dispatch through small adapters that forward
 * each call. Reading either list first runs Follow, which connects to the current registry if it
 * has changed; after that the registry's change signal rebuilds the adapters. The adapters are
 * owned here, and the lists hold plain pointers to them.
 */
#include "app/QuickTradeWiring.h"

#include "model/market/FtrDefs.h"
#include "model/market/StkDefs.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/ladder/QuickTradeCore.h"
#include "quicktrade/QuickTradeModule.h"

// A registered quick-trade window as the dispatch reaches it.
class TQuickTradeQuoteWindows::TWindow : public IQuoteWindow {
public:
    explicit TWindow(TQuickTradeCore* core) : core_(core) {}
    TFtrOpt* FtrOpt() const override { return core_->FtrOpt(); }
    TStk* Stk() const override { return core_->Stk(); }
    void UpdateW(TQuote* aQuote) override { core_->UpdateW(aQuote); }
    void UpdateW(TMktInfo* aMIS) override { core_->UpdateW(aMIS); }

private:
    TQuickTradeCore* core_;
};

class TQuickTradeQuoteWindows::TX5Best : public IX5BestWindow {
public:
    explicit TX5Best(IX5BestForm* form) : form_(form) {}
    void UpdateW(TFtrOpt* aFtrOpt) override { form_->UpdateW(aFtrOpt); }

private:
    IX5BestForm* form_;
};

TQuickTradeQuoteWindows::TQuickTradeQuoteWindows()
    : registration_(TRegistration::TryRegister(MarketDataServices().QuoteWindows, static_cast<IQuoteWindows*>(this)))
{
}

TQuickTradeQuoteWindows::~TQuickTradeQuoteWindows()
{
    // The lambdas capture this and are connected without a context object, so Qt would not drop
    // them when this object dies.
    QObject::disconnect(changed_);
    QObject::disconnect(gone_);
}

const QList<IQuoteWindow*>& TQuickTradeQuoteWindows::QuickTradeForms() const
{
    Follow();
    return quickTrade_;
}

const QList<IX5BestWindow*>& TQuickTradeQuoteWindows::X5BestForms() const
{
    Follow();
    return x5Best_;
}

void TQuickTradeQuoteWindows::Follow() const
{
    // With the same registry, or still none, the signals have kept the lists current.
    if (dlgSelFtrOpt() == followed_) return;
    QObject::disconnect(changed_);
    QObject::disconnect(gone_);
    followed_ = dlgSelFtrOpt();
    if (followed_) {
        changed_ = QObject::connect(followed_, &TdlgSelFtrOpt::FormsChanged, [this] { Rebuild(); });
        // Clearing followed_ before Rebuild keeps it from reading a registry that is being
        // destroyed, and leaves both lists empty.
        gone_ = QObject::connect(followed_, &QObject::destroyed, [this] {
            followed_ = nullptr;
            Rebuild();
        });
    }
    Rebuild();
}

void TQuickTradeQuoteWindows::Rebuild() const
{
    // The lists are rebuilt in place: a dispatch step that reads them by
    // index sees the windows as they are now.
    std::vector<std::unique_ptr<IQuoteWindow>> windows;
    std::vector<std::unique_ptr<IX5BestWindow>> bests;
    quickTrade_.clear();
    x5Best_.clear();
    if (followed_) {
        for (const TQuickTradeEntry& e : followed_->QuickTradeForms()) {
            windows.push_back(std::make_unique<TWindow>(e.Core));
            quickTrade_.append(windows.back().get());
        }
        for (const TX5BestEntry& e : followed_->X5BestForms()) {
            bests.push_back(std::make_unique<TX5Best>(e.Core));
            x5Best_.append(bests.back().get());
        }
    }
    // The locals now hold the old adapters and free them on return, when the lists already point
    // to the new ones. A pointer kept from before a rebuild is dangling afterwards.
    windows_.swap(windows);
    bests_.swap(bests);
}

TQuickTradeWiring::TQuickTradeWiring(std::unique_ptr<TQuickTradeModule> module, QWidget* owner)
    : module_(std::move(module)),
      registrar_(owner)
{
}

// Defaulted here because deleting module_ needs the complete module type. The registrar goes
// first, then the window interface, then the module.
TQuickTradeWiring::~TQuickTradeWiring() = default;
