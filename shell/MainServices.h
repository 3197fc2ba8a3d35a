#pragma once
// What the main window asks of the areas built after it: the communication
// forms (gateway session and order transport), the quote worker, the
// quick-trade windows and their registry, the account views and the e-key
// table. Each area registers its implementation in MainServices() while it
// exists (tests register their own); without one the main window leaves
// that area's part of a duty or menu action out. Main thread.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class QWidget;
class TQuote;

// The communication forms (frmComu and frmComuXml).
class IComuServices {
public:
    virtual ~IComuServices() = default;
    // The configuration part of the 077 login reply has been applied.
    virtual bool Login077Config() const = 0;
    // The order worker (TProcOdrsThread) exists; creates it.
    virtual bool ProcOdrsThreadAssigned() const = 0;
    virtual void CreateProcOdrsThread() = 0;
    // Pre-fetched order sequence numbers left; asks for a new block.
    virtual int OdrSeqNoCount() const = 0;
    virtual void GetNewOdrSeqNo() = 0;
    // A scheduled reload: the base-file receive state back to empty, then
    // the newer download path, or the older per-file steps.
    virtual void ResetFileReceive() = 0;
    virtual void GoReloadP08() = 0;
    virtual void CreateExeLogin01() = 0;
    // The proxy link's address, its host name when no address is set.
    virtual QString ProxyAddress() const = 0;
    // Whether the stock, futures and foreign-futures report streams are connected.
    virtual bool SktAckMatActive() const = 0;
    virtual bool SktAckMatFtrActive() const = 0;
    virtual bool SktAckMatExFtrActive() const = 0;
    // Appends a frame (code page) to the proxy send queue.
    virtual void AddProxyQ(const QByteArray& frame) = 0;
    // Appends an empty item to F9900Que and F9400Q, then applies the report
    // line (leading mark + 9900 record) through ProcOdr9900.
    virtual void ProcOdr9900Manual(const QByteArray& line) = 0;
};

// The quote worker (TProcQuotationsThread).
class IQuoteWorker {
public:
    virtual ~IQuoteWorker() = default;
    virtual bool Assigned() const = 0;
    virtual void Create() = 0;
    virtual bool Suspended() const = 0;
    virtual void Resume() = 0;
};

// The quick-trade windows, their settings and the window registry
// (dlgSelFtrOpt); the windows are the registry's QWidgets.
class IQuickTradeServices {
public:
    virtual ~IQuickTradeServices() = default;
    // The registry exists (it is made after login).
    virtual bool RegistryExists() const = 0;
    virtual QList<QWidget*> QuickTradeForms() const = 0;
    // The settings' order market: stocks, or futures and options.
    virtual void SetStockMarket(bool stocks) = 0;
    // A new window (owner the main window), not shown; quote may be null.
    virtual QWidget* NewQuickTrade(TQuote* quote) = 0;
    // Multi-order group, width, key handler and buttons; then the window
    // joins the registry.
    virtual void PrepareQuickTrade(QWidget* form) = 0;
    virtual void AddQuickTradeForm(QWidget* form) = 0;
    // The product chooser in multi mode, modally; true on OK with the
    // chosen product (the mode is cleared again).
    virtual bool ChooseMulti(TQuote*& chosen) = 0;
    // The control panel's list of windows; show asks for the panel's own refresh.
    virtual void ReFreshAllQT(bool aShow) = 0;
    virtual void CreateQuickTradeForms(const QString& aName) = 0;
    virtual void SaveQuickTradeForms(const QString& aName) = 0;
    virtual void SaveX5BestForms() = 0;
    // The settings dialog without a window, modally.
    virtual void ShowSettings() = 0;
    // The demo button of every window visible.
    virtual void ShowDemoButtons() = 0;
    // A window's product id, whether its one-second timer runs, one run of it.
    virtual QString ProductId(QWidget* form) const = 0;
    virtual bool SecTimerEnabled(QWidget* form) const = 0;
    virtual void RunSecTimer(QWidget* form) = 0;
};

// The account views. Each Show creates its window once when needed.
class IAccountViews {
public:
    virtual ~IAccountViews() = default;
    // A new five-best window, shown and registered.
    virtual void NewX5Best() = 0;
    // Shown and refreshed for its current account.
    virtual void ShowRTXHolds() = 0;
    virtual void ShowXHolds() = 0;
    virtual void ShowXExHolds() = 0;
    virtual void ShowXOdrs() = 0;
    virtual void ShowXPL() = 0;
    // Shown with its grid reloaded.
    virtual void ShowHolds() = 0;
    virtual void ShowWebXQry() = 0;
    virtual void ShowWebEXQry() = 0;
    // Shown and refreshed.
    virtual void ShowWebERadar() = 0;
    // The foreign-positions window saves its grid layout when it exists and shows.
    virtual void SaveXExHoldsGrid() = 0;
    // The window of a saved position ("frmRTXHolds", "frmXHolds", "frmXOdrs"):
    // nullptr when it does not exist; create makes and shows it first
    // (the first two only).
    virtual QWidget* PosWindow(const QString& aName, bool create) = 0;
};

// The e-key table of the system form.
class IEKeyTable {
public:
    virtual ~IEKeyTable() = default;
    virtual void SaveEKeyFile() = 0;
};

class TFrmMain;
class TMainState;

// An area the program adds to the main window at its start (the gateway
// link and session now). It owns what it makes and lives as long as the
// main window.
class IShellModule {
public:
    virtual ~IShellModule() = default;
};

// The makers of the modules, filled by the program entry: the shell never
// includes the areas it starts. Without a maker the main window starts
// without that area.
class IModuleMakers {
public:
    virtual ~IModuleMakers() = default;
    // Made in the main window's start-up after the program-wide objects
    // exist and before the bar is laid out.
    virtual std::unique_ptr<IShellModule> MakeGateway(TFrmMain& main, TMainState& state) = 0;
};

struct TMainServices {
    IComuServices* Comu = nullptr;
    IQuoteWorker* QuoteWorker = nullptr;
    IQuickTradeServices* QuickTrade = nullptr;
    IAccountViews* Views = nullptr;
    IEKeyTable* EKeys = nullptr;
    IModuleMakers* Modules = nullptr;
};

// The registrations: assign a member to register, nullptr to withdraw.
TMainServices& MainServices();
