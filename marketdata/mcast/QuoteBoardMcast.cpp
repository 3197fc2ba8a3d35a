// The quote board's multicast side: the two receivers, their rings, the
// framing steps and the record workers.
#include "marketdata/board/QuoteBoard.h"

#include <QDeadlineTimer>
#include <exception>
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/WenloIni.h"
#include "marketdata/mcast/McastFraming.h"
#include "marketdata/mcast/McastThreads.h"
#include "marketdata/mcast/NodeRing.h"
#include "marketdata/dispatch/Qinterface.h"
#include "marketdata/mcast/RUDP.h"
#include "marketdata/mcast/StkQuotaList.h"
#include "model/market/QELDefs.h"

namespace {

const QString kSec = QStringLiteral("Quotations");
const QString kUdp = QStringLiteral("UDP");
const QString kDefaultChgDate = QStringLiteral("20180120");
// Datagrams one framing step takes at most, so a burst never holds the main
// thread for long; the decode thread runs the next step at once.
constexpr int kStepDatagrams = 4096;
// The shortest gap between two count lines of the futures worker, and between two loss lines of
// one receiver.
constexpr int64_t kFtrCountLogMs = 1000;

// Milliseconds of a monotonic clock, so a change of the wall time cannot upset the log intervals.
// Only differences between two values mean something.
int64_t TickMs() { return QDeadlineTimer::current().deadline(); }

// Mode, group, interface and port of one receiver from [Quotations].
void ReadReceiver(TWenloIni& ini, RUDPX& r, const char* mode, const char* group, const char* iface, const char* port,
                  int defPort)
{
    // Without a setting the mode is plain UDP. Group and interface are read in MTC mode alone;
    // otherwise the receiver keeps its own defaults, which plain UDP does not use.
    r.UDPMTC = ini.ReadString(kSec, QLatin1String(mode), kUdp);
    if (r.UDPMTC.toUpper() == u"MTC") {
        r.GroupIP = ini.ReadString(kSec, QLatin1String(group), kDefaultMcastGroup);
        r.IfIP = ini.ReadString(kSec, QLatin1String(iface), QString()).trimmed();
    }
    r.Port = ini.ReadInteger(kSec, QLatin1String(port), defPort);
    // Real-time priority for the readers only when the site grants it.
    r.RealTime = ini.ReadBool(kSec, QStringLiteral("mcast_realtime"), false);
}

} // namespace

// The receiver is opened last: from then on its reading thread may call StkRUDPRcvdDaTa, which
// uses the ring and the decode thread, so both must exist by then. The record worker in turn must
// exist before a framing step can start it.
void TFrmQuotations::OpenStkMulticast()
{
    StkRing = std::make_unique<TNodeRing>();
    StkBuf.clear();
    StkQuotaList = std::make_unique<TStkQuotaList>();
    stkQuotaQ_ = std::make_unique<TStkQuotaQThread>(*StkQuotaList);
    StkQuotaList->OnQueued = [this] { stkQuotaQ_->Start(); };
    stkDecode_ = std::make_unique<TStkQuoteDecodeThread>([this] { return FrameStkRecords(); }, *StkRing);
    StkRUDP = std::make_unique<RUDPX>();
    ReadReceiver(globals_, *StkRUDP, "srcv", "sip", "sif", "sport", 5887);
    StkRUDP->OnRcvdDaTa = [this](const char* buf, int len) { StkRUDPRcvdDaTa(buf, len); };
    StkRUDP->Open();
}

// Same order as for the stocks: ring, record list and both workers stand before the receiver
// opens, and the head offset is settled before the first record can be decoded.
void TFrmQuotations::OpenFtrMulticast()
{
    FtrRing = std::make_unique<TNodeRing>();
    FtrBuf.clear();
    FtrRecordList.clear();
    ftrRecordCount_.store(0);
    ftrDecode_ = std::make_unique<TFtrQuoteDecodeThread>([this] { return FrameFtrRecords(); }, *FtrRing);
    ftrQuotaQ_ = std::make_unique<TFtrQuotaQThread>([this](int64_t& sTm) { ProcessFtrRecords(sTm); },
                                                    [this] { return FtrRecordCount(); });
    // Taking the reset time off the clock moves the change of day, so the hours before the reset
    // still count as the previous trading day.
    const QString tradingDate = FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8() - GetResetTime());
    // Dates written as yyyymmdd sort as text in calendar order, so a plain string comparison will
    // do. With the default change date, 20180119 gives offset 0, while 20180120 and later give 2.
    FtrHeadOffset = tradingDate >= globals_.ReadString(kSec, QStringLiteral("ftr_chgdate"), kDefaultChgDate) ? 2 : 0;
    FtrRUDP = std::make_unique<RUDPX>();
    ReadReceiver(globals_, *FtrRUDP, "frcv", "fip", "fif", "fport", 6888);
    FtrRUDP->OnRcvdDaTa = [this](const char* buf, int len) { FtrRUDPRcvdDaTa(buf, len); };
    FtrRUDP->Open();
}

void TFrmQuotations::CloseMulticast()
{
    // The readers first: nothing writes into a ring or wakes a worker after.
    if (StkRUDP) StkRUDP->Close();
    if (FtrRUDP) FtrRUDP->Close();
    // The decode threads go before the record workers, because a framing step calls Start on its
    // worker. The rings stay, as the decode threads were built on references to them.
    stkDecode_.reset();
    ftrDecode_.reset();
    stkQuotaQ_.reset();
    ftrQuotaQ_.reset();
    StkRUDP.reset();
    FtrRUDP.reset();
}

// Runs on the reading thread. A dropped datagram put nothing new in the ring, so it does not start
// the decode thread.
void TFrmQuotations::StkRUDPRcvdDaTa(const char* buf, int len)
{
    if (StkRing->Write(buf, len)) stkDecode_->Start();
}

void TFrmQuotations::FtrRUDPRcvdDaTa(const char* buf, int len)
{
    if (FtrRing->Write(buf, len)) ftrDecode_->Start();
}

// The line gives the total since the start, not the increase: after 5 logged drops, 3 more are
// reported as 8. The caller's logged value keeps an unchanged total silent.
void TFrmQuotations::LogRingDrops(const TNodeRing& ring, uint64_t& logged, const QString& name)
{
    const uint64_t dropped = ring.Dropped();
    if (dropped == logged) return;
    logged = dropped;
    Log(name + QStringLiteral(" Ring Full, Dropped ") + QString::number(dropped) + QStringLiteral(" datagrams"));
}

void TFrmQuotations::LogLoss(TMcastLoss& loss, const QString& name, bool sequenced)
{
    // Every move back, so a channel that went quiet and came back is explained.
    for (const TMcastSequence::TJump& j : loss.Seq.TakeJumps())
        Log(name + QStringLiteral(" Sequence of channel ") + QString::number(j.channel, 16).toUpper()
            + QStringLiteral(" back from ") + QString::number(j.from) + QStringLiteral(" to ")
            + QString::number(j.to));
    // Counts that moved within a second of the last line are held back, not forgotten: the logged
    // values stay as they were, so a later call still sees the difference and writes the new
    // totals. A LoggedAt of 0 means no line yet, so the first loss is written at once.
    const uint64_t stale = loss.Seq.Stale();
    if (stale == loss.LoggedStale && loss.LetGo == loss.LoggedLetGo) return;
    const int64_t now = TickMs();
    if (now - loss.LoggedAt < kFtrCountLogMs && loss.LoggedAt != 0) return;
    loss.LoggedAt = now;
    loss.LoggedStale = stale;
    loss.LoggedLetGo = loss.LetGo;
    if (sequenced)
        Log(name + QStringLiteral(" Stale records ") + QString::number(stale) + QStringLiteral(", bytes let go ")
            + QString::number(loss.LetGo));
    else
        Log(name + QStringLiteral(" Bytes let go ") + QString::number(loss.LetGo));
}

// One step on the stock ring: takes datagrams, cuts them into records and queues the fresh ones.
// True means something was taken and more may wait; an empty ring gives false.
bool TFrmQuotations::FrameStkRecords()
{
    LogRingDrops(*StkRing, stkDropsLogged_, QStringLiteral("StkRUDP"));
    int taken = 0;
    bool queued = false;
    // One datagram at a time, after what the previous one left cut short.
    qsizetype held = StkBuf.size();
    // The limit is tested before Take, so a datagram beyond it stays in the ring for the next step
    // instead of being taken and left unframed.
    while (taken < kStepDatagrams && StkRing->Take(StkBuf)) {
        ++taken;
        try {
            // Take appends to the buffer, so held marks where the new datagram begins: with 30
            // bytes left over and 100 arriving, the buffer holds 130 and held is 30.
            StkLoss.LetGo += uint64_t(CutStkRecords(StkBuf, held, [&](bool compressed, const QByteArray& rec) {
                uint32_t channel = 0;
                int seq = 0;
                // Only a record whose number can be read and is not fresh is left out; one without
                // a readable number is queued unchecked.
                if (StkRecordSequence(compressed, rec, channel, seq) && !StkLoss.Seq.Fresh(channel, seq)) return;
                QueueStkRecord(compressed, rec);
                queued = true;
            }));
        } catch (const std::exception& e) {
            // The remainder of the buffer is given up, so framing starts anew with the next
            // datagram. Records queued before the exception stay queued and still start the worker
            // below.
            StkBuf.clear();
            Log(QStringLiteral("收到資料有誤:") + QString::fromUtf8(e.what()));
        }
        held = StkBuf.size();
    }
    LogLoss(StkLoss, QStringLiteral("StkRUDP"), true);
    // Started once after the loop rather than for each record, so a burst costs a single start.
    if (queued) stkQuotaQ_->Start();
    return taken > 0;
}

bool TFrmQuotations::FrameFtrRecords()
{
    LogRingDrops(*FtrRing, ftrDropsLogged_, QStringLiteral("FtrRUDP"));
    int taken = 0;
    bool queued = false;
    // One datagram at a time, after what the previous one left cut short.
    qsizetype held = FtrBuf.size();
    while (taken < kStepDatagrams && FtrRing->Take(FtrBuf)) {
        ++taken;
        try {
            // Every record, in order: nothing of the exchange's numbering is read.
            FtrLoss.LetGo += uint64_t(CutFtrRecords(FtrBuf, held, FtrHeadOffset, [&](const QByteArray& rec) {
                FtrRecordList.push_back(rec);
                queued = true;
            }));
        } catch (const std::exception& e) {
            FtrBuf.clear();
            Log(QStringLiteral("收到資料有誤ftr:") + QString::fromUtf8(e.what()));
        }
        held = FtrBuf.size();
    }
    LogLoss(FtrLoss, QStringLiteral("FtrRUDP"), false);
    if (queued) {
        // The count is a separate atomic copy of the list's size, so that the worker can ask for
        // it without touching the list. It is published before the start, so the worker finds the
        // new records counted.
        ftrRecordCount_.store(int(FtrRecordList.size()), std::memory_order_release);
        ftrQuotaQ_->Start();
    }
    return taken > 0;
}

// sTm belongs to the caller and carries the time of the last count line from call to call. The
// figure logged is the backlog before this call empties it.
void TFrmQuotations::ProcessFtrRecords(int64_t& sTm)
{
    const int64_t now = TickMs();
    if (now - sTm >= kFtrCountLogMs) {
        sTm = now;
        Log(QStringLiteral("F:") + QString::number(FtrRecordList.size()));
    }
    while (!FtrRecordList.empty()) {
        // The record leaves the list and the count before it is decoded, so an exception from the
        // decoder cannot make the same record come up again.
        const QByteArray rec = std::move(FtrRecordList.front());
        FtrRecordList.pop_front();
        ftrRecordCount_.store(int(FtrRecordList.size()), std::memory_order_release);
        DecodeFtrMessage(rec);
    }
}

void TFrmQuotations::QueueStkRecord(bool compressed, const QByteArray& rec)
{
    StkQuotaList->AddQuotaQue(compressed, rec);
}

void TFrmQuotations::DecodeFtrMessage(const QByteArray& rec)
{
    // The decoder gets the offset with each record, so a reopening that picks another one takes
    // effect from the next record.
    FtrDecoder.HeadOffset = FtrHeadOffset;
    FtrDecoder.DecodeFtrMessage(rec);
}
