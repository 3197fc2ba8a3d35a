#pragma once
// The report streams: one long-lived socket per trade category that brings
// the exchange's acknowledgements and fills. Each record is answered,
// queued for the order worker ("O" acknowledgement, "M" fill, then the
// frame in the code page) and journalled; a watchdog per stream reconnects.
// Main thread.
#include <QByteArray>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>

#include "gateway/link/GateFrame.h"
#include "gateway/GatewayServices.h"
#include "gateway/link/GwSocket.h"
#include "model/core/TradeCategory.h"

class TfrmComu;
class TOdr;

// What the streams and the journal loaders ask of the shell: the journal
// and the report-loading window.
class IAckMatShell {
public:
    virtual ~IAckMatShell() = default;
    // Where the category's stream resumes: the journal's last line number
    // at start, raised by every larger number journalled since.
    virtual int LastLineno(TTradeCategory c) const = 0;
    // Journals one record (the frame as text).
    virtual void AddAckMat(TTradeCategory c, const QString& frame) = 0;
    // The report-loading window has closed.
    virtual bool LoadAckMatOK() const = 0;
    virtual void DispAckMatMsg(TTradeCategory c, const QString& text) = 0;
    // The stream is delivering: the window starts counting its records.
    virtual void StreamAnswered(TTradeCategory c) = 0;
    // The day's journal file of the category; any thread.
    virtual QString JournalFileName(TTradeCategory c) const = 0;
    // Opens the category's journal for appending; any thread.
    virtual void StartAckMat(TTradeCategory c) = 0;
    // Gives an order made from a report its change event (the views).
    virtual void HookOdr(TOdr* odr) = 0;
};
// GatewayServices().AckMatShell.
inline IAckMatShell* AckMatShell() { return GatewayServices().AckMatShell.Get(); }

// The futures and foreign-futures record handlers. frame is STX ... ETX in
// the code page; replay tells a record of the day's journal from a live one.
class IFtrAckMatHandlers {
public:
    virtual ~IFtrAckMatHandlers() = default;
    virtual void Ftr(const QByteArray& frame, bool isMatch, bool replay) = 0;
    virtual void ExFtr(const QByteArray& frame, bool isMatch, bool replay) = 0;
    // A frame of the XML futures gateway ("hello", "ackend", "ack") that
    // came on the futures stream or from its journal.
    virtual void FtrXmlResp(const QByteArray& frame) = 0;
};
// GatewayServices().FtrAckMatHandlers.
inline IFtrAckMatHandlers* FtrAckMatHandlers() { return GatewayServices().FtrAckMatHandlers.Get(); }

// The acknowledgement kind flag of STX + body + ETX: "O" for a new order,
// anything else (a blank when the text is too short) for a change or cancel.
QChar GetAckKind(const QByteArray& text, TTradeCategory c);

struct TAckMatSettings {
    bool PROXY = false;         // [Proxy] PROXY
    bool PROXYF = false;        // [Proxy] PROXYF: futures as XML over the proxy
    bool En077 = false;         // [Params] En077
    bool IsXML = false;         // [Params] IsXML
    int Product_NO = 0;         // [Params] Product_NO
    bool lates_Enabled = false; // [lates] lates_Enabled
    QString ResetTime;          // [Params] ResetTime "HHNN"
    // A connection attempt is given up after this many watchdog ticks.
    int ConnectTimeoutTicks = 30;
    // Ticks to wait before the next attempt after a failed one: doubles
    // from the first to the last.
    int FirstBackoffTicks = 1;
    int MaxBackoffTicks = 10;
};

class TAckMatStream : public QObject {
    Q_OBJECT
public:
    // Silence ticks after which a connected stream is dropped (30 s).
    static constexpr int kSilentTicks = 300;
    // A new attempt is made only after this many ticks without a connection.
    static constexpr int kRetryAfterTicks = 4;

    TAckMatStream(TfrmComu& comu, const TAckMatSettings& settings, TTradeCategory c);
    ~TAckMatStream() override;

    TTradeCategory Category() const { return cat_; }
    TGwSocket Socket;
    QTimer Watchdog; // 100 ms
    TFrameCutter Buf;
    int FAckMatTimeout = 0; // ticks since the last sign of life

    // Opens the socket and starts the watchdog.
    void Open();
    void Stop();
    void Connected();
    void Read();
    void Error(QAbstractSocket::SocketError code);
    void Disconnected();
    void WatchdogTick();
    // One whole frame as it came (STX ... ETX).
    void HandleFrame(const QByteArray& frame);

private:
    QString Tag() const; // "AckMat", "AckMatFtr", "AckMatExFtr"
    bool ProxyMode() const;
    void Log(const QString& text) const;
    void SendLogin();
    void Answer();
    void Record(const QByteArray& frame, bool xml);
    // Queues and journals a record (the XML futures gateway's: hands it to
    // its handler and journals it).
    void Apply(const QByteArray& frame, bool xml);
    void ApplyXmlGateway(const QByteArray& frame);
    // A record's line number when it is well formed, else 0 (logged and
    // listed); text is the frame as text.
    int WellFormed(const QByteArray& frame, const QString& text, bool xml);
    // Takes note of a record's line number (its ResumeLineno; 0 for none):
    // logs a gap when it opens and a gateway behind the journal.
    void SeeLineno(int lineno);
    void LoginAnswer(const QByteArray& frame, bool isXml);
    // An end of batch ("ackend") whose line is before the one asked for.
    void CheckBatchEnd(const QByteArray& frame);
    // The gateway's count of the day is behind the journal: one error line.
    void Behind(int gatewayLine);
    QByteArray ResumeElement() const;
    void Backoff();

    TfrmComu& comu_;
    const TAckMatSettings& settings_;
    const TTradeCategory cat_;
    int attemptTicks_ = 0;
    int waitTicks_ = 0;
    int backoff_ = 0;
    bool linked_ = false; // this connection got through
    // The login went out on this connection and its answer has not come:
    // only now is a "007" or "077" frame a login answer.
    bool loginSent_ = false;
    int high_ = 0; // the highest line number this connection has seen
    int resumeLine_ = -1;      // the line this connection asked to resume after
    bool behindShown_ = false; // the gateway behind was listed on this connection
};

// The three streams, one per category that has one.
class TAckMatStreams {
public:
    TAckMatStreams(TfrmComu& comu, const TAckMatSettings& settings);
    TAckMatSettings Settings;
    // nullptr for the emerging-stock category, which has no stream.
    TAckMatStream* Stream(TTradeCategory c) const;

private:
    std::array<std::unique_ptr<TAckMatStream>, kTradeCategoryCount> streams_;
};

// "<lineno='N'/>" and, when last1 is given, " last1='yyyymmdd'" inside.
QByteArray LinenoElement(int lineno, const QString& last1 = QString());
// The futures resume element's trading date: the "yyyymmdd" of now less
// the reset time of day when lates is on and the reset time ("HHNN") has
// not come yet today; empty otherwise.
QString LatesLast1(bool latesEnabled, const QString& resetTime, double nowUtc8);
