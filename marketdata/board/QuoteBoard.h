#pragma once
// The quote board (TFrmQuotations): the program's own quote links to the
// broker's quote servers (listed stocks, emerging stocks, futures and
// options) when the feed flag is off. Subscriptions arrive through the
// facade's queues, 30 ms send timers turn them into requests, and every reply
// updates a shared instrument and puts it on the dispatch queue. One hidden
// instance, made at login; main thread.
#include "common/InstanceSlot.h"
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include "common/Registration.h"
#include "marketdata/mcast/FtrRecordDecoder.h"
#include "marketdata/mcast/McastFraming.h"
#include "marketdata/MarketDataServices.h"

class QTcpSocket;
class QTimer;
class RUDPX;
class TFrmQuotations;
class TFtrQuotaQThread;
class TFtrQuoteDecodeThread;
class TNodeRing;
class TStkQuotaList;
class TStkQuotaQThread;
class TStkQuoteDecodeThread;
class TWenloIni;

// The program's quote board; nullptr while there is none.

// Received text longer than this without an ETX is not a frame: it is dropped.
inline constexpr qsizetype kQuoteFrameLimit = 64 * 1024;

// Cuts the frames (STX to ETX inclusive) off the front of buf and hands each
// to onFrame, in order; what is left is the start of a frame still arriving.
// Bytes before an STX are dropped. Returns true when an unfinished frame
// passed kQuoteFrameLimit and was dropped.
bool CutQuoteFrames(QByteArray& buf, const std::function<void(QByteArrayView)>& onFrame);
// Not a quote: "OK", "HELLO" (blanks and control characters round them
// aside), and anything with "ERROR".
bool IsQuoteReply(const QString& frame);
// The fields of a futures reply once "||" became "|" and STX is gone; the
// servers number them from 1 (the kind), the list from 0.
QStringList FtrReplyFields(const QString& aAck);

// Pending futures replies, the newest per product, in the order of each
// product's first pending reply.
class TOCXList {
public:
    // Keeps an "A1" or "OCX" reply: in place of a pending one for the same
    // product, else at the end while the replies kept stay within the bound
    // of characters; false when it was not kept for the bound.
    bool AddFtrOpt(const QString& aAck);
    static constexpr qsizetype kCharLimit = 16 * 1024 * 1024;
    // The reply of entry Inx, removed; empty past the end.
    QString DelFtrOpt(int Inx);
    // Entry of the product id, -1 when none.
    int FindFtrOpt(const QString& id) const;
    int Count() const { return int(entries_.size()); }

private:
    struct TEntry {
        QString Id, Ack;
    };
    std::deque<TEntry> entries_;
    // Product id -> position counted from the first entry ever kept, so taking
    // the first entry moves no other.
    QHash<QString, qint64> index_;
    qint64 removed_ = 0;
    qsizetype chars_ = 0;
};

QEL_INSTANCE_SLOT("marketdata", TFrmQuotations, frmQuotations)

class TFrmQuotations : public QObject, public IQuoteBoardSource {
    Q_OBJECT
public:
    // The links of the board; each has its own server, socket and timers.
    enum TLinkKind { lkStk, lkEStk, lkFtr };

    // globals: "QELGlobals.ini" ([Quotations], [Params]); qel: "QEL.ini".
    // Both outlive the form. Runs FormCreate and fills the QuoteBoard slot.
    TFrmQuotations(TWenloIni& globals, TWenloIni& qel, QObject* owner = nullptr);
    ~TFrmQuotations() override;

    void FormCreate();

    // IQuoteBoardSource
    void AddStk(TStk* aStk) override;
    void AddFtrOpt(TFtrOpt* aFtrOpt) override;

    // A stock reply of the listed or the emerging link.
    void DecodeStkReply(const QString& aAck);
    void DecodeEStkReply(const QString& aAck);
    // One futures reply applied.
    void ProcFtrQuote(const QString& aAck);
    // The first pending futures reply applied; false when none waits.
    bool ProcessFtrReply();
    // A futures reply for a product the lists know (a spread: both legs);
    // its id.
    bool KnownFtrReply(const QString& aAck, QString& id) const;
    // The futures request of one product; empty when it has no id.
    static QString FtrRequestId(TFtrOpt* aFtrOpt);

    bool Qlogdetail = false;
    bool EnOCX = false, EnQMK = false, EnMKT = true;
    TOCXList OCXFtrList;

    // One quote link: the settings, the socket and its two timers.
    struct TLink {
        TLink(TLinkKind kind, QString name) : Kind(kind), Name(std::move(name)) {}
        TLinkKind Kind;
        QString Name; // "SktQuote", "ESktQuote", "FtrQuote"
        QString IP;
        int Port = 0;
        int Timeout = 0; // watch ticks without a connection
        bool Connecting = false;
        QByteArray Buf;
        QTcpSocket* Socket = nullptr;
        QTimer* Watch = nullptr; // 10 ms connect watch
        QTimer* Send = nullptr;  // 30 ms send timer
        bool FirstSend = false;  // futures with EnOCX: the prefix goes next
        qint64 Replies = 0;      // replies read; logged in blocks without the detail switch
    };
    // Replies of a link between two lines of its count.
    static constexpr qint64 kRepliesPerCountLine = 10000;
    void LogReplyCount(TLink& link);
    TLink SktQuote{lkStk, QStringLiteral("SktQuote")};
    TLink ESktQuote{lkEStk, QStringLiteral("ESktQuote")};
    TLink FtrQuote{lkFtr, QStringLiteral("FtrQuote")};

    // ---- Multicast (QuoteBoardMcast.cpp) ----
    // The stock and the futures receiver with their rings, stream buffers,
    // decode threads and record workers; made once, opened from the settings.
    void OpenStkMulticast();
    void OpenFtrMulticast();
    // The receivers' handlers, on their reading threads: into the ring.
    void StkRUDPRcvdDaTa(const char* buf, int len);
    void FtrRUDPRcvdDaTa(const char* buf, int len);
    // One framing step of each stream (main thread); false when no datagram waited.
    bool FrameStkRecords();
    bool FrameFtrRecords();
    // The futures record worker's step: every queued record to
    // DecodeFtrMessage, in order; sTm is the time of its last "F:" line.
    void ProcessFtrRecords(int64_t& sTm);
    // Futures records waiting for the worker; any thread.
    int FtrRecordCount() const { return ftrRecordCount_.load(std::memory_order_acquire); }

    // 2 from the trading date [Quotations] ftr_chgdate on, else 0.
    int FtrHeadOffset = 0;
    std::unique_ptr<RUDPX> StkRUDP, FtrRUDP;
    std::unique_ptr<TNodeRing> StkRing, FtrRing;
    // The record the last datagram left cut short, waiting for the next one.
    QByteArray StkBuf, FtrBuf;
    std::unique_ptr<TStkQuotaList> StkQuotaList;
    std::deque<QByteArray> FtrRecordList;
    // Takes the header offset from FtrHeadOffset for each record.
    TFtrRecordDecoder FtrDecoder;
    // Per stream: the last sequence applied on each channel (stale records
    // counted; stocks only, the futures stream reads no sequence) and the
    // bytes of datagrams let go (no good record in them).
    struct TMcastLoss {
        TMcastSequence Seq;
        uint64_t LetGo = 0;
        uint64_t LoggedStale = 0, LoggedLetGo = 0;
        int64_t LoggedAt = 0;
    };
    TMcastLoss StkLoss, FtrLoss;

protected:
    // What the socket took of the bytes, -1 when it refused them.
    virtual qint64 WriteBytes(TLink& link, const QByteArray& bytes);
    // One futures record, in arrival order: the futures record decoder's.
    virtual void DecodeFtrMessage(const QByteArray& rec);
    // One checked, fresh stock record, in arrival order: to the stock record queue.
    virtual void QueueStkRecord(bool compressed, const QByteArray& rec);

private:
    void OpenLink(TLink& link, const QString& ipKey, const QString& portKey, int defPort);
    void WatchTick(TLink& link);
    void LinkConnect(TLink& link);
    void LinkDisconnect(TLink& link);
    void LinkError(TLink& link, int code);
    void LinkRead(TLink& link);
    void SendTick(TLink& link);
    void SendStocks(TLink& link);
    void SendFutures(TLink& link);
    // False when the socket did not take the request.
    bool Write(TLink& link, const QString& request);
    void Log(const QString& s);
    void StartFtrSteps();
    void CloseMulticast();
    void LogRingDrops(const TNodeRing& ring, uint64_t& logged, const QString& name);
    // A reply with a field unreadable or impossible (negative where it cannot
    // be): counted, the first of each kind feed-logged.
    void RefusedField(bool negative, const QString& link, const QString& text);
    // At most once a second, when either count moved; the stale count only
    // of a sequenced stream.
    void LogLoss(TMcastLoss& loss, const QString& name, bool sequenced);

    TWenloIni& globals_;
    TWenloIni& qel_;
    // Applies pending futures replies one per pass of the event loop while
    // any wait, so a burst never holds the main thread.
    QTimer* ftrSteps_;
    TRegistration boardReg_;

    std::unique_ptr<TStkQuoteDecodeThread> stkDecode_;
    std::unique_ptr<TFtrQuoteDecodeThread> ftrDecode_;
    std::unique_ptr<TStkQuotaQThread> stkQuotaQ_;
    std::unique_ptr<TFtrQuotaQThread> ftrQuotaQ_;
    std::atomic<int> ftrRecordCount_{0};
    uint64_t stkDropsLogged_ = 0, ftrDropsLogged_ = 0;
    uint64_t fieldRefusals_[2] = {};
    uint64_t unknownFtrReplies_ = 0, unkeptFtrReplies_ = 0;

private:
    // Holds frmQuotations() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmQuotationsSlot(), this)};
};
