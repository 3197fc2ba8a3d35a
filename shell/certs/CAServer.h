#pragma once
// TCAServer: the certificate server, an HTTP service of the broker that
// keeps what each customer signed. Verify sends one signed text with its
// signature in the form of the signing mode and raises unless the server
// confirms it; DWQFSCheckCA is the certificate login of second-broker mode.
// Neither retries. Texts are signed, logged and judged on the main thread;
// each HTTP exchange runs on a thread of its own with a total deadline, and
// its answer comes back to the main thread through the event loop.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <variant>

class TAccObj;
class TCert;
class QObject;
class THTTP;
class TOdr;
class TWenloIni;
class TXAcc;
class TXOdr;

// What a verification names: the certificate itself, or an order or a
// derivative account whose certificate the e-key table keeps.
using TCAObj = std::variant<TCert*, TOdr*, TXOdr*, TXAcc*>;

// The e-key table, as the certificate server needs it.
class ICertTable {
public:
    virtual ~ICertTable() = default;
    // The certificate of the first row of the account; nullptr when none.
    virtual TCert* AccCert(const TAccObj* aAcc) const = 0;
    // Every row whose account has this holder ID loses its certificate,
    // shows aMsg as its status and gets empty path and PIN; then the table
    // is written to its file and its columns resized. The running
    // verification touches no certificate after this call, but the table
    // must keep a dropped certificate alive until it returns.
    virtual void FailCertRows(const QString& aID, const QString& aMsg) = 0;
};

// One exchange with the server as the worker thread hands it back.
struct TCAAnswer {
    bool Answered = false; // a response header arrived
    bool Raised = false;   // the HTTP client could not be made (Error says why)
    int Status = 0;
    QString StatusLine;
    QByteArray Body; // empty unless the whole answer arrived
    QString Error;   // why the exchange did not run to its end; empty when it did
    // The whole answer arrived, whatever its status.
    bool Whole() const { return Answered && Error.isEmpty() && !Raised; }
    // A whole answer with a 2xx status: only such a body is read for a verdict.
    bool Success() const { return Whole() && Status >= 200 && Status < 300; }
    // The HTTP layer's words for an exchange that is not a success.
    QString FailureText() const;
};

// The end of a verification: nullptr on success, else the failure raised.
using TCADone = std::function<void(std::exception_ptr failure)>;

class TCAServer {
public:
    // The longest one exchange may take, redirects included: a server that
    // never answers or drips its answer ends there as unanswered.
    static constexpr int kExchangeMs = 30000;

    // Library mode's address: [QELServer] shttps + "://" + [Ekey] ip of
    // "QEL.ini" + the verification path.
    static QString EKeyVerifyUrl(const TWenloIni& qel, const QString& shttps);
    // The sample order text demo mode verifies in library mode.
    static const QString DemoTradeText;

    // table finds the certificates (may be null: only certificates
    // themselves can then be verified); globals is "QELGlobals.ini", whose
    // [CAErrMsg] gives the second broker's texts; ekeyUrl is library mode's
    // address. The HTTP client has no proxy and the default user agent.
    TCAServer(ICertTable* table, const TWenloIni& globals, const QString& ekeyUrl);
    ~TCAServer();
    TCAServer(const TCAServer&) = delete;
    TCAServer& operator=(const TCAServer&) = delete;

    // Starts verifying the text; done runs on the main thread with the
    // outcome (ECertError with the text to show on failure), at once when
    // nothing is sent. aObj must outlive the call to done.
    void VerifyAsync(const TCAObj& aObj, const QString& aTradeText, TCADone done);
    // Second-broker certificate login of one account (the e-key table's
    // DWQFSCheckCA): the certificate's status, then a signed login. Sets
    // the account's logined flag; a status that the certificate is about to
    // expire goes to the error list. aObj and aCert must outlive done.
    void DWQFSCheckCAAsync(TAccObj* aObj, TCert* aCert, TCADone done);

    // The same, returning when the outcome is known (throws ECertError on
    // failure). The event loop runs meanwhile, without the person's input:
    // timers, sockets and reports go on. When the program stops meanwhile
    // the exchange is cancelled and fails as unanswered.
    void Verify(const TCAObj& aObj, const QString& aTradeText);
    void DWQFSCheckCA(TAccObj* aObj, TCert* aCert);

    // Exchanges running now.
    qsizetype Pending() const { return qsizetype(exchanges_.size()); }
    // For tests: the total deadline of later exchanges.
    int ExchangeMs = kExchangeMs;

private:
    struct TExchange;
    using TThen = std::function<void(const TCAAnswer&)>;

    TCert* CertOf(const TCAObj& aObj) const;
    void VerifyControl(const TCAObj& aObj, TCert* cert, const QString& aTradeText, TCADone done);
    void VerifySecondBroker(TCert* cert, const QString& aTradeText, TCADone done);
    void VerifyLibrary(TCert* cert, const QString& aTradeText, TCADone done);
    // Every stock and derivative account of the ID loses its certificate state.
    void FailAccountsOfID(const QString& aID, const QString& aMsg);
    // The second broker's words for a refusal reply.
    QString RefusalText(const QString& reply) const;

    // Runs one GET (body null) or POST on a thread of its own; then runs on
    // the main thread with the answer. What then raises goes to done.
    void Send(const QString& url, const QByteArray* body, TThen then, TCADone done);
    void Finish(std::uint64_t id);
    // Waits in a local event loop for started to call its done.
    void Wait(const std::function<void(TCADone)>& started);
    // Every exchange's answer taken now, in turn; with cancel (the program
    // stops) each is cancelled first and nothing more goes out.
    void FinishAllNow(bool cancel);

    ICertTable* table_;
    const TWenloIni& globals_;
    QString ekeyUrl_;
    std::unique_ptr<QObject> context_;
    std::map<std::uint64_t, std::unique_ptr<TExchange>> exchanges_;
    std::uint64_t nextId_ = 0;
    bool stopping_ = false;
};

// ---- Reading the server's replies ---------------------------------------------

// Second-broker replies: the digits right after the first marker (e.g.
// "rcode=") are all zeros. "rcode=0", "rcode=00" and "rcode=0||..." pass;
// "rcode=05" (a refusal code), "rcode=" and a reply without the marker do
// not.
bool CodeAfterIsZero(const QString& reply, const QString& marker);
// Control mode: the code before the first "|"; -1 without one or when it is
// not a number.
int ControlReplyCode(const QString& reply);
// Control mode's success: the code before the first "|" is 0.
bool ControlReplyPasses(const QString& reply);
// A second-broker refusal: the code runs from the first "=" to the "||"
// after it (or the end); the server's own words from the first "||" on
// ("||" included), empty without one.
struct TCARefusal {
    QString Code;
    QString Rest;
};
TCARefusal ReadRefusal(const QString& reply);
// The status of a second-broker status reply: the two characters after the
// first "CASTATUS=" of the upper-cased reply; empty without one.
QString CAStatusCode(const QString& reply);
// Library mode: the 4 characters after the first "=", or the first 4 of a
// reply without one.
QString EKeyResult(const QString& reply);
// Library mode's success: that result is "0000".
bool EKeyResultPasses(const QString& reply);
