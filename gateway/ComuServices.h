#pragma once
// What the gateway link asks of the areas around it: the shell (login state,
// boxes, the progress window, the orderly stop), the gateway session's
// request builders and reply parsers, the order worker and the XML futures
// gateway. Each registers in ComuServices() while it exists; tests register
// their own. Without a registration a request builds empty, a reply is not
// parsed, a box goes to the error list and the orderly stop is only logged.
// Main thread.
#include <QByteArray>
#include <QString>
#include <QStringList>

class TAccObj;
class TOdr;
class TStk;
class TWenloXml;
class TXAcc;

// The session's request builders, by name. Each gives the framed request
// (STX ... ETX LF) in the code page.
enum class TGwReq {
    Req000, Req001, Req004, Req004Xml, Req005, Req006, Req007, Req077, Req113,
    Req119OtcT30, Req119TseT30, Req119T32, Req119EStk, Req119SADNPER, Req119RAHSTB,
    Req119MHSTB, Req119RAHRPC, Req119OtcT40, Req119TseT40, Req119T45, Req119Err,
    Req119P09FT, Req119P09OT, Req119P08FT, Req119P08OT,
    Req213, Req218, Req219, Req233, Req513,
};

// The session's reply parsers, by name. Each takes the whole frame, STX to
// ETX, without LF.
enum class TGwProc {
    Proc000, SktELoginRead, ProcGetTradingDayXml01, ProcGetSASTCT, ProcGet006, Proc077,
    ProcGet113,
    ProcGetOtcT30, ProcGetTseT30, ProcGet119T32, ProcGetEStk, ProcGetSADNPER, ProcGetRAHSTB,
    ProcGetMHSTB, ProcGetRAHRPC, ProcGetOtcT40, ProcGetTseT40, ProcGet119T45, ProcGet119Err,
    ProcGetP09FT, ProcGetP09OT, ProcGetP08FT, ProcGetP08OT,
    ProcGetXHold0, ProcGetXHold1, ProcGetXPL, ProcGetXHold, ProcGet233, ProcGet308, ProcGet513,
    Proc862,
};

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
    virtual bool GetAcctinfo(TXAcc* /*xacc*/, const QString& /*range*/) { return false; }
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

struct TComuServices {
    IComuShell* Shell = nullptr;
    IGatewaySession* Session = nullptr;
    IOrderWorker* Worker = nullptr;
    IComuXml* ComuXml = nullptr;
    IAcctQueryViews* AcctViews = nullptr;
};

// The registrations: assign a member to register, nullptr to withdraw.
TComuServices& ComuServices();

// The main window's checks of a new derivative order and the certificate
// queue, as the send steps ask them.
class IXOdrSendChecks {
public:
    virtual ~IXOdrSendChecks() = default;
    // The account is a parent account, where no order may go.
    virtual bool ChkSuperAcc(TAccObj* acc) = 0;
    // False refuses the account, without a word of its own.
    virtual bool ChkESCapi(TAccObj* acc) = 0;
    // False refuses the login, after the check told the person why.
    virtual bool ChkAllAcc() = 0;
    // Orders of the account need its certificate.
    virtual bool ChkKey(TAccObj* acc) = 0;
    // Queues a text to sign with the account's certificate object; nothing
    // when the account has none.
    virtual void NewCAOdr(TAccObj* acc, const QString& caText) = 0;
};

// nullptr withdraws; without checks every order passes and nothing is signed.
void SetXOdrSendChecks(IXOdrSendChecks* checks);
IXOdrSendChecks* XOdrSendChecks();
// The account refusals both derivative send paths give, each also put on
// the error list; empty when the account passes. A parent account:
QString SuperAccRefusal(IXOdrSendChecks& checks, TAccObj* acc);
// An account whose orders need a certificate that is not set or whose
// electronic password is not verified yet:
QString KeyRefusal(const TAccObj& acc);

// The order hub's new stock order, for a repricing that a quantity change
// completes: the rest of the order goes again at its new price.
class IStkReprice {
public:
    virtual ~IStkReprice() = default;
    // A new order like odr (side, account, stock, order type, session, time
    // in force, price type) for qty at odr.NewPrice, in odr.ChgPriceGroup.
    virtual void SendRepricedOdr(const TOdr& odr, int qty) = 0;
};

// nullptr withdraws; without it a repricing only ends.
void SetStkReprice(IStkReprice* reprice);
IStkReprice* StkReprice();
