#pragma once
// The gateway link and session made at start: frmComu with the site's
// settings, its session registered, the shell's side of what the link and
// the session ask (GatewayServices.h) answered by the main
// window, the login dialog and their windows, and the gateway as the login
// dialog and the post-login start reach it (ShellServices.h). Lives as long
// as the main window; main thread.
#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "gateway/GatewayServices.h"
#include "gateway/reports/FtrAckMat.h"
#include "shell/ShellServices.h"

class QWidget;
class TFrmMain;
class TComuXmlWiring;
class TComuOdrTransport;
class TGatewaySession;
class TNewLoadFile;
class TfrmNewLoadFile;
class TOrderWorker;
class TRefFiles;
class TXReportShell;
class TZipDownload;
class TAckMatWiring;
class TMainState;
struct TComuSettings;
struct TComuXmlSettings;

// The link's and the session's settings from the site settings read at start.
TComuSettings ComuSettingsFrom(const TMainState& state);
// The XML futures gateway's settings.
TComuXmlSettings ComuXmlSettingsFrom(const TMainState& state);

class TGatewayWiring : public IShellModule, public IComuShell, public ISessionShell, public ILoginGateway {
public:
    // Creates frmComu (owned by the main window) and registers everything.
    TGatewayWiring(TFrmMain& main, TMainState& state);
    ~TGatewayWiring() override;
    TGatewayWiring(const TGatewayWiring&) = delete;
    TGatewayWiring& operator=(const TGatewayWiring&) = delete;

    // Sends on the futures report stream of the link: where the XML futures
    // gateway's answers go when futures travel over the proxy.
    void SendFtrStream(const QByteArray& bytes);

    // IComuShell
    bool Logined() const override;
    void doTerminat(const QString& aMsg, bool isSaveINI) override;
    void ShowMessage(const QString& text) override;
    void StartNewQEL() override;
    bool LoginStatusShowing() const override;
    void LoginStatusAddErr(const QString& text) override;
    void CloseLoginStatus() override;
    void DebugLog(const QString& text) override;
    void StartLoginTimeOut(int msec) override;

    // ISessionShell
    QString LoginID() const override;
    QString LoginPW() const override;
    QString LoginBranchID() const override;
    void SetLoginIdentity(const TLoginIdentity& id) override;
    void LoginErr(const QString& text) override;
    void StopLoginTimeOut() override;
    void AddLoginTimeout() override;
    void ResetLoginTimeout() override;
    void ForgetLastLoginPW() override;
    void LoginStatusAddProgress(const QString& text) override;
    void LoginStatusAddOK() override;
    void LoginStatusAddP() override;
    void SetGwDate(const QString& text) override;
    TDateTime HostTime() const override;
    void SetHostTime(TDateTime value) override;
    void AppendCaption(const QString& text) override;
    void SetQuoteServerIP(const QString& ip) override;
    void AddErrKind(const QString& kind, const QString& text) override;
    void FailKey(TAccObj* acc) override;
    QList<TEKeyRow> EKeyRows() const override;
    void SetEKeyRowOK(int row) override;
    bool ConfigShowing() const override;
    void ShowConfigEKeys() override;
    void UpdateNewEAccButtons() override;
    void GoGetAllFile() override;
    void SetLoaderReq077Str(const QByteArray& req) override;

    // ILoginGateway
    QString Req077() override;
    void SetReq077Str(const QString& aReq) override;
    void Proc077(const QByteArray& aAns) override;
    void LoginCheck() override;
    TSocketTarget SocketTarget(TGwSocketId s) const override;
    void SetSocketTarget(TGwSocketId s, const TSocketTarget& target) override;
    void CloseSocket(TGwSocketId s) override;
    bool SocketActive(TGwSocketId s) const override;
    void OpenAckMat(TTradeCategory c) override;
    void SetProxyTimer(bool enabled) override;
    bool ProxyTimerEnabled() const override;
    void SetProXYTimeout(int ticks) override;
    void SetFLoginCnt(int count) override;
    IExeLoginList* ExeLoginList() const override;
    void FreeExeLoginList() override;
    void SetTimerTimeout(bool enabled) override;
    void SetTradingDate(TDateTime value) override;
    void SetMktDateTime(TDateTime value) override;
    void StartLoadAckMat(TTradeCategory c, std::function<void()> done) override;
    void AddAutoQryAcc(TAccObj* acc) override;

    // The identity of the last login reply.
    const TLoginIdentity& Identity() const { return identity_; }
    // The base-file loader (its reload run is GoReloadP08).
    TNewLoadFile* Loader() const { return loader_.get(); }

private:
    // The step list of frmComu as the dialog's idle work runs it: every run
    // goes through frmComu, which keeps a list alive while it runs.
    class TStepRunner : public IExeLoginList {
    public:
        TSubRet Run() override;
        void NextState(TSubRet aState) override;
    };

    TFrmMain& main_;
    TMainState& state_;
    std::unique_ptr<TGatewaySession> session_;
    std::unique_ptr<TOrderWorker> worker_;
    std::unique_ptr<TComuOdrTransport> transport_;
    std::unique_ptr<TZipDownload> zip_;
    std::unique_ptr<TAckMatWiring> ackMat_;
    std::unique_ptr<TComuXmlWiring> xml_;
    // The reference files of the login step list ([Params] OldGetFile).
    std::unique_ptr<TRefFiles> refFiles_;
    // The derivative report handlers' windows and their pending foreign fills.
    std::unique_ptr<TXReportShell> xReportShell_;
    TXReportTransport xReportTransport_;
    class TLoaderHost;
    std::unique_ptr<TLoaderHost> loaderHost_;
    std::unique_ptr<TNewLoadFile> loader_;
    QPointer<TfrmNewLoadFile> loaderForm_; // owned by the main window
    TLoginIdentity identity_;
    QByteArray req077Str_;
    mutable TStepRunner runner_;
    // Where the report-stream sockets are to connect, until they exist.
    std::map<TGwSocketId, TSocketTarget> streamTargets_;
    // Empty ones where a test's double held the slot first.
    TRegistration zipReg_;
    std::vector<TRegistration> registrations_;
};
