/*
 * Builds the gateway side of the program under the main window and then answers, as one object,
 * what the link, the session and the login dialog ask of the shell. The constructor makes the link
 * form first, because the session, the downloads, the worker, the report streams, the loader and
 * the order transport are all built on it. The destructor empties the slots and then frees the
 * parts, users before what they use. In between, calls are passed to the dialog, window or stream
 * found at that moment, with a default or no action when it is missing.
 */
#include "app/GatewayWiring.h"

#include <QLabel>

#include "model/trading/AccDefs.h"

#include "app/AckMatWiring.h"
#include "common/AnsiCodec.h"
#include "app/ComuXmlWiring.h"
#include "app/ComuOdrTransport.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/login/DialogLogin.h"
#include "shell/certs/FormEKey.h"
#include "gateway/link/FormComu.h"
#include "gateway/xml/FormComuXml.h"
#include "shell/mainwindow/FormDebug.h"
#include "shell/login/FormLoginStatus.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/MainStatusBar.h"
#include "shell/login/FormNewLoadFile.h"
#include "gateway/reffiles/NewLoadFile.h"
#include "shell/settings/SiteSettings.h"
#include "gateway/session/GatewaySession.h"
#include "shell/login/LastLoginPW.h"
#include "shell/mainwindow/MainState.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/startup/Restart.h"
#include "gateway/session/SessionGlobals.h"
#include "gateway/orders/ProcOdrsThread.h"
#include "model/core/QELGlobals.h"
#include "model/market/RefFileLists.h"
#include "gateway/reffiles/RefFiles.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "shell/orders/XReportShell.h"
#include "gateway/reffiles/ZipDownload.h"

// Takes a snapshot: a global changed later does not reach the struct. Globals is the exception, a
// bare pointer into state that may be null and must not be used after state has gone.
TComuSettings ComuSettingsFrom(const TMainState& state)
{
    const TWenloIni* globals = state.iniQELGlobals.get();
    const QString params = QStringLiteral("Params");
    TComuSettings s;
    s.En077 = En077;
    s.OldGetFile = state.Settings.OldGetFile;
    s.EnDebug = EnDebug;
    s.IsXML = IsXML;
    s.GatewayHost = APGW_IP;
    s.PROXY = PROXY;
    s.QELLoginType = QELLoginType;
    s.EnStk = EnStk;
    s.EnFtr = EnFtr;
    s.EnForeign = EnForeign;
    s.ClsBegin0 = ClsBegin0;
    s.ClsBegin = ClsBegin;
    s.MarkDayTradeAccNos = MarkDayTradeAccList();
    s.CompanyID = FtrCompanyCode;
    s.IpUrl = state.ExternalIPUrl;
    s.ExeDir = state.ExeDir;
    s.TmpDir = state.TmpDir;
    s.Globals = globals;
    s.QuoteServerIP = QuoteServerIP;
    s.LoadZip = LoadZip;
    s.zipserver = zipserver;
    s.zipport = zipport;
    s.ziptimeout = ziptimeout;
    s.PROXYF = PROXYF;
    s.EnDMA = EnDMA;
    s.XPLfun = XPLfun;
    s.AccLen = AccLen;
    s.HAcctFcmNo = fcm_no;
    // FtrCompanyCode fills this field and CompanyID, so a change to it moves both.
    s.HAcctBhno = FtrCompanyCode;
    s.QELServerIP = QELServerIP;
    // The quick-trade setting "回報錯誤不跳錯誤窗".
    if (state.iniConfig)
        s.EnOdrErr = state.iniConfig->ReadBool(QStringLiteral("Config"), QStringLiteral("EnOdrErr"), true);
    if (globals) {
        // The struct's own value is passed as the default, so a key missing from the ini leaves it
        // as it was.
        s.LoginTimeOut = globals->ReadInteger(params, QStringLiteral("LoginTimeOut"), s.LoginTimeOut);
        s.PW007 = globals->ReadString(params, QStringLiteral("PW007"), s.PW007);
    }
    return s;
}

TComuXmlSettings ComuXmlSettingsFrom(const TMainState& state)
{
    TComuXmlSettings s;
    s.PROXY = PROXY;
    s.PROXYF = PROXYF;
    s.IP = DMA_IP;
    s.PROXY902 = quint16(PROXY902);
    s.skttimeout = skttimeout;
    s.sktreconntime = sktreconntime;
    s.RetType = RetType;
    if (const TWenloIni* globals = state.iniQELGlobals.get()) {
        const QString dma = QStringLiteral("DMA");
        // The cast keeps 16 bits, so the ini value has to lie between 0 and 65535; 65537 would
        // become port 1.
        s.port_order = quint16(globals->ReadInteger(dma, QStringLiteral("port_order"), s.port_order));
        s.port_resp = quint16(globals->ReadInteger(dma, QStringLiteral("port_resp"), s.port_resp));
        s.port_acc = quint16(globals->ReadInteger(dma, QStringLiteral("port_acc"), s.port_acc));
    }
    return s;
}

// What the base-file loader asks of the main window.
class TGatewayWiring::TLoaderHost : public ILoadFileHost {
public:
    // The wiring owns this host and frees the loader that calls it in its destructor, so the
    // reference holds for as long as it is used. Being nested, the class may reach the wiring's
    // private members.
    TLoaderHost(TGatewayWiring& w) : w_(w) {}
    void InitAfterLogin() override { w_.main_.InitAfterLogin(); }
    void ReT30After() override { w_.main_.ReT30After(); }
    bool ReLP08() const override { return w_.state_.ReLP08; }
    void CloseLoginStatus() override { w_.CloseLoginStatus(); }
    void ShowError(const QString& text) override { Prompts().ShowMessage(text); }
    void doTerminat(const QString& reason) override { w_.main_.doTerminat(reason, true); }
    void ShowDateErr(const QString& text) override { Prompts().ShowMessage(text); }
    void AddErr(const QString& kind, const QString& text) override { w_.AddErrKind(kind, text); }
    // The :: is needed: without it the method would call itself without end. The same goes for
    // ExCTYPEs below.
    void LoadFtrOptIdNames() override { ::LoadFtrOptIdNames(); }
    const TExCTYPEs* ExCTYPEs() const override { return ::ExCTYPEs(); }

private:
    TGatewayWiring& w_;
};

namespace {
TLoadFileSettings LoadFileSettingsFrom(const TMainState& state, const TComuSettings& comu)
{
    TLoadFileSettings s;
    s.Demo = IsDemo;
    // The market switches are taken from the link's settings and not from the globals, so the
    // loader and the link work with the same values.
    s.EnStk = comu.EnStk;
    s.EnFtr = comu.EnFtr;
    s.EnForeign = comu.EnForeign;
    if (const TWenloIni* globals = state.iniQELGlobals.get()) {
        s.Disp2Col = globals->ReadBool(QStringLiteral("Params"), QStringLiteral("LFDisp2Col"), false);
        s.LogZip = globals->ReadBool(QStringLiteral("Params"), QStringLiteral("logzip"), false);
    }
    return s;
}
void PaintXmlLamp(TFrmMain& main, TXmlLamp lamp, TLampColor color)
{
    // The lamps belong to the status bar; while there is none the change is dropped, not kept for
    // later.
    if (!main.stsbar) return;
    QFrame* l = lamp == TXmlLamp::Order ? main.stsbar->pl800 : main.stsbar->pl801;
    // Any colour but Blue and Red is painted black.
    const Qt::GlobalColor c =
        color == TLampColor::Blue ? Qt::blue : (color == TLampColor::Red ? Qt::red : Qt::black);
    TMainStatusBar::PaintLamp(l, c);
}

} // namespace

TGatewayWiring::TGatewayWiring(TFrmMain& main, TMainState& state) : main_(main), state_(state)
{
    // No member holds the form: it is given the main window as its parent and is reached through
    // frmComu(), which the lines below dereference unchecked. Nothing built on the link may move
    // above this line.
    new TfrmComu(&main, ComuSettingsFrom(state));
    // The local address stands for the customer until the IP echo answers.
    ExternalIP = state.ExternalIP;
    session_ = std::make_unique<TGatewaySession>(*frmComu());
    zip_ = std::make_unique<TZipDownload>(*frmComu());
    zipReg_ = TRegistration::TryRegister(GatewayServices().FileSteps, zip_.get());
    // The reference files go in front of the zip download's steps, so they are made only if zip_
    // won the slot; another holder found there is left alone.
    if (state.Settings.OldGetFile && zipReg_.Active()) {
        TRefFileSettings files;
        files.EStkComp = EStkComp;
        files.extt45 = extt45;
        // Given as functions, so that the table and the reload flag are asked for when needed and
        // not frozen at their start-up values.
        files.ExCTYPEs = [] { return static_cast<const TExCTYPEs*>(ExCTYPEs()); };
        files.ReLP08 = [&state] { return state.ReLP08; };
        refFiles_ = std::make_unique<TRefFiles>(*frmComu(), files);
        refFiles_->Register();
    }
    // What a test registered before start-up stays.
    TGatewayServices& gateway = GatewayServices();
    registrations_.push_back(TRegistration::TryRegister(gateway.ComuShell, this));
    registrations_.push_back(TRegistration::TryRegister(gateway.SessionShell, this));
    registrations_.push_back(TRegistration::TryRegister(ShellServices().LoginGateway, this));
    worker_ = std::make_unique<TOrderWorker>(*frmComu());
    registrations_.push_back(TRegistration::TryRegister(gateway.Worker, worker_.get()));
    ackMat_ = std::make_unique<TAckMatWiring>(*frmComu(), state, AckMatSettingsFromSite());
    xml_ = std::make_unique<TComuXmlWiring>(*frmComu());
    xReportShell_ = std::make_unique<TXReportShell>();
    registrations_.push_back(TRegistration::TryRegister(gateway.XReportShell, xReportShell_.get()));
    registrations_.push_back(TRegistration::TryRegister(Services().Transport, &xReportTransport_));
    loaderHost_ = std::make_unique<TLoaderHost>(*this);
    loader_ =
        std::make_unique<TNewLoadFile>(*frmComu(), *loaderHost_, LoadFileSettingsFrom(state, frmComu()->Settings));
    loaderForm_ = new TfrmNewLoadFile(*loader_, loader_->Settings().Disp2Col, &main_);
    registrations_.push_back(TRegistration::TryRegister(Services().ExFtrHoldQuery, frmComu()));
    // Made after the worker, the zip download and the loader, because it takes a reference to the
    // first and plain pointers to the other two.
    transport_ = std::make_unique<TComuOdrTransport>(*frmComu(), *worker_);
    transport_->SetFileLoaders(zip_.get(), loader_.get());
    // The connection is looked up at each call, since a stream can connect or drop at any time.
    // Holding this is sound because the destructor frees the transport before ackMat_.
    transport_->SetAckMatConnected([this](TTradeCategory c) {
        TAckMatStream* st = ackMat_ ? ackMat_->Streams().Stream(c) : nullptr;
        return st && st->Socket.Connected();
    });
    // Registered only now, so the first caller to come through the slots finds the loaders and the
    // connection test already set.
    transport_->Register();
    transport_->StartSendTimers();
    // The XML futures gateway, a window of the main window's; when futures
    // travel over the proxy its answers go out on the futures report stream.
    new TfrmComuXml(&main, ComuXmlSettingsFrom(state));
    frmComuXml()->Logined = [&state] { return state.Logined; };
    frmComuXml()->ProxyRespSend = [this](const QByteArray& b) { SendFtrStream(b); };
    frmComuXml()->PaintLamp = [&main](TXmlLamp lamp, TLampColor color) { PaintXmlLamp(main, lamp, color); };
}

TGatewayWiring::~TGatewayWiring()
{
    // The XML gateway outlives this wiring by a moment (the main window frees it).
    if (frmComuXml()) {
        // ProxyRespSend holds this and PaintLamp holds the main window, so a late call from the
        // form would reach into objects being torn down. Logined refers to the state alone and is
        // not tied to this object.
        frmComuXml()->ProxyRespSend = nullptr;
        frmComuXml()->PaintLamp = nullptr;
    }
    // The slots are emptied before anything they name is freed, so from here on no new call comes
    // in through them.
    registrations_.clear();
    // The transport refers to the worker, the zip download and the loader, so it goes before all
    // three.
    transport_->Unregister();
    transport_.reset();
    // The worker's thread ends before the link it works for.
    worker_.reset();
    // The reference files stand in front of the zip download's steps.
    refFiles_.reset();
    // Ended after refFiles_, which registered later, and before zip_, which the slot names.
    zipReg_.Reset();
    // The form holds a reference to the loader, so it must go first.
    delete loaderForm_;
    loader_.reset();
    ackMat_.reset();
    xml_.reset();
    zip_.reset();
    session_.reset();
}

// ---- IComuShell ------------------------------------------------------------------

bool TGatewayWiring::Logined() const { return state_.Logined; }
void TGatewayWiring::doTerminat(const QString& aMsg, bool isSaveINI) { main_.doTerminat(aMsg, isSaveINI); }
void TGatewayWiring::ShowMessage(const QString& text) { Prompts().ShowMessage(text); }
void TGatewayWiring::StartNewQEL() { StartQelAgain(state_.ExeDir); }
bool TGatewayWiring::LoginStatusShowing() const { return frmLoginStatus() != nullptr; }
void TGatewayWiring::LoginStatusAddErr(const QString& text) { TfrmLoginStatus::AddErr(text); }

// Deleting null does nothing, so a call without the window has no effect.
void TGatewayWiring::CloseLoginStatus() { delete frmLoginStatus(); }

void TGatewayWiring::DebugLog(const QString& text) { ::DebugLog(text); }

void TGatewayWiring::StartLoginTimeOut(int msec)
{
    if (dlgLogin() && dlgLogin()->tmr_LoginTimeOut) dlgLogin()->tmr_LoginTimeOut->start(msec);
}

// ---- ISessionShell: the login dialog --------------------------------------------------

QString TGatewayWiring::LoginID() const { return dlgLogin() ? dlgLogin()->LoginID() : QString(); }
QString TGatewayWiring::LoginPW() const { return dlgLogin() ? dlgLogin()->LoginPW() : QString(); }
QString TGatewayWiring::LoginBranchID() const { return dlgLogin() ? dlgLogin()->LoginBranchID() : QString(); }

void TGatewayWiring::SetLoginIdentity(const TLoginIdentity& id)
{
    // Stored before the dialog is looked for, so the identity is kept even when no dialog is open.
    identity_ = id;
    if (!dlgLogin()) return;
    dlgLogin()->CompanyID = id.CompanyID;
    dlgLogin()->BranchID = id.BranchID;
    dlgLogin()->AgentID = id.AgentID;
    dlgLogin()->AgentName = id.AgentName;
    dlgLogin()->ID = id.ID;
}

void TGatewayWiring::LoginErr(const QString& text)
{
    // The error goes to the first of three that applies. An open dialog shows it. Without one, a
    // running login step list is moved on with srErr and decides what follows. With neither, the
    // progress window is closed, the message shown and the program ended.
    if (dlgLogin()) {
        dlgLogin()->LoginErr(text);
        return;
    }
    // No dialog (a scheduled reload after it went): as the dialog would.
    QelLog(EscapeControls(text));
    if (frmComu() && frmComu()->ExeLoginList()) {
        frmComu()->NextState(srErr);
        return;
    }
    CloseLoginStatus();
    Prompts().ShowMessage(text);
    main_.doTerminat(QStringLiteral("TdlgLogin.LoginErr ") + text, true);
}

void TGatewayWiring::StopLoginTimeOut()
{
    if (dlgLogin() && dlgLogin()->tmr_LoginTimeOut) dlgLogin()->tmr_LoginTimeOut->stop();
}

void TGatewayWiring::AddLoginTimeout()
{
    if (dlgLogin()) ++dlgLogin()->LoginTimeout;
}

void TGatewayWiring::ResetLoginTimeout()
{
    if (dlgLogin()) dlgLogin()->LoginTimeout = 0;
}

void TGatewayWiring::ForgetLastLoginPW() { ::ForgetLastLoginPW(state_.ExeDir); }

// ---- ISessionShell: the progress window and the main window --------------------------------

void TGatewayWiring::LoginStatusAddProgress(const QString& text) { TfrmLoginStatus::AddProgress(text); }
void TGatewayWiring::LoginStatusAddOK() { TfrmLoginStatus::AddOK(); }
void TGatewayWiring::LoginStatusAddP() { TfrmLoginStatus::AddP(); }

void TGatewayWiring::SetGwDate(const QString& text)
{
    if (frmLoginStatus() && frmLoginStatus()->lbGwDate) frmLoginStatus()->lbGwDate->setText(text);
}

TDateTime TGatewayWiring::HostTime() const { return main_.HostTime(); }
void TGatewayWiring::SetHostTime(TDateTime value) { main_.SetHostTime(value); }
// Adds to the present title, so the same text passed twice appears twice.
void TGatewayWiring::AppendCaption(const QString& text) { main_.setWindowTitle(main_.windowTitle() + text); }
void TGatewayWiring::SetQuoteServerIP(const QString& ip) { QuoteServerIP = ip; }

void TGatewayWiring::AddErrKind(const QString& kind, const QString& text) { ::AddErrKind(kind, text); }

// ---- ISessionShell: certificates and the loader window -------------------------------------
// The e-key table answers for the certificates; the settings dialog's
// certificate page and the base-file loader window hold nothing here yet.

void TGatewayWiring::FailKey(TAccObj* acc)
{
    // With the table open it does the whole job; without it the account's epwd must still be
    // emptied here, and a null acc is passed over.
    if (frmEKey()) frmEKey()->FailKey(acc);
    else if (acc) acc->epwd.clear();
}

// The e-key table's rows, so an e-key login confirmed by the gateway marks
// the rows of the holder that have a certificate.
QList<TEKeyRow> TGatewayWiring::EKeyRows() const
{
    // Rows are copied one for one in the table's order, leaving out even those without a
    // certificate would shift the rest, and SetEKeyRowOK passes a row number straight to the
    // table.
    QList<TEKeyRow> rows;
    if (frmEKey())
        for (const TfrmEKey::TEKeyRow& r : frmEKey()->Rows()) rows.append(TEKeyRow{r.Acc, r.Cert != nullptr});
    return rows;
}

void TGatewayWiring::SetEKeyRowOK(int row)
{
    if (frmEKey()) frmEKey()->SetRowOK(row);
}
bool TGatewayWiring::ConfigShowing() const { return false; }
void TGatewayWiring::ShowConfigEKeys() {}
void TGatewayWiring::UpdateNewEAccButtons() {}

void TGatewayWiring::GoGetAllFile()
{
    // Read again for each load, where the other loader settings stay as they were at start-up.
    // Without the ini the last value stays.
    if (const TWenloIni* globals = state_.iniQELGlobals.get())
        loader_->SetLogZip(globals->ReadBool(QStringLiteral("Params"), QStringLiteral("logzip"), false));
    // The window is made again if it is gone, and before the load starts, so that it is there for
    // the loader's first progress.
    if (!loaderForm_) loaderForm_ = new TfrmNewLoadFile(*loader_, loader_->Settings().Disp2Col, &main_);
    loader_->GoGetAllFile();
}

void TGatewayWiring::SetLoaderReq077Str(const QByteArray& req)
{
    req077Str_ = req;
    loader_->SetReq077Str(req);
}

// ---- ILoginGateway ------------------------------------------------------------------------

QString TGatewayWiring::Req077() { return frmComu() ? FromAnsi(frmComu()->Req077()) : QString(); }
// The way back from Req077: the dialog handles the request as text, the loader as ANSI bytes.
void TGatewayWiring::SetReq077Str(const QString& aReq) { SetLoaderReq077Str(ToAnsi(aReq)); }

void TGatewayWiring::Proc077(const QByteArray& aAns)
{
    if (frmComu()) frmComu()->Proc077(aAns);
}

void TGatewayWiring::LoginCheck()
{
    if (frmComu()) frmComu()->LoginCheck();
}

TSocketTarget TGatewayWiring::SocketTarget(TGwSocketId s) const
{
    // The link form keeps the proxy's target itself; those of the report streams wait in
    // streamTargets_ for OpenAckMat. A stream that was never given one yields a default target,
    // not an error.
    if (s == TGwSocketId::SktProxy) return frmComu() ? frmComu()->ProxyTarget() : TSocketTarget();
    const auto it = streamTargets_.find(s);
    return it != streamTargets_.end() ? it->second : TSocketTarget();
}

void TGatewayWiring::SetSocketTarget(TGwSocketId s, const TSocketTarget& target)
{
    if (s == TGwSocketId::SktProxy) {
        if (frmComu()) frmComu()->SetProxyTarget(target);
        return;
    }
    // An open stream is not touched; the new target counts from the next OpenAckMat.
    streamTargets_[s] = target;
}

namespace {
// StreamCategory and StreamSocket mirror each other over the four report streams, so a stream
// added to one must be added to the other. If they disagreed, OpenAckMat would open one stream
// with the target of another.
TTradeCategory StreamCategory(TGwSocketId s)
{
    switch (s) {
    case TGwSocketId::sktAckMatFtr: return tcFtr;
    case TGwSocketId::sktAckMatExFtr: return tcExFtr;
    case TGwSocketId::sktAckMat: return tcStk;
    default: return tcEStk;
    }
}
TGwSocketId StreamSocket(TTradeCategory c)
{
    switch (c) {
    case tcFtr: return TGwSocketId::sktAckMatFtr;
    case tcExFtr: return TGwSocketId::sktAckMatExFtr;
    case tcStk: return TGwSocketId::sktAckMat;
    default: return TGwSocketId::sktAckMatEStk;
    }
}
} // namespace

void TGatewayWiring::CloseSocket(TGwSocketId s)
{
    if (s == TGwSocketId::SktProxy && frmComu()) frmComu()->SktProxy.Close();
    if (TAckMatStream* st = ackMat_ ? ackMat_->Streams().Stream(StreamCategory(s)) : nullptr) st->Stop();
}

bool TGatewayWiring::SocketActive(TGwSocketId s) const
{
    if (s == TGwSocketId::SktProxy) return frmComu() && frmComu()->SktProxy.Connected();
    TAckMatStream* st = ackMat_ ? ackMat_->Streams().Stream(StreamCategory(s)) : nullptr;
    return st && st->Socket.Connected();
}

void TGatewayWiring::OpenAckMat(TTradeCategory c)
{
    TAckMatStream* st = ackMat_ ? ackMat_->Streams().Stream(c) : nullptr;
    if (!st) return;
    // The target is copied at each opening, which overwrites whatever the socket had before. If
    // its port is 0, tcStk goes to 9800 and the other categories to 9900; a port of 5000 set by
    // the login stays 5000.
    st->Socket.Target = SocketTarget(StreamSocket(c));
    // The form's own ports, where the login set none.
    if (st->Socket.Target.Port == 0) st->Socket.Target.Port = c == tcStk ? 9800 : 9900;
    st->Open();
}

void TGatewayWiring::SendFtrStream(const QByteArray& bytes)
{
    TAckMatStream* st = ackMat_ ? ackMat_->Streams().Stream(tcFtr) : nullptr;
    // Answers are not queued: one that finds the stream unconnected is logged and lost.
    if (!st || !st->Socket.Connected()) {
        QelLog(QStringLiteral("AckMatFtr not connected: answer dropped ") + EscapeControls(FromAnsi(bytes)));
        return;
    }
    // The write happens inside the argument list, so this line sends as well as logs. Taking it
    // out as mere logging would stop the answers; the result of the write goes into the log entry.
    LogSocketData(st->Socket, true, bytes, QString(), st->Socket.write(bytes));
}

void TGatewayWiring::SetProxyTimer(bool enabled)
{
    if (!frmComu()) return;
    // Starting a timer that already runs begins its interval again, so repeated calls put off the
    // next tick.
    if (enabled) frmComu()->ProxyTimer.start();
    else frmComu()->ProxyTimer.stop();
}

bool TGatewayWiring::ProxyTimerEnabled() const { return frmComu() && frmComu()->ProxyTimer.isActive(); }

void TGatewayWiring::SetProXYTimeout(int ticks)
{
    if (frmComu()) frmComu()->SetProxyConnectTicks(ticks);
}

void TGatewayWiring::SetFLoginCnt(int count)
{
    if (frmComu()) frmComu()->SetLoginCount(count);
}

IExeLoginList* TGatewayWiring::ExeLoginList() const
{
    // Null tells the caller that no login steps are running. Otherwise it gets runner_, not the
    // list itself; runner_ lives as long as the wiring, so the pointer stays valid after
    // FreeExeLoginList but no longer tells whether a list exists. Ask again instead of keeping it.
    return frmComu() && frmComu()->ExeLoginList() ? &runner_ : nullptr;
}

void TGatewayWiring::FreeExeLoginList()
{
    if (frmComu()) frmComu()->FreeExeLoginList();
}

void TGatewayWiring::SetTimerTimeout(bool enabled)
{
    if (!frmComu()) return;
    if (enabled) frmComu()->TimerTimeout.start();
    else frmComu()->TimerTimeout.stop();
}

void TGatewayWiring::SetTradingDate(TDateTime value) { ::TradingDate = value; }
void TGatewayWiring::SetMktDateTime(TDateTime value) { ::MktDateTime = value; }

void TGatewayWiring::StartLoadAckMat(TTradeCategory c, std::function<void()> done)
{
    // The slots are filled before ackMat_ is made, so a call that comes during construction finds
    // none. Nothing is loaded then and done is not called.
    if (ackMat_) ackMat_->StartLoadAckMat(c, std::move(done));
}

void TGatewayWiring::AddAutoQryAcc(TAccObj* acc)
{
    if (frmComu() && acc) frmComu()->AutoQryAccs.append(acc);
}

// Without the link form the step counts as failed, so a caller does not take it for one still
// under way.
TSubRet TGatewayWiring::TStepRunner::Run() { return frmComu() ? frmComu()->RunExeLogin() : srErr; }

void TGatewayWiring::TStepRunner::NextState(TSubRet aState)
{
    if (frmComu()) frmComu()->NextState(aState);
}
