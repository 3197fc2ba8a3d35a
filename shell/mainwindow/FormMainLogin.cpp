// TFrmMain: the post-login initialisation, its second stage, the refresh
// after a scheduled reload, and the journal loaders' end.
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include "model/trading/AccDefs.h"
#include "shell/login/AfterLogin.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "shell/settings/DialogConfig.h"
#include "shell/login/DialogLogin.h"
#include "shell/certs/DialogNewEAcc.h"
#include "shell/orders/DialogSelQty.h"
#include "model/market/ExCTypes.h"
#include "model/market/ExFtrDefs.h"
#include "shell/login/FormAckMatInit.h"
#include "shell/settings/FormChgAcc.h"
#include "shell/certs/FormEKey.h"
#include "shell/login/FormLoginStatus.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/MainStatusBar.h"
#include "shell/startup/ControlRegistration.h"
#include "gateway/xml/FormComuXml.h"
#include "shell/certs/FormFSCAPI.h"
#include "shell/mainwindow/FormWave.h"
#include "shell/ShellServices.h"
#include "shell/orders/OdrEntry.h"
#include "model/market/Phonics.h"
#include "model/core/ProgramState.h"
#include "model/market/QELDefs.h"
#include "shell/settings/SiteSettings.h"
#include "model/market/StkDefs.h"
#include "common/WenloIni.h"

namespace {

// Section of iniQELGlobals that holds both AutoXPLTmr and PLAV.
const QString kParams = QStringLiteral("Params");
constexpr int kDefaultAutoXPLTmr = 20000;

// Makes a window of the login into its global.
template <typename T>
void MakeForm(T*& global, QWidget* owner, const QString& caption = QString())
{
    if (!global) global = new T(owner, caption);
}

} // namespace

// The returned pointer, when not null, points at the caller's buffer, so the buffer must outlive
// its use. Null means there is no host to name, which the caption functions can tell from an empty
// name.
const QString* TFrmMain::ChosenHostName(QString& buffer) const
{
    if (!dlgLogin() || dlgLogin()->cbVYN->count() == 0) return nullptr;
    buffer = dlgLogin()->cbVYN->currentText();
    return &buffer;
}

QString TFrmMain::ExeFileDate() const
{
    // A file that cannot be found has no valid time, and the text is then empty. Otherwise it
    // looks like "2024/03/05 09:07".
    return QFileInfo(state_.ExePath).lastModified().toString(QStringLiteral("yyyy/MM/dd hh:mm"));
}

// Runs once the login reply is in, and its order matters: market data and accounts are readied
// first, then the windows that use them, then the saved positions, and last the journal loaders,
// whose end opens the report streams. Most services are optional and tested before use.
void TFrmMain::InitAfterLogin()
{
    Log(QStringLiteral("TfrmMain.InitAfterLogin"));
    if (EnForeign) LoadExchanges();
    TShellServices& login = ShellServices();
    if (login.QuickTradeLogin.Get()) login.QuickTradeLogin.Get()->ReloadHotKeyList();
    if (TMarket* market = GlobalMarket()) {
        try {
            // An exception here is logged and the login goes on, but SetAutoHash is then skipped.
            market->UpdateHash();
            market->SetAutoHash();
        } catch (const std::exception& e) {
            Log(QStringLiteral("TfrmMain.InitAfterLogin UpdateHash ") + QString::fromUtf8(e.what()));
        }
    }
    PurgeEmptyEntries([this](const QString& line) { Log(line); });

    const TDateTime now = NowUtc8();
    if (login.LoginGateway.Get()) login.LoginGateway.Get()->SetTradingDate(now);
    if (dlgLogin()) {
        Log(QStringLiteral("User: ") + dlgLogin()->AgentID + u' ' + dlgLogin()->AgentName
            + QStringLiteral(" Login Success"));
        Log(QStringLiteral("BranchID = ") + dlgLogin()->BranchID + u'/' + dlgLogin()->CompanyID);
    }

    IComuServices* comu = ShellServices().Comu.Get();
    if (comu) comu->CreateProcOdrsThread();
    SecTimer->start();
    // Opens the menus: MenuClick refuses every code until this is true. The timer started just
    // above cannot fire in between, since ticks are delivered by the event loop after this code
    // returns to it.
    state_.Logined = true;
    state_.LoginTime = NowUtc8();

    if (TAccList* accs = AccList())
        for (qsizetype i = 0; i < accs->count(); ++i)
            if (TAcc* acc = accs->GetAcc(i)) acc->BPM = QString::fromLatin1(GetPhonics(ToAnsi(acc->Name())));

    // From here on closing the bar asks first (FormCloseQuery looks at Logined).
    if (comu) comu->GetNewOdrSeqNo();
    GetSeqNoTimer->start();

    LinkTargetStocks();

    // This has to come before the steps below that need the login windows, such as the restoring
    // of saved positions.
    CreateLoginForms();
    QuotationsIni();
    PLAVini();

    if (login.AccountViewsLogin.Get()) login.AccountViewsLogin.Get()->CreateXPL();
    if (IMarketDataLogin* md = login.MarketDataLogin.Get(); md && md->FeedFormExists()) {
        const bool connected = md->Connect();
        md->EnablePvbkTimer();
        if (connected) md->UptQuery();
    }

    if (login.QuickTradeLogin.Get()) {
        login.QuickTradeLogin.Get()->CreateSelFtrOpt();
        // With the option on, the quick-trade windows are reopened through the same call the
        // "QuickTrades" menu code uses.
        if (login.QuickTradeLogin.Get()->LastWindowsPos())
            if (IQuickTradeServices* qt = ShellServices().QuickTrade.Get())
                qt->CreateQuickTradeForms(QStringLiteral("QuickTrades"));
        login.QuickTradeLogin.Get()->CreateX5BestForms();
    }

    CreateQelPos();
    if (dlgConfig()) dlgConfig()->SetPageVisible(dlgConfig()->tsOdrWar, true);

    QString host;
    // Both captions start from the present title. host must stay alive through the call, as
    // ChosenHostName returns a pointer to it.
    setWindowTitle(InitAfterLoginCaption(windowTitle(), ChosenHostName(host), ExeFileDate()));

    // Calling start() on a running timer restarts its interval, so the first tick is counted from
    // here and not from the start above.
    GetSeqNoTimer->start();
    FInit2XComplete = false;
    // Through the proxy its own lamps tell the links; the gateway's otherwise.
    stsbar->plProxy->setVisible(PROXY);
    stsbar->plConnections->setVisible(!PROXY);

    GetQTStyle();

    if (login.AccountViewsLogin.Get())
        login.AccountViewsLogin.Get()->StartAutoXPL(
            state_.iniQELGlobals->ReadInteger(kParams, QStringLiteral("AutoXPLTmr"), kDefaultAutoXPLTmr));

    // The set is rebuilt from empty, so nothing stays from an earlier run. With EnStk and
    // EnForeign on and EnFtr off it holds tcStk and tcExFtr, and just those two journals are
    // loaded.
    AllTCS = TTradeCategorys();
    if (EnStk) AllTCS.Include(tcStk);
    if (EnFtr) AllTCS.Include(tcFtr);
    if (EnForeign) AllTCS.Include(tcExFtr);

    // Assigning a new object destroys any earlier one. It takes the same category set as the
    // loaders below and exists before the first of them starts.
    Odrs().AckMatThread =
        std::make_unique<TAckMatThread>(state_.AckDir, AllTCS, dlgLogin() ? dlgLogin()->LoginID() : QString(),
                                        dlgLogin() ? dlgLogin()->BranchID : QString(), IsXML);
    // The progress form learns its categories before any loader starts, because AckMatLoaderDone
    // marks them done on it.
    if (frmAckMatInit()) frmAckMatInit()->Start(AllTCS);

    if (ILoginGateway* gw = login.LoginGateway.Get()) {
        for (TTradeCategory c : kTradeCategories) {
            if (!AllTCS.Has(c)) continue;
            // The loader may finish after the window is gone. The QPointer becomes null when the
            // window is destroyed, so a late callback does nothing; c is copied because the loop
            // variable changes.
            QPointer<TFrmMain> self(this);
            gw->StartLoadAckMat(c, [self, c] {
                if (self) self->AckMatLoaderDone(c);
            });
        }
    }

    if (EnForeign && login.AccountViewsLogin.Get()) login.AccountViewsLogin.Get()->CreateXExHolds();

    if (ILoginGateway* gw = login.LoginGateway.Get()) {
        if (EnStk)
            if (TAccList* accs = AccList())
                for (qsizetype i = 0; i < accs->count(); ++i) gw->AddAutoQryAcc(accs->GetAcc(i));
        // Futures and foreign futures share one account list, so a single test covers both
        // switches. With two separate loops, each account would be added twice when both are on.
        if (EnFtr || EnForeign)
            if (TXAccList* xaccs = XAccList())
                for (qsizetype i = 0; i < xaccs->count(); ++i) gw->AddAutoQryAcc(xaccs->GetXAcc(i));
    }
}

// Called by the gateway when one category's journal is loaded. The category is marked done first,
// so the progress form gets its news even when there is no gateway to open a stream with.
void TFrmMain::AckMatLoaderDone(TTradeCategory c)
{
    if (frmAckMatInit()) {
        frmAckMatInit()->DispAckMatMsg(c, TradeCategoryName(c) + QStringLiteral("載入回報檔案完成"));
        frmAckMatInit()->SetAckMatDone(c, true);
    }
    ILoginGateway* gw = ShellServices().LoginGateway.Get();
    if (!gw) return;
    const QString proxyIP = FromAnsi(PROXYIP);
    // The futures streams: the host, and the port the login set.
    auto openStream = [&](TGwSocketId socket, const QString& logText) {
        const QString host = PROXY ? proxyIP : PushServerFtr;
        // With the XML gateway's own sockets only the futures stream is its.
        if (host.isEmpty() || (EnDMA && socket == TGwSocketId::sktAckMatFtr)) return;
        // This is a copy of the socket's settings: the host is replaced, the port kept, and the
        // result handed back. It must be stored before OpenAckMat, or the stream would open with
        // the old host.
        TSocketTarget target = gw->SocketTarget(socket);
        if (PROXY) Log(logText + proxyIP + u' ' + QString::number(target.Port));
        SetSocketTarget(target, host);
        gw->SetSocketTarget(socket, target);
        gw->OpenAckMat(c);
    };
    switch (c) {
    case tcStk: {
        TSocketTarget target = gw->SocketTarget(TGwSocketId::sktAckMat);
        SetSocketTarget(target, PROXY ? proxyIP : PushServer);
        gw->SetSocketTarget(TGwSocketId::sktAckMat, target);
        // The stock stream opens when the target is complete. Without a push server the target is
        // still stored, but no connection is tried.
        if (SocketHasTarget(target)) {
            Log(QStringLiteral("SktAckMat Active ") + proxyIP + u' ' + QString::number(target.Port));
            gw->OpenAckMat(tcStk);
        }
        break;
    }
    case tcFtr:
        openStream(TGwSocketId::sktAckMatFtr, QStringLiteral("SktAckMatFtr Active "));
        // The XML gateway's own report stream: its socket has nothing else
        // to start it, and reports replayed first are not reported twice.
        if (EnDMA && frmComuXml()) frmComuXml()->StartResp();
        break;
    case tcExFtr: openStream(TGwSocketId::sktAckMatExFtr, QStringLiteral("sktAckMatExFtr Active ")); break;
    // No stream belongs to this category, and InitAfterLogin never puts it in AllTCS. The case
    // keeps the switch complete.
    case tcEStk: break;
    }
}

void TFrmMain::InitAfterLogin2X()
{
    // The orders are reloaded in every edition; the returns below skip just the certificate
    // prompt.
    odrEntry_->ReloadXOdrs(QStringLiteral("InitAfterLogin2X"));
    if (!IsRolkEdition() || IsDemo2) return;
    TXAccList* xaccs = XAccList();
    if (!xaccs) return;
    for (qsizetype i = 0; i < xaccs->count(); ++i) {
        TXAcc* xacc = xaccs->GetXAcc(i);
        // Stops at the first account without a key, so the dialog opens at most once. If the
        // second of three accounts lacks one, the third is not looked at.
        if (!xacc || xacc->ekeyed) continue;
        Log(QStringLiteral("InitAfterLogin2X ") + xacc->AccNo + QStringLiteral(" no eKey"));
        // The page is there only with the certificate switch on; without it
        // the dialog would open on an empty page.
        if (dlgConfig() && dlgConfig()->PageVisible(dlgConfig()->tsEKey)) {
            dlgConfig()->SetCurrentPage(dlgConfig()->tsEKey);
            dlgConfig()->exec();
        }
        break;
    }
}

// The windows already exist here, so they are refreshed and not made again. The exception is the
// feed window, which PLAVini makes if its switch has come on since.
void TFrmMain::ReT30After()
{
    if (frmLoginStatus()) TfrmLoginStatus::AddProgress(QStringLiteral("==資料更新=="));
    PLAVini();
    TShellServices& login = ShellServices();
    IQuickTradeServices* qt = ShellServices().QuickTrade.Get();
    if (login.QuickTradeLogin.Get() && qt && qt->RegistryExists()) {
        for (QWidget* form : qt->QuickTradeForms()) {
            // The try block is inside the loop, so one failing window is logged and the others are
            // still refreshed.
            try {
                TFtrOpt* product = login.QuickTradeLogin.Get()->FtrOpt(form);
                // Setting the window's own product again is the refresh: the form goes through its
                // product set-up once more with the reloaded data.
                login.QuickTradeLogin.Get()->SetFtrOpt(form, product);
                Log(QStringLiteral("ReT30After refresh QT ") + QuickTradeDescription(product));
            } catch (const std::exception& e) {
                Log(QStringLiteral("ReT30After refresh QT ") + QString::fromUtf8(e.what()));
            }
        }
    }
    if (frmLoginStatus()) TfrmLoginStatus::AddProgress(QString());
    QString host;
    setWindowTitle(ReT30AfterCaption(windowTitle(), ChosenHostName(host), ExeFileDate()));
    if (IMarketDataLogin* md = login.MarketDataLogin.Get()) {
        // The old subscriptions go first, so the query that follows builds them up again from
        // nothing.
        md->ClearSubscriptions();
        md->UptQuery();
    }
}

// May be called repeatedly: once the feed window exists it returns at once and PLAV keeps its
// value. Otherwise the switch is worked out anew from the setting, the two ClsBegin times, the
// present time and the demo flag, so a call later in the day can give a different answer.
void TFrmMain::PLAVini()
{
    IMarketDataLogin* md = ShellServices().MarketDataLogin.Get();
    if (md && md->FeedFormExists()) return;
    PLAV = FeedSwitchOn(state_.iniQELGlobals->ReadBool(kParams, QStringLiteral("PLAV"), false), ClsBegin0, ClsBegin1,
                        NowHHNN(), IsDemo);
    if (!PLAV || !md) return;
    // The feed form makes a quote control: its registration comes first.
    if (controlReg_) {
        StartControlRegistration();
        controlReg_->Wait();
    }
    md->CreateFeedForm(UseDORQ);
    const bool connected = md->Connect();
    // Runs whether or not the connection succeeded, while the query needs a live one.
    md->EnablePvbkTimer();
    if (connected) md->UptQuery();
}

void TFrmMain::QuotationsIni()
{
    IMarketDataLogin* md = ShellServices().MarketDataLogin.Get();
    if (!md || md->QuoteBoardExists()) return;
    if (state_.iniQELGlobals->ReadBool(QStringLiteral("Quotations"), QStringLiteral("EnQuotations"), false))
        md->CreateQuoteBoard(*state_.iniQELGlobals, *state_.iniQEL);
}

// The leading :: picks the free function. Without it the name would find this member, which takes
// no arguments, and the call would not compile. Loadtrapats is built the same way.
void TFrmMain::GetQTStyle() { ::GetQTStyle(state_.ExeDir, *state_.iniQEL); }

void TFrmMain::Loadtrapats() { ::Loadtrapats(state_.TmpDir, *state_.iniQEL); }

void TFrmMain::LoadExchanges()
{
    if (!ExFtrList) return;
    // The global is a plain pointer to the list owned here, and the assignment below frees that
    // list. Clearing it first means no dangling pointer, and if BuildExchangeList throws, the
    // global stays null while the old list is still owned.
    if (ExchangeList == exchangeList_.get()) ExchangeList = nullptr;
    exchangeList_ = BuildExchangeList(*state_.iniQELGlobals);
    ExchangeList = exchangeList_.get();
}

void TFrmMain::CreateLoginForms()
{
    // These windows are created without keeping the pointer: later code reaches them through their
    // accessor functions, as with frmEKey() below. The null tests let the method run again without
    // making second copies.
    if (!dlgSelQty()) new TdlgSelQty(this);
    const QString forExternal = QStringLiteral("---- ForExternal ---");
    Log(forExternal);
    if (External) {
        Log(QStringLiteral("1.True ") + forExternal);
        if (!dlgNewEAcc()) new TdlgNewEAcc(this);
        if (FSCAPI && !frmFSCAPI()) new TfrmFSCAPI(this);
        if (!frmEKey()) new TfrmEKey(this, QStringLiteral("電子單帳號及憑證設定"));
        Log(QStringLiteral("2.True ") + forExternal);
        if (dlgConfig()) dlgConfig()->HostPanel(dlgConfig()->tsEKey, frmEKey()->plEKey);
        if (IsRolkEdition() || IsMoskEdition()) frmEKey()->LoadFromIni();
    }
    // Set in both cases, so the page is hidden when External is off. InitAfterLogin2X tests this
    // visibility before it opens the dialog on the page.
    if (dlgConfig()) dlgConfig()->SetPageVisible(dlgConfig()->tsEKey, External);
    if (EnChgAcc && !frmChgAcc()) {
        new TfrmChgAcc(this, state_.ExeDir, dlgLogin() ? dlgLogin()->LoginID() : QString());
        if (dlgConfig()) {
            dlgConfig()->HostPanel(dlgConfig()->tsChgAcc, frmChgAcc()->plChgAcc);
            // Connected in the same block that creates the form. Outside it, each further call
            // would add a connection and PageChanged would run several times per change.
            connect(frmChgAcc(), &TfrmChgAcc::Changed, dlgConfig(), &TdlgConfig::PageChanged);
        }
    }
    if (!frmWave()) {
        new TfrmWave(this, state_.ExeDir);
        if (dlgConfig()) {
            dlgConfig()->HostPanel(dlgConfig()->tsWave, frmWave()->plWave);
            connect(frmWave(), &TfrmWave::Changed, dlgConfig(), &TdlgConfig::PageChanged);
        }
    }
    if (views_) views_->CreateLoginForms(this);
}
