#pragma once
// TCAServer: the certificate server, an HTTP service of the broker that
// keeps what each customer signed. Verify sends one signed text with its
// signature in the form of the signing mode and raises unless the server
// confirms it; DWQFSCheckCA is the certificate login of second-broker mode.
// Both block the main thread for the HTTP call; neither retries.
#include <QString>
#include <memory>
#include <variant>

class TAccObj;
class TCert;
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

class TCAServer {
public:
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

    // Returns when the server confirms the text; otherwise throws ECertError
    // with the text to show.
    void Verify(const TCAObj& aObj, const QString& aTradeText);

    // Second-broker certificate login of one account (the e-key table's
    // DWQFSCheckCA): the certificate's status, then a signed login. Sets
    // the account's logined flag; a status that the certificate is about to
    // expire goes to the error list. Throws ECertError on failure.
    void DWQFSCheckCA(TAccObj* aObj, TCert* aCert);

private:
    TCert* CertOf(const TCAObj& aObj) const;
    void VerifyControl(const TCAObj& aObj, TCert* cert, const QString& aTradeText);
    void VerifySecondBroker(TCert* cert, const QString& aTradeText);
    void VerifyLibrary(TCert* cert, const QString& aTradeText);
    // Every stock and derivative account of the ID loses its certificate state.
    void FailAccountsOfID(const QString& aID, const QString& aMsg);
    // The second broker's words for a refusal reply.
    QString RefusalText(const QString& reply) const;

    ICertTable* table_;
    const TWenloIni& globals_;
    QString ekeyUrl_;
    std::unique_ptr<THTTP> FHttp;
};

// ---- Reading the server's replies ---------------------------------------------

// Second-broker replies: the digits right after the first marker (e.g.
// "rcode=") read as 0. "rcode=0" and "rcode=0||..." pass; "rcode=05" and a
// reply without the marker do not.
bool CodeAfterIsZero(const QString& reply, const QString& marker);
// Control mode: the code before the first "|"; -1 without one or when it is
// not a number.
int ControlReplyCode(const QString& reply);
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
