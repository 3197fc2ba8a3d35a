#pragma once
// Between the XML futures gateway's sockets (frmComuXml) and what handles
// their traffic: the report handling, the account queries and the route the
// account queries go out on. Each side registers in ComuXmlServices() while
// it exists; tests register doubles. Main thread.
#include <QByteArray>
#include <QString>

class TWenloXml;
class TXAcc;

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
    Proxy,   // framed STX ... ETX on the proxy link's queue, sent at once
    Socket,  // queued for the account socket, one request per connection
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

struct TComuXmlServices {
    IXmlReportSink* Reports = nullptr;
    IXmlAcctSink* Acct = nullptr;
    IXmlAcctRoute* AcctRoute = nullptr;
};

// The registrations: assign a member to register, nullptr to withdraw.
TComuXmlServices& ComuXmlServices();
