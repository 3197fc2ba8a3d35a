#pragma once
// What the gateway asks of the areas around it, and every slot it keeps for
// them. The link asks the shell (login state, boxes, the progress window,
// the orderly stop), the session's request builders and reply parsers, the
// order worker and the XML futures gateway; the session (login, host time,
// trading day, the login step list) asks the login dialog and its progress
// window, the main window's host time and caption, the certificate form and
// dialogs, the base-file loader window and the reference-file loaders that
// run as login steps; the XML futures gateway's sockets and what handles
// their traffic reach each other; the send steps ask the main window's
// checks and the order hub; the report streams ask the journal, the
// handlers and the main window; the quick-trade windows and the account
// views ask the link. Each fills its slot in GatewayServices()
// with a TRegistration while it exists; tests register their own.
//
// Without a registration a request builds empty, a reply is not parsed, a
// box goes to the error list and the orderly stop is only logged; the login
// fields read empty, a login error is logged and listed, the windows are
// left out and the reference-file steps pass. Main thread.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "common/DateTime.h"
#include "common/Registration.h"
#include "gateway/session/ExeLogin.h"
#include "model/trading/AccountGate.h"

class TAcc;
class TAccObj;
class TOdr;
class TStk;
class TWenloXml;
class TXAcc;
class TXOdr;

// The session's request builders, by name. Each gives the framed request
// (STX ... ETX LF) in the code page.
// clang-format off
enum class TGwReq {
    Req000, Req001, Req004, Req004Xml, Req005, Req006, Req007, Req077, Req113,
    Req119OtcT30, Req119TseT30, Req119T32, Req119EStk, Req119SADNPER, Req119RAHSTB,
    Req119MHSTB, Req119RAHRPC, Req119OtcT40, Req119TseT40, Req119T45, Req119Err,
    Req119P09FT, Req119P09OT, Req119P08FT, Req119P08OT,
    Req213, Req218, Req219, Req233, Req513,
};
// clang-format on

// The session's reply parsers, by name. Each takes the whole frame, STX to
// ETX, without LF.
// clang-format off
enum class TGwProc {
    Proc000, SktELoginRead, ProcGetTradingDayXml01, ProcGetSASTCT, ProcGet006, Proc077, Proc007,
    ProcGet113,
    ProcGetOtcT30, ProcGetTseT30, ProcGet119T32, ProcGetEStk, ProcGetSADNPER, ProcGetRAHSTB,
    ProcGetMHSTB, ProcGetRAHRPC, ProcGetOtcT40, ProcGetTseT40, ProcGet119T45, ProcGet119Err,
    ProcGetP09FT, ProcGetP09OT, ProcGetP08FT, ProcGetP08OT,
    ProcGetXHold0, ProcGetXHold1, ProcGetXPL, ProcGetXHold, ProcGet233, ProcGet308, ProcGet513,
    Proc862,
};
// clang-format on

// The gateway session: login, host time, trading day, reference files and
// account queries.
class IGatewaySession {
public:
    virtual ~IGatewaySession() = default;
    // obj is the account of a 233 query, else nullptr. Empty when nothing
    // can be built.
    virtual QByteArray BuildReq(TGwReq req, TAccObj* obj) = 0;
    virtual void ProcReply(TGwProc proc, const QByteArray& frame) = 0;
    // Asks the IP-echo address for the machine's external address.
    virtual void GetExternalIP() = 0;
    // The login request the base-file loader window replays on its own links.
    virtual void SetReq077Str(const QByteArray& req) = 0;
};

// The shell: the main window, the login dialog and its windows, the
// developer window.
class IComuShell {
public:
    virtual ~IComuShell() = default;
    virtual bool Logined() const = 0;
    // The orderly stop.
    virtual void doTerminat(const QString& aMsg, bool isSaveINI) = 0;
    // A box with an OK button; returns once it is closed.
    virtual void ShowMessage(const QString& text) = 0;
    // Starts another QEL from the program folder: the link restarts the
    // program when the gateway has been silent too long.
    virtual void StartNewQEL() = 0;
    // The login progress window.
    virtual bool LoginStatusShowing() const = 0;
    virtual void LoginStatusAddErr(const QString& text) = 0;
    virtual void CloseLoginStatus() = 0;
    // The developer window's log (a window, never a file).
    virtual void DebugLog(const QString& text) = 0;
    // Starts the login dialog's time-out timer.
    virtual void StartLoginTimeOut(int msec) = 0;
};

// The order worker that applies queued order replies on the main thread.
class IOrderWorker {
public:
    virtual ~IOrderWorker() = default;
    // Creates the worker when there is none, else resumes it when it sleeps.
    virtual void ChkPThread() = 0;
};

// The XML futures gateway's handlers.
class IComuXml {
public:
    virtual ~IComuXml() = default;
    // An order reply ("<ordret").
    virtual void ProcOrder(const QByteArray& frame) = 0;
    // The lists of an account-query reply; the reply is loaded with its
    // reply node named "root".
    virtual void ProcFtrSubacc(const TWenloXml& xml) = 0;
    virtual void ProcFtrbaltlist(const TWenloXml& xml) = 0;
    virtual void ProcFtrposilist(const TWenloXml& xml) = 0;
    virtual void ProcFtrbestsumlist01(const TWenloXml& xml) = 0;
    // Asks the XML futures gateway for lists of an account ("acctobj,..."):
    // false when nothing was sent.
    virtual bool GetAcctinfo(TXAcc* xacc, const QString& range) = 0;
};

// The windows and settings that the account-query replies reach.
class IAcctQueryViews {
public:
    virtual ~IAcctQueryViews() = default;
    // The position-query window: its account (nullptr when closed), and
    // its grid cleared or filled from 219 lines.
    virtual TXAcc* XHoldsAcc() const = 0;
    virtual void ClearXHolds() = 0;
    virtual void ReloadGridXHolds(const QStringList& lines) = 0;
    // The profit-and-loss window: one more entry (AccNo6 + U+F8F8 + the
    // reply's lines), shown on its timer.
    virtual void AddXPL(const QString& entry) = 0;
    // The foreign positions window.
    virtual TXAcc* XExHoldsAcc() const = 0;
    virtual void ReloadGridXExHolds() = 0;
    // Every quick-trade window refreshes its foreign-futures margin panel.
    virtual void UpdateExXPL(TXAcc* xacc) = 0;
    // Subscribes the stock's quotes; tag is only logged.
    virtual void SubscribeStk(TStk* stk, const QString& tag) = 0;
    // [Config] FtrAve: positions take their average from today's records,
    // not from the 219 reply.
    virtual bool FtrAve() const = 0;
    // [Config] G233Confirm: a one-key optimisation that went through is listed.
    virtual bool G233Confirm() const = 0;
    // An error-list line of a kind ("F" order refusals, "E" warnings).
    virtual void AddErrKind(const QString& kind, const QString& text) = 0;
};

// The order entry's account checks of a new derivative order, as the send
// steps ask them, and the certificate queue.
class IXOdrSendChecks : public IAccountChecks {
public:
    // Queues a text to sign with the account's certificate object; nothing
    // when the account has none.
    virtual void NewCAOdr(TAccObj* acc, const QString& caText) = 0;
};

// The account refusal both derivative send paths give, put on the error
// list unless its check listed it; empty when the account may order.
QString XOdrAccountRefusal(const IXOdrSendChecks& checks, const TAccObj* acc);

// The order hub's new stock order, for a repricing that a quantity change
// completes: the rest of the order goes again at its new price.
class IStkReprice {
public:
    virtual ~IStkReprice() = default;
    // A new order like odr (side, account, stock, order type, session, time
    // in force, price type) for qty at odr.NewPrice, in odr.ChgPriceGroup.
    virtual void SendRepricedOdr(const TOdr& odr, int qty) = 0;
};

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
    TAccObj* Acc = nullptr; // column 1
    bool HasCert = false;   // column 0 holds a certificate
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
    virtual void ResetLoginTimeout() = 0;
    // The remembered password is forgotten.
    virtual void ForgetLastLoginPW() = 0;

    // ---- The progress window (LoginStatusShowing of IComuShell says
    // whether it exists) ---------------------------------------------------------
    virtual void LoginStatusAddProgress(const QString& text) = 0;
    virtual void LoginStatusAddOK() = 0;
    // A tick ("...") on the last progress line: one more second waited.
    virtual void LoginStatusAddP() = 0;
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
// clang-format off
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
// clang-format on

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

// The report handling: one acknowledgement frame at a time, as the order
// worker takes them from the report queue, oldest first.
class IXmlReportSink {
public:
    virtual ~IXmlReportSink() = default;
    // Applies one raw report frame (STX ... ETX); a fill that waited for the
    // order this frame creates is applied right after it.
    virtual void ProcNewXOdr(const QString& line) = 0;
};

// The account queries: what the link asks for, and the replies.
class IXmlAcctSink {
public:
    virtual ~IXmlAcctSink() = default;
    // Asks for lists of an account ("acctobj,..."): false when the request
    // cannot go (no account, no route registered).
    virtual bool GetAcctinfo(TXAcc* xacc, const QString& range) = 0;
    // Asks for the login's futures sub-accounts ("subacclogin").
    virtual void GetFtrSubacc() = 0;
    // A reply frame (STX ... ETX) of the account socket; lastSent is the
    // request element that connection carried.
    virtual void Proc802(const QByteArray& frame, const QByteArray& lastSent) = 0;
    // The lists of a reply that came over the proxy link, loaded with its
    // reply node named "root".
    virtual void ProcFtrSubacc(const TWenloXml& xml) = 0;
    virtual void ProcFtrbaltlist(const TWenloXml& xml) = 0;
    virtual void ProcFtrposilist(const TWenloXml& xml) = 0;
    virtual void ProcFtrbestsumlist01(const TWenloXml& xml) = 0;
};

// Where an account request goes.
enum class TXmlAcctPath {
    Proxy,  // framed STX ... ETX on the proxy link's queue, sent at once
    Socket, // queued for the account socket, one request per connection
};

// The sending side of the account queries.
class IXmlAcctRoute {
public:
    virtual ~IXmlAcctRoute() = default;
    // Sends one request element (no framing, text). On the socket path the
    // element is queued and the socket opened; false when the socket was
    // already open, so the element waits behind the one in flight.
    virtual bool SendAcct(const QString& element, TXmlAcctPath path) = 0;
};

// What the quick-trade windows and the account views ask of the link.
class IGatewayLink {
public:
    virtual ~IGatewayLink() = default;
    // A stock account's holdings (113, or 513 with the XML gateway); while
    // one is out another is only logged, and in demo the demo file is read.
    virtual void QueryHoldings(TAcc* acc) = 0;
    // A derivative account's positions (219) and profit and loss (218 or
    // 225, as of date).
    virtual void GetXHold(TXAcc* xacc) = 0;
    virtual void GetXPL(TXAcc* xacc, TDateTime date) = 0;
    // The one-key optimisation of an account's margin (233).
    virtual void Get233(TXAcc* xacc) = 0;
    // The error detail of a refused order (308).
    virtual void Get308(TXOdr* xodr) = 0;
    // A foreign-account reply; forAcc: read from a file, taken for that
    // account whatever command it answers (nullptr: as the reply says).
    virtual void Proc862(const QByteArray& reply, TXAcc* forAcc) = 0;
    // The quick-trade setting "回報錯誤不跳錯誤窗".
    virtual void SetEnOdrErr(bool on) = 0;
};

// Declared with the units that use them.
class IOdrWorkSteps;      // gateway/orders/ProcOdrsThread.h
class IXReportShell;      // gateway/reports/FtrAckMat.h
class IAckMatShell;       // gateway/reports/AckMatStreams.h
class IFtrAckMatHandlers; // gateway/reports/AckMatStreams.h

// The gateway's slots.
struct TGatewayServices {
    // The link's.
    TSlot<IComuShell> ComuShell{"gateway", "ComuShell"};
    TSlot<IGatewaySession> Session{"gateway", "Session"};
    TSlot<IOrderWorker> Worker{"gateway", "Worker"};
    TSlot<IComuXml> ComuXml{"gateway", "ComuXml"};
    TSlot<IAcctQueryViews> AcctViews{"gateway", "AcctViews"};
    // What the windows ask of the link; empty before the link exists.
    TSlot<IGatewayLink> Link{"gateway", "Link"};
    // The session's.
    TSlot<ISessionShell> SessionShell{"gateway", "SessionShell"};
    TSlot<IFileSteps> FileSteps{"gateway", "FileSteps"};
    // The XML futures gateway's.
    TSlot<IXmlReportSink> XmlReports{"gateway", "XmlReports"};
    TSlot<IXmlAcctSink> XmlAcct{"gateway", "XmlAcct"};
    TSlot<IXmlAcctRoute> XmlAcctRoute{"gateway", "XmlAcctRoute"};
    // The send steps': without checks every order passes and nothing is
    // signed; without the repricing one only ends.
    TSlot<IXOdrSendChecks> XOdrSendChecks{"gateway", "XOdrSendChecks"};
    TSlot<IStkReprice> StkReprice{"gateway", "StkReprice"};
    // The order worker's and the report streams'.
    TSlot<IOdrWorkSteps> OdrWorkSteps{"gateway", "OdrWorkSteps"};
    TSlot<IXReportShell> XReportShell{"gateway", "XReportShell"};
    TSlot<IAckMatShell> AckMatShell{"gateway", "AckMatShell"};
    TSlot<IFtrAckMatHandlers> FtrAckMatHandlers{"gateway", "FtrAckMatHandlers"};
};

TGatewayServices& GatewayServices();

inline IGatewayLink* GatewayLink() { return GatewayServices().Link.Get(); }
inline IXOdrSendChecks* XOdrSendChecks() { return GatewayServices().XOdrSendChecks.Get(); }
inline IStkReprice* StkReprice() { return GatewayServices().StkReprice.Get(); }
