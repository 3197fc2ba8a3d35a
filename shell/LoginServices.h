#pragma once
// What the login dialog and the post-login start ask of the areas built
// after the shell: the gateway session and the order transport (the
// communication forms, the base-file loader, the login step list, the
// journal loaders), the market data client, the quick-trade windows and the
// account views. Each area registers its implementation in LoginServices()
// while it exists; tests register their own. Without the gateway no login
// can start; without another area the post-login start leaves that area's
// part out. Main thread.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include "gateway/reports/AckMatUtil.h"
#include "common/DateTime.h"
#include "gateway/session/ExeLogin.h"   // TSubRet: the answer of one run of the login step list
#include "common/SysInfo.h"

class QWidget;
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
// through IQuickTradeServices of MainServices.h).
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

struct TLoginServices {
    ILoginGateway* Gateway = nullptr;
    IMarketDataLogin* MarketData = nullptr;
    IQuickTradeLogin* QuickTrade = nullptr;
    IAccountViewsLogin* Views = nullptr;
};

// The registrations: assign a member to register, nullptr to withdraw.
TLoginServices& LoginServices();
