#pragma once
// What the XML futures gateway's form hands on and what it offers: the
// report handling takes each report line, the account queries take each
// account reply and send their requests through the form. Main thread.
#include <QByteArray>
#include <QString>

class TWenloXml;

// Applies one report line of the stream (an "ack" frame).
class IXmlReportSink {
public:
    virtual ~IXmlReportSink() = default;
    virtual void ProcNewXOdr(const QString& line) = 0;
};

// Takes one reply of the account socket, STX to ETX.
class IXmlAcctSink {
public:
    virtual ~IXmlAcctSink() = default;
    virtual void Proc802(const QByteArray& frame) = 0;
    // The lists of a reply that came over the proxy link, loaded with its
    // reply node named "root".
    virtual void ProcFtrSubacc(const TWenloXml& xml) = 0;
    virtual void ProcFtrbaltlist(const TWenloXml& xml) = 0;
    virtual void ProcFtrposilist(const TWenloXml& xml) = 0;
    virtual void ProcFtrbestsumlist01(const TWenloXml& xml) = 0;
};

// Sends one account request element: over the proxy link or on the
// account socket, one request per connection.
class IXmlAcctRoute {
public:
    virtual ~IXmlAcctRoute() = default;
    virtual void SendAcctReq(const QString& element) = 0;
    // The request last sent on the account socket.
    virtual QString LastAcc() const = 0;
};

struct TComuXmlServices {
    IXmlReportSink* Reports = nullptr;
    IXmlAcctSink* Acct = nullptr;
    IXmlAcctRoute* Route = nullptr;
};

// The registrations: assign a member to register, nullptr to withdraw.
TComuXmlServices& ComuXmlServices();
