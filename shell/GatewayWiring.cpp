/*
 * Ties the communication form and the login session to the main window. The constructor builds the
 * form from a settings record, puts the session on top of it and then registers itself as the
 * shell of both service registries. From then on their callbacks arrive here and are passed to the
 * main window, the progress window, the error list or the prompts. The destructor undoes the
 * registration before it ends the session.
 */
#include "GatewayWiring.h"

#include <QLabel>

#include "AccDefs.h"

#include "DialogErr.h"
#include "FormComu.h"
#include "FormDebug.h"
#include "FormLoginStatus.h"
#include "FormMain.h"
#include "GatewaySession.h"
#include "MainState.h"
#include "Prompts.h"
#include "Restart.h"
#include "SessionGlobals.h"
#include "Sinks.h"
#include "WenloIni.h"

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
    // Only a borrowed pointer, possibly null: the state keeps ownership, so its ini object must
    // live as long as these settings are used.
    s.Globals = globals;
    s.QuoteServerIP = QuoteServerIP;
    s.LoadZip = LoadZip;
    s.zipserver = zipserver;
    s.zipport = zipport;
    s.ziptimeout = ziptimeout;
    // Without the ini object LoginTimeOut and PW007 keep the presets of TComuSettings; with it,
    // those presets are handed to the reads as their default argument.
    if (globals) {
        s.LoginTimeOut = globals->ReadInteger(params, QStringLiteral("LoginTimeOut"), s.LoginTimeOut);
        s.PW007 = globals->ReadString(params, QStringLiteral("PW007"), s.PW007);
    }
    return s;
}

TGatewayWiring::TGatewayWiring(TFrmMain& main, TMainState& state) : main_(main), state_(state)
{
    frmComu = new TfrmComu(&main, ComuSettingsFrom(state));
    // The local address stands for the customer until the IP echo answers.
    ExternalIP = state.ExternalIP;
    // The session works on the form just made, so the form must come first. Registering comes
    // last, when both exist for callbacks to use.
    session_ = std::make_unique<TGatewaySession>(*frmComu);
    ComuServices().Shell = this;
    SessionServices().Shell = this;
}

TGatewayWiring::~TGatewayWiring()
{
    // Withdrawn only while it is still this object, so a shell registered later is left in place.
    // Both go before the session ends, so nothing in its teardown can reach a half-destroyed shell
    // through the registries.
    if (ComuServices().Shell == this) ComuServices().Shell = nullptr;
    if (SessionServices().Shell == this) SessionServices().Shell = nullptr;
    session_.reset();
}

// ---- IComuShell ------------------------------------------------------------------

bool TGatewayWiring::Logined() const { return state_.Logined; }
void TGatewayWiring::doTerminat(const QString& aMsg, bool isSaveINI) { main_.doTerminat(aMsg, isSaveINI); }
void TGatewayWiring::ShowMessage(const QString& text) { Prompts().ShowMessage(text); }
void TGatewayWiring::StartNewQEL() { StartQelAgain(state_.ExeDir); }
bool TGatewayWiring::LoginStatusShowing() const { return frmLoginStatus != nullptr; }
void TGatewayWiring::LoginStatusAddErr(const QString& text) { TfrmLoginStatus::AddErr(text); }

void TGatewayWiring::CloseLoginStatus()
{
    // Deletion waits for the event loop, so a call from the window's own code can still return,
    // while the cleared pointer makes LoginStatusShowing answer false at once.
    if (frmLoginStatus) frmLoginStatus->deleteLater();
    frmLoginStatus = nullptr;
}

void TGatewayWiring::DebugLog(const QString& text) { ::DebugLog(text); }

void TGatewayWiring::StartLoginTimeOut(int msec)
{
    // The login dialog's time-out timer comes with the dialog's login.
    QelLog(QStringLiteral("tmr_LoginTimeOut ") + QString::number(msec));
}

// ---- ISessionShell: the login dialog --------------------------------------------------
// The dialog's login fields and timers come with the dialog's login; until
// then the session logs in with empty fields.

QString TGatewayWiring::LoginID() const { return QString(); }
QString TGatewayWiring::LoginPW() const { return QString(); }
QString TGatewayWiring::LoginBranchID() const { return QString(); }
void TGatewayWiring::SetLoginIdentity(const TLoginIdentity& id) { identity_ = id; }

void TGatewayWiring::LoginErr(const QString& text)
{
    QelLog(QStringLiteral("LoginErr ") + text);
    // With a step list the error becomes its srErr state and the program goes on. Without one the
    // progress window is closed, the text shown, and the program stopped without saving.
    if (frmComu && frmComu->ExeLoginList()) {
        frmComu->NextState(srErr);
        return;
    }
    CloseLoginStatus();
    Prompts().ShowMessage(text);
    main_.doTerminat(QStringLiteral("TdlgLogin.LoginErr ") + text, false);
}

void TGatewayWiring::StopLoginTimeOut() {}
void TGatewayWiring::AddLoginTimeout() {}
void TGatewayWiring::ForgetLastLoginPW() {}

// ---- ISessionShell: the progress window and the main window --------------------------------

void TGatewayWiring::LoginStatusAddProgress(const QString& text) { TfrmLoginStatus::AddProgress(text); }
void TGatewayWiring::LoginStatusAddOK() { TfrmLoginStatus::AddOK(); }

void TGatewayWiring::SetGwDate(const QString& text)
{
    // The date is dropped when the progress window or its label does not exist.
    if (frmLoginStatus && frmLoginStatus->lbGwDate) frmLoginStatus->lbGwDate->setText(text);
}

TDateTime TGatewayWiring::HostTime() const { return main_.HostTime(); }
void TGatewayWiring::SetHostTime(TDateTime value) { main_.SetHostTime(value); }
// Adds to the current title, so repeated calls accumulate: "A", then "B", leaves both at the end.
void TGatewayWiring::AppendCaption(const QString& text) { main_.setWindowTitle(main_.windowTitle() + text); }
// Changes the global that ComuSettingsFrom reads; settings already built are not touched by it.
void TGatewayWiring::SetQuoteServerIP(const QString& ip) { QuoteServerIP = ip; }

void TGatewayWiring::AddErrKind(const QString& kind, const QString& text)
{
    // Without the error dialog the kind is lost and only the text is passed on.
    if (dlgErr)
        dlgErr->addErr(kind, text);
    else
        AddErr(text);
}

// ---- ISessionShell: certificates and the loader window -------------------------------------
// The certificate form, its dialogs and the base-file loader window come
// with their own work; until then they hold nothing.

void TGatewayWiring::FailKey(TAccObj* acc)
{
    // A null account is ignored; otherwise its stored epwd is emptied.
    if (acc) acc->epwd.clear();
}

QList<TEKeyRow> TGatewayWiring::EKeyRows() const { return {}; }
void TGatewayWiring::SetEKeyRowOK(int) {}
bool TGatewayWiring::ConfigShowing() const { return false; }
void TGatewayWiring::ShowConfigEKeys() {}
void TGatewayWiring::UpdateNewEAccButtons() {}

void TGatewayWiring::GoGetAllFile() { QelLog(QStringLiteral("GoGetAllFile: no loader window")); }
void TGatewayWiring::SetLoaderReq077Str(const QByteArray& req) { req077Str_ = req; }
