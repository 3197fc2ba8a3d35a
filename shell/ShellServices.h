#pragma once
// What the shell asks of the areas built after it, and every slot it keeps
// for them. The main window asks the communication forms (gateway session
// and order transport), the quote worker, the quick-trade windows and their
// registry, the account views, the e-key table and the makers of the
// modules; the login dialog and the post-login start ask the gateway
// session and the order transport (the communication forms, the base-file
// loader, the login step list, the journal loaders), the market data
// client, the quick-trade windows and the account views; the order windows
// ask the order transport, the boxes the prompts, the sounds the player,
// the settings dialog its neighbours and the e-key table the e-key login.
// Each area fills its slot in ShellServices() with a TRegistration while it
// exists (tests register their own). Without one the main window leaves
// that area's part of a duty or menu action out; without the gateway no
// login can start; without another area the post-login start leaves that
// area's part out. Main thread.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include "common/Currency.h"
#include "common/DateTime.h"
#include "common/Registration.h"
#include "common/SysInfo.h"
#include "gateway/reports/AckMatUtil.h"
#include "gateway/session/ExeLogin.h" // TSubRet: the answer of one run of the login step list

class QWidget;
class IX5BestForm;
class TFtrOpt;
class TQuote;
class TXAcc;
enum TOdrMkt : uint8_t;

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
    // Applies the report line (leading mark + 9900 record) through the
    // order worker's 9900 step.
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
    // It is made for the market last asked for: the menu's (SetStockMarket)
    // or that of the last window made with its own.
    virtual QWidget* NewQuickTrade(TQuote* quote) = 0;
    // A new window made for the market; quote may be null.
    virtual QWidget* NewQuickTrade(TQuote* quote, TOdrMkt market) = 0;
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
    // The settings ask for a confirmation before each order.
    virtual bool OdrConfirm() const = 0;
    // Binds a derivatives account to a window, as its account box does.
    virtual void SetXAcc(QWidget* form, TXAcc* acc) = 0;
    // The product chooser with its first panel, modally; true on OK with
    // the chosen future or option (nullptr otherwise).
    virtual bool ChooseFtrOpt(TFtrOpt*& chosen) = 0;
    // The product chooser opened on market, modally; true on OK with the
    // chosen product, and market then the product's (nullptr otherwise).
    virtual bool ChooseProduct(TOdrMkt& market, TQuote*& chosen) = 0;
    // A five-best window joins or leaves the registry (X5BestForms).
    virtual void AddX5BestForm(IX5BestForm* core, QWidget* form) = 0;
    virtual void RemoveX5BestForm(IX5BestForm* core) = 0;
    // The control panel of the windows ("frmAllQTControl"), shown.
    virtual void ShowAllQTControl() = 0;
};

// The account views. Each Show creates its window once when needed.
class IAccountViews {
public:
    virtual ~IAccountViews() = default;
    // A new five-best window, shown and registered.
    virtual void NewX5Best() = 0;
    // A five-best window of the product (may be null), registered, not
    // shown: what the saved five-best windows are restored with.
    virtual QWidget* MakeX5BestForm(TFtrOpt* product) = 0;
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

// The account views as the main window keeps them: it asks them for the
// windows it makes once after login.
class IViewsModule : public IShellModule {
public:
    // The split-order settings frmCutXOrd, owned by owner.
    virtual void CreateLoginForms(QWidget* owner) = 0;
};

// The makers of the modules, filled by the program entry: the shell never
// includes the areas it starts. A maker that gives nullptr leaves the main
// window without that area; the entry makes them all.
class IModuleMakers {
public:
    virtual ~IModuleMakers() = default;
    // Made in the main window's start-up after the program-wide objects
    // exist and before the bar is laid out.
    virtual std::unique_ptr<IShellModule> MakeGateway(TFrmMain& main, TMainState& state) = 0;
    // The market data client: made right after the ini objects, so the
    // quote facade and the dispatch form exist before anything subscribes.
    virtual std::unique_ptr<IShellModule> MakeMarketData(TFrmMain& main, TMainState& state) = 0;
    // Quick trade: made where the start-up makes its objects before login;
    // it makes the settings model dlgQuickTradeSettings.
    virtual std::unique_ptr<IShellModule> MakeQuickTrade(TFrmMain& main, TMainState& state) = 0;
    // The account views: made right after quick trade.
    virtual std::unique_ptr<IViewsModule> MakeViews(TFrmMain& main, TMainState& state) = 0;
};

class TAccObj;
class TFtrOpt;
class TWenloIni;

// The older per-file login step list (TExeLoginList).
class IExeLoginList {
public:
    virtual ~IExeLoginList() = default;
    // Runs the current sub-step; once the state is srWait or srErr it runs
    // nothing and answers that state.
    virtual TSubRet Run() = 0;
    // srMNext: next step; srSNext: next sub-step; the others set that state.
    virtual void NextState(TSubRet aState) = 0;
};

// The gateway sockets the login points at their hosts.
enum class TGwSocketId { SktProxy, sktAckMat, sktAckMatFtr, sktAckMatExFtr, sktAckMatEStk, sktMsg };

// The communication form (frmComu), the base-file loader (frmNewLoadFile)
// and the journal loaders, as the login and the post-login start use them.
class ILoginGateway {
public:
    virtual ~ILoginGateway() = default;

    // ---- The login exchange -------------------------------------------------
    // The 077 login request text. The password goes in as the login dialog
    // holds it (as typed): the request escapes it in its XML attribute.
    virtual QString Req077() = 0;
    // The request the base-file loader replays on its own connection.
    virtual void SetReq077Str(const QString& aReq) = 0;
    // The 077 login reply (code-page text).
    virtual void Proc077(const QByteArray& aAns) = 0;
    // Adds its progress line and queues the login request on the proxy link.
    virtual void LoginCheck() = 0;

    // ---- Sockets and the proxy link -----------------------------------------
    virtual TSocketTarget SocketTarget(TGwSocketId s) const = 0;
    // Takes effect on the next open.
    virtual void SetSocketTarget(TGwSocketId s, const TSocketTarget& target) = 0;
    virtual void CloseSocket(TGwSocketId s) = 0;
    virtual bool SocketActive(TGwSocketId s) const = 0;
    // The category's report stream: opens its socket and starts its watchdog.
    virtual void OpenAckMat(TTradeCategory c) = 0;
    // ProxyTimer opens the proxy link; it switches itself off when it gives up.
    virtual void SetProxyTimer(bool enabled) = 0;
    virtual bool ProxyTimerEnabled() const = 0;
    virtual void SetProXYTimeout(int ticks) = 0;
    // Non-zero: the proxy link queues the login request itself once connected.
    virtual void SetFLoginCnt(int count) = 0;

    // ---- The older per-file steps -------------------------------------------
    // nullptr while there is no step list.
    virtual IExeLoginList* ExeLoginList() const = 0;
    virtual void FreeExeLoginList() = 0;
    // The one-second timer that counts the dialog's LoginTimeout while a step waits.
    virtual void SetTimerTimeout(bool enabled) = 0;

    // ---- After the reply ----------------------------------------------------
    // The trading date and the market date-time; the trading-day reply
    // replaces them.
    virtual void SetTradingDate(TDateTime value) = 0;
    virtual void SetMktDateTime(TDateTime value) = 0;
    // Starts the journal loader of a category (TLoadAckMatThread); done runs
    // on the main thread once the loader has replayed the journal.
    virtual void StartLoadAckMat(TTradeCategory c, std::function<void()> done) = 0;
    // Queues the automatic query of an account after login (AutoQryAccs).
    virtual void AddAutoQryAcc(TAccObj* acc) = 0;
};

// The market data client: the feed form over the quote control, the quote
// board and the subscriptions.
class IMarketDataLogin {
public:
    virtual ~IMarketDataLogin() = default;
    // frmPLAV exists.
    virtual bool FeedFormExists() const = 0;
    // The hidden host of the quote control (DORQ or not), shown and hidden
    // once, then frmPLAV (owner the main window), initialised, height 0.
    virtual void CreateFeedForm(bool useDORQ) = 0;
    // Connects to FeedHost:FeedPort; whether it connected (IsConnect).
    virtual bool Connect() = 0;
    virtual void EnablePvbkTimer() = 0;
    // frmCQMod.uptquery: subscribes the standing products and those of the
    // open quick-trade windows again.
    virtual void UptQuery() = 0;
    virtual bool QuoteBoardExists() const = 0;
    virtual void CreateQuoteBoard(TWenloIni& globals, TWenloIni& qel) = 0;
    // Empties the facade's subscription list and unsubscribes every product.
    virtual void ClearSubscriptions() = 0;
};

// The quick-trade side of the login (the window set itself is restored
// through IQuickTradeServices).
class IQuickTradeLogin {
public:
    virtual ~IQuickTradeLogin() = default;
    virtual void ReloadHotKeyList() = 0;
    // Creates the window registry and product chooser dlgSelFtrOpt.
    virtual void CreateSelFtrOpt() = 0;
    // The settings' LastWindowsPos: restore the saved window set at login.
    virtual bool LastWindowsPos() const = 0;
    virtual void CreateX5BestForms() = 0;
    // The product of an open quick-trade window, and binding it again.
    virtual TFtrOpt* FtrOpt(QWidget* form) const = 0;
    virtual void SetFtrOpt(QWidget* form, TFtrOpt* product) = 0;
};

// The quote facade (TQface) as the windows above the shell use it: the
// subscriptions, the feed client's requests and the feed log. Market data
// fills it while the facade exists.
class TMktInfo;
class TStk;
class IQuoteFace {
public:
    virtual ~IQuoteFace() = default;
    // s is the caller's tag for the feed log.
    virtual void AddStk(TStk* aStk, const QString& s) = 0;
    virtual void AddFtrOpt(TFtrOpt* aFtrOpt) = 0;
    virtual void AddMis(const QString& MisID) = 0;
    // The feed client's one-off quote request of a stock (TfrmPLAV.StkRequestQuotation).
    virtual void StkRequestQuotation(TStk* aStk) = 0;
    // The feed client's market information; nullptr without one.
    virtual TMktInfo* MktInfo() const = 0;
    // One line of the feed log.
    virtual void Log(const QString& aStr) = 0;
    // The feed client's last price of a stock (TfrmPLAV.GetStkSal); 0 without one.
    virtual Currency GetStkSal(TStk* aStk) = 0;
};

// A five-best window as the quick-trade registry keeps it (X5BestForms).
class IX5BestForm {
public:
    virtual ~IX5BestForm() = default;
    // A changed future or option; the window decides whether it is its own.
    virtual void UpdateW(TFtrOpt* aFtrOpt) = 0;
    // The product it shows; nullptr when none.
    virtual TFtrOpt* FtrOpt() const = 0;
};

// The account views made at login.
class IAccountViewsLogin {
public:
    virtual ~IAccountViewsLogin() = default;
    // frmXPL, and its automatic query timer with the interval in ms.
    virtual void CreateXPL() = 0;
    virtual void StartAutoXPL(int intervalMs) = 0;
    // frmXExHolds.
    virtual void CreateXExHolds() = 0;
};

// Declared with the units that use them.
class IOdrTransport;     // shell/orders/OdrTransport.h
class IPrompts;          // shell/mainwindow/Prompts.h
class IWavePlayer;       // shell/mainwindow/FormWave.h
class IConfigNeighbours; // shell/settings/DialogConfig.h
class IEKeyLogin;        // shell/certs/EKeyLogin.h

// The shell's slots.
struct TShellServices {
    // The main window's.
    TSlot<IComuServices> Comu{"shell", "Comu"};
    TSlot<IQuoteWorker> QuoteWorker{"shell", "QuoteWorker"};
    TSlot<IQuickTradeServices> QuickTrade{"shell", "QuickTrade"};
    TSlot<IAccountViews> AccountViews{"shell", "AccountViews"};
    TSlot<IEKeyTable> EKeys{"shell", "EKeys"};
    TSlot<IModuleMakers> Modules{"shell", "Modules"};
    // The login's and the post-login start's.
    TSlot<ILoginGateway> LoginGateway{"shell", "LoginGateway"};
    TSlot<IMarketDataLogin> MarketDataLogin{"shell", "MarketDataLogin"};
    TSlot<IQuickTradeLogin> QuickTradeLogin{"shell", "QuickTradeLogin"};
    TSlot<IAccountViewsLogin> AccountViewsLogin{"shell", "AccountViewsLogin"};
    TSlot<IQuoteFace> QuoteFace{"shell", "QuoteFace"};
    // The order windows', the boxes', the sounds', the settings dialog's
    // and the e-key table's. The prompts default to message boxes.
    TSlot<IOdrTransport> OdrTransport{"shell", "OdrTransport"};
    TSlot<IPrompts> Prompts;
    TSlot<IWavePlayer> WavePlayer{"shell", "WavePlayer"};
    TSlot<IConfigNeighbours> ConfigNeighbours{"shell", "ConfigNeighbours"};
    TSlot<IEKeyLogin> EKeyLogin{"shell", "EKeyLogin"};

    TShellServices();
};

TShellServices& ShellServices();
