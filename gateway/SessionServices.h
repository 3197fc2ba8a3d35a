#pragma once
// What the gateway session (login, host time, trading day and the login
// step list) asks of the areas around it beyond what the link asks
// (ComuServices.h): the login dialog and its progress window, the main
// window's host time and caption, the certificate form and dialogs, the
// base-file loader window, and the reference-file loaders that run as login
// steps. Each registers in SessionServices() while it exists; tests register
// their own. Without a shell the login fields read empty, a login error is
// logged and listed, and the windows are left out; without file steps the
// reference-file steps pass. Main thread.
#include <QByteArray>
#include <QList>
#include <QString>

#include "common/DateTime.h"
#include "gateway/session/ExeLogin.h"

class TAccObj;

// Who logged in, as the login reply says (TDlgLogin's identity fields).
struct TLoginIdentity {
    QString CompanyID;
    QString BranchID;
    QString AgentID;
    QString AgentName;
    QString ID;
    bool operator==(const TLoginIdentity&) const = default;
};

// One row of the certificate form's grid (from row 1).
struct TEKeyRow {
    TAccObj* Acc = nullptr;   // column 1
    bool HasCert = false;     // column 0 holds a certificate
};

class ISessionShell {
public:
    virtual ~ISessionShell() = default;

    // ---- The login dialog -----------------------------------------------------
    virtual QString LoginID() const = 0;
    // As typed: an XML request escapes it, fixed-width fields and digests
    // take it unchanged. Never logged.
    virtual QString LoginPW() const = 0;
    virtual QString LoginBranchID() const = 0;
    virtual void SetLoginIdentity(const TLoginIdentity& id) = 0;
    // A login step failed: with a step list the list ends in error, else
    // the text is shown and the program stops.
    virtual void LoginErr(const QString& text) = 0;
    // The dialog's login time-out timer stops: the reply came.
    virtual void StopLoginTimeOut() = 0;
    // One more second in which the step list waited.
    virtual void AddLoginTimeout() = 0;
    // The waiting starts again from now (a refused reference file).
    virtual void ResetLoginTimeout() {}
    // The remembered password is forgotten.
    virtual void ForgetLastLoginPW() = 0;

    // ---- The progress window (LoginStatusShowing of ComuServices.h says
    // whether it exists) ---------------------------------------------------------
    virtual void LoginStatusAddProgress(const QString& text) = 0;
    virtual void LoginStatusAddOK() = 0;
    virtual void SetGwDate(const QString& text) = 0;

    // ---- The main window --------------------------------------------------------
    virtual TDateTime HostTime() const = 0;
    virtual void SetHostTime(TDateTime value) = 0;
    virtual void AppendCaption(const QString& text) = 0;
    // [Params] QuoteServerIP as the branch of the login overrides it.
    virtual void SetQuoteServerIP(const QString& ip) = 0;
    // An error-list line of a kind ("E": certificates), which brings the
    // list to the front.
    virtual void AddErrKind(const QString& kind, const QString& text) = 0;

    // ---- The certificate form and dialogs ---------------------------------------
    // Forgets the account's stored e-key password.
    virtual void FailKey(TAccObj* acc) = 0;
    virtual QList<TEKeyRow> EKeyRows() const = 0;
    // Column 2 of the row (counted as EKeyRows counts) shows "OK".
    virtual void SetEKeyRowOK(int row) = 0;
    virtual bool ConfigShowing() const = 0;
    // The settings dialog, modally, on its certificate page.
    virtual void ShowConfigEKeys() = 0;
    virtual void UpdateNewEAccButtons() = 0;

    // ---- The base-file loader window ----------------------------------------------
    virtual void GoGetAllFile() = 0;
    // The login request the window replays on its own links.
    virtual void SetLoaderReq077Str(const QByteArray& req) = 0;
};

// The reference-file handlers that run as login steps, by name.
enum class TFileStep {
    GetZip01, UnzipWZIP,
    GetTseT30Local, GetTseT30, ProcGetTseT30,
    GetOtcT30Local, GetOtcT30, ProcGetOtcT30,
    GetP09FTLocal, GetP09FT, ProcGetP09FT,
    GetP09OTLocal, GetP09OT, ProcGetP09OT,
    GetP08FTLocal, GetP08FT, ProcGetP08FT,
    GetP08OTLocal, GetP08OT, ProcGetP08OT,
    GetRAHSTBLocal, GetRAHSTB, ProcGetRAHSTB,
    GetMHSTBLocal, GetMHSTB, ProcGetMHSTB,
    GetRAHRPCLocal, GetRAHRPC, ProcGetRAHRPC,
    GetErrLocal, Get119Err, ProcGet119Err,
};

class IFileSteps {
public:
    virtual ~IFileSteps() = default;
    // Whether the handler exists; a step slot without one stays empty and
    // the step list passes over it.
    virtual bool HasFileStep(TFileStep step) const = 0;
    // A sub-step: moves the step list with TfrmComu::NextState and returns
    // the state it set.
    virtual TSubRet RunFileStep(TFileStep step, const QByteArray& aAns) = 0;
};

struct TSessionServices {
    ISessionShell* Shell = nullptr;
    IFileSteps* FileSteps = nullptr;
};

// The registrations: assign a member to register, nullptr to withdraw.
TSessionServices& SessionServices();
