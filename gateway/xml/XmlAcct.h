#pragma once
// The XML futures gateway's account queries: the account query "acctinfo"
// (balances, positions, previous-day positions) and the sub-account query
// "subacclogin", sent over the proxy link or the account socket, and their
// replies turned into QEL's lines, positions and accounts. Main thread.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>

#include "gateway/GatewayServices.h"
#include "common/DateTime.h"

class TXAcc;
class TWenloXml;

// What the queries need of the link, the login and the windows.
class IXmlAcctHost {
public:
    virtual ~IXmlAcctHost() = default;
    // The next order sequence number; empty when none is left.
    virtual QString NextOdrSeqNo() = 0;
    // Queries go over the proxy link ([Proxy] PROXYF).
    virtual bool ProxyF() const = 0;
    virtual QString Fcm_no(const QString& aBranchID) const = 0;
    virtual QString LoginID() const = 0;
    // The login dialog's sub-trader field.
    virtual QString SubTrader() const = 0;
    // A refused sub-account login.
    virtual void LoginErr(const QString& text) = 0;
    // The sub-accounts are in: the login goes on with the base-data loading.
    virtual void CreateExeLogin01() = 0;
    // The link's markers of the queries in flight.
    virtual void SetF218(TXAcc* acc, TDateTime date) = 0;
    virtual void SetF219(TXAcc* acc) = 0;
    virtual void SetF213(TXAcc* acc) = 0;
    // [Params] billdate213: previous-day rows settling after Last1 are skipped.
    virtual bool Billdate213() const = 0;
    // The margin and profit-and-loss window's lines.
    virtual void ReloadGridXPL(const QStringList& lines) = 0;
    // The position-query window, when it shows the account.
    virtual void ReloadGridXHolds(TXAcc* acc, const QStringList& lines) = 0;
};

// A decimal text as a fixed-width field with aDec implied decimals, zeros
// on the left, a minus sign first: -12.5 in 14/2 is "-0000000001250".
// Never cuts the integer part.
QString FixNum(const QString& aText, int aWidth, int aDec);

// The value of attribute aName in a raw element text.
QString GetCmdXml(const QString& aText, const QString& aName);

class TXmlAcct : public IXmlAcctSink {
public:
    explicit TXmlAcct(IXmlAcctHost& host);

    // Queries one account; aStyle is the range of lists asked for. Requests
    // are built at least 200 ms apart on the program clock: one asked sooner
    // waits and goes out from a timer, in order.
    bool GetAcctinfo(TXAcc* aXAcc, const QString& aStyle) override;
    void GetFtrSubacc() override;
    // Builds and sends what is due now; called by the timer, and by tests
    // that drive the clock.
    void SendDue();
    qsizetype Waiting() const { return waiting_.size(); }

    void Proc802(const QByteArray& frame, const QByteArray& lastSent) override;
    void ProcFtrSubacc(const TWenloXml& xml) override;
    void ProcFtrbaltlist(const TWenloXml& xml) override;
    void ProcFtrposilist(const TWenloXml& xml) override;
    void ProcFtrbestsumlist01(const TWenloXml& xml) override;

    // The lines of a reply, as the windows get them.
    static QStringList BalanceLines(const TWenloXml& xml);
    static QStringList PositionLines(const TWenloXml& xml);
    // The account query element of an account.
    static QString AcctinfoElement(TXAcc* aXAcc, const QString& aStyle, const QString& seqNo);

    // The ranges of the two account queries.
    static const QString RangePL;
    static const QString RangeHold;

private:
    struct TAsked {
        QString branch, accNo, style;
    };
    TXAcc* AccOfReply(const TWenloXml& xml, bool byFtrBranch) const;
    void Send(const QString& element);

    IXmlAcctHost& host_;
    QList<TAsked> waiting_;
    int64_t lastBuiltMs_ = INT64_MIN; // GetTimeAcctinfo, in program-clock milliseconds
    QTimer timer_;
    // The accounts of the requests sent, by sequence number; the oldest go
    // once the table is full.
    QHash<QString, TAsked> sent_;
    QStringList sentOrder_;
};
