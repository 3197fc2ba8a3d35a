/*
 * Runs three socket links to the quote servers, for stocks, emerging stocks and futures, and turns
 * their replies into changes on the shared instrument objects. On each link a watch timer connects
 * and reconnects, and a send timer drains the facade's request queue while the socket is
 * connected. LinkRead cuts the bytes into frames; stock replies are applied at once, while futures
 * replies wait in OCXFtrList and are applied one per event loop pass. Here an instrument enters
 * PLAVList or PLAVFtrList only after a full good reply, and AddStk and AddFtrOpt check those lists
 * before they queue a request.
 */
#include "marketdata/board/QuoteBoard.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <exception>
#include "common/AnsiCodec.h"
#include "common/Currency.h"
#include "common/LogUtil.h"
#include "common/Sinks.h"
#include "common/WenloIni.h"
#include "marketdata/dispatch/QuoteDispatch.h"
#include "marketdata/mcast/McastThreads.h"
#include "marketdata/mcast/NodeRing.h"
#include "marketdata/dispatch/Qinterface.h"
#include "marketdata/mcast/RUDP.h"
#include "marketdata/mcast/StkQuotaList.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "model/market/RefFileLists.h"
#include "model/market/StkDefs.h"

namespace {

constexpr char kSTX = '\x02';
constexpr char kETX = '\x03';
constexpr int kWatchMs = 10;
constexpr int kSendMs = 30;
// Ten seconds of watch ticks without a connection.
constexpr int kWatchTicks = 1000;
// Fewer fields than this is not a stock reply.
constexpr int kStkReplyFields = 45;
// Counted from 1, so the id sits at index 43 of the split reply.
constexpr int kFtrIdField = 44;
constexpr int64_t kMaxScaled = 100'000'000'000'000;

const QString kSec = QStringLiteral("Quotations");
const QString kInit = QStringLiteral("\x02INIT||N||\x03");
// The literal is split because a hex escape takes every hex digit that follows: the C of COMPRESS,
// like the A of A1 further down, would otherwise become part of the \x02.
const QString kCompress = QStringLiteral("\x02"
                                         "COMPRESS||N||\x03");
const QString kQMK = QStringLiteral("\x02QMK||Y\x03");

// A field that is not a number, or a negative one where none can be, ends
// the handling of its reply.
struct EBadField : std::exception {
    EBadField(bool neg, const QString& t) : negative(neg), text(t) {}
    bool negative;
    QString text;
};

// A price; only a spread's may be negative.
Currency Price(const QString& text, bool mayBeNegative = false)
{
    Currency c;
    // Throws instead of returning a default, so an unreadable price never reaches an instrument as
    // 0.
    if (!Currency::tryParse(text.trimmed(), c)) throw EBadField(false, text);
    if (!mayBeNegative && c < Currency()) throw EBadField(true, text);
    return c;
}

int Qty(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok) throw EBadField(false, text);
    if (v < 0) throw EBadField(true, text);
    return v;
}

// An integer price of a spread, scaled by 10 to the locator.
Currency ScaledPrice(const QString& text, int locator)
{
    bool ok = false;
    // The server sends a spread's price without a decimal point: "-125" with locator 2 is divided
    // by 100 and gives -1.25. Negative values are allowed here, unlike in Price by default.
    const int64_t v = text.trimmed().toLongLong(&ok);
    // Beyond what a price can hold: not a price.
    if (!ok || locator < 0 || locator > 8 || v > kMaxScaled || v < -kMaxScaled) throw EBadField(false, text);
    int64_t div = 1;
    for (int i = 0; i < locator; ++i) div *= 10;
    return Currency(v) / div;
}

QString FtrKey(TFtrOpt* p)
{
    // The key under which the facade's futures lists hold a product. It is not the text sent to
    // the server, which FtrRequestId builds. Any other type, and nullptr, gives an empty key.
    if (auto* f = dynamic_cast<TFtr*>(p)) return f->NewId;
    if (auto* o = dynamic_cast<TOpt*>(p)) return o->Id10();
    return {};
}

} // namespace

// ---- Framing ----------------------------------------------------------------------

bool CutQuoteFrames(QByteArray& buf, const std::function<void(QByteArrayView)>& onFrame)
{
    // Frames are cut by position; the buffer is shortened once at the end.
    qsizetype pos = 0;
    for (;;) {
        // Both searches start at pos, so an ETX found before the STX is a stray one. In ETX a b
        // STX c ETX the first pass only moves pos to the STX at 3, and the second hands out bytes
        // 3 to 5.
        const qsizetype stx = buf.indexOf(kSTX, pos);
        if (stx < 0) {
            // Without an STX nothing in the rest can begin a frame, so none of it is kept.
            buf.clear();
            return false;
        }
        const qsizetype etx = buf.indexOf(kETX, pos);
        if (etx < 0) {
            pos = stx;
            break;
        }
        if (stx < etx) {
            // The view points into buf and includes STX and ETX. It is good only during the call,
            // and onFrame must not change buf.
            onFrame(QByteArrayView(buf).sliced(stx, etx - stx + 1));
            pos = etx + 1;
        } else {
            pos = stx;
        }
    }
    // What stays is at most one unfinished frame, which the next read completes. Past the limit it
    // is given up, so a stream without ETX cannot grow the buffer for ever; true reports that.
    buf.remove(0, pos);
    if (buf.size() > kQuoteFrameLimit) {
        buf.clear();
        return true;
    }
    return false;
}

bool IsQuoteReply(const QString& frame)
{
    // Trimmed as the servers' texts are: control characters (STX, ETX) and blanks.
    qsizetype b = 0, e = frame.size();
    while (b < e && frame[b].unicode() <= 0x20) ++b;
    while (e > b && frame[e - 1].unicode() <= 0x20) --e;
    const QStringView t = QStringView(frame).sliced(b, e - b);
    // OK and HELLO count only as the whole text, but ERROR anywhere in the frame rules it out.
    if (t == u"OK" || t == u"HELLO") return false;
    return !frame.contains(QLatin1String("ERROR"));
}

QStringList FtrReplyFields(const QString& aAck)
{
    QString t = aAck;
    // Halving the bars keeps empty fields in place: "A1||X||||5" becomes "A1|X||5", whose third
    // field is empty. The ETX is not removed and stays on the last field. The split gives at least
    // one field, so callers may read f[0] unchecked.
    t.replace(QLatin1String("||"), QLatin1String("|"));
    t.remove(QChar(kSTX));
    return t.split(u'|');
}

// ---- TOCXList -----------------------------------------------------------------------

bool TOCXList::AddFtrOpt(const QString& aAck)
{
    const QStringList f = FtrReplyFields(aAck);
    // Nothing to keep is not a failure: false is left to mean that the list is full.
    if (f[0] != u"A1" && f[0] != u"OCX") return true;
    const QString id = f.size() >= kFtrIdField ? f[kFtrIdField - 1] : QString();
    const auto it = index_.constFind(id);
    if (it != index_.cend()) {
        // index_ holds running numbers, not positions: after 3 removals from the front, number 5
        // is position 2. A newer reply of the same product replaces the waiting one in its place,
        // so the product keeps its turn and only the latest quote is applied.
        QString& kept = entries_[size_t(*it - removed_)].Ack;
        chars_ += aAck.size() - kept.size();
        kept = aAck;
        return true;
    }
    // The limit counts the characters of all waiting replies and stops new entries only; a
    // replacement above is taken whatever its length.
    if (chars_ + aAck.size() > kCharLimit) return false;
    chars_ += aAck.size();
    index_.insert(id, removed_ + qint64(entries_.size()));
    entries_.push_back(TEntry{id, aAck});
    return true;
}

QString TOCXList::DelFtrOpt(int Inx)
{
    if (Inx < 0 || Inx >= Count()) return {};
    QString ack = std::move(entries_[size_t(Inx)].Ack);
    chars_ -= ack.size();
    index_.remove(entries_[size_t(Inx)].Id);
    // Taking the head raises removed_ and leaves the other numbers right, so the usual case
    // touches no other entry. Removing from the middle shifts the later entries, and each must be
    // renumbered.
    if (Inx == 0) {
        entries_.pop_front();
        ++removed_;
    } else {
        entries_.erase(entries_.begin() + Inx);
        for (size_t i = size_t(Inx); i < entries_.size(); ++i) index_[entries_[i].Id] = removed_ + qint64(i);
    }
    return ack;
}

int TOCXList::FindFtrOpt(const QString& id) const
{
    const auto it = index_.constFind(id);
    // Turns the running number back into a current position, good until the next removal.
    return it == index_.cend() ? -1 : int(*it - removed_);
}

// ---- TFrmQuotations -------------------------------------------------------------------

TFrmQuotations::TFrmQuotations(TWenloIni& globals, TWenloIni& qel, QObject* owner)
    : QObject(owner),
      globals_(globals),
      qel_(qel),
      ftrSteps_(new QTimer(this))
{
    // Interval 0 fires once per event loop pass, so a burst of futures replies leaves room for
    // sockets and windows between two steps.
    ftrSteps_->setInterval(0);
    connect(ftrSteps_, &QTimer::timeout, this, [this] {
        if (!ProcessFtrReply() || OCXFtrList.Count() == 0) ftrSteps_->stop();
    });
    for (TLink* link : {&SktQuote, &ESktQuote, &FtrQuote}) {
        // The lambdas hold a reference to the link. That works because the links are members of
        // this form and the timers and sockets are its children.
        TLink& l = *link;
        l.Socket = new QTcpSocket(this);
        l.Watch = new QTimer(this);
        l.Watch->setInterval(kWatchMs);
        l.Send = new QTimer(this);
        l.Send->setInterval(kSendMs);
        connect(l.Watch, &QTimer::timeout, this, [this, &l] { WatchTick(l); });
        connect(l.Send, &QTimer::timeout, this, [this, &l] { SendTick(l); });
        connect(l.Socket, &QTcpSocket::connected, this, [this, &l] { LinkConnect(l); });
        connect(l.Socket, &QTcpSocket::disconnected, this, [this, &l] { LinkDisconnect(l); });
        connect(l.Socket, &QTcpSocket::readyRead, this, [this, &l] { LinkRead(l); });
        connect(l.Socket, &QTcpSocket::errorOccurred, this,
                [this, &l](QAbstractSocket::SocketError code) { LinkError(l, int(code)); });
    }
    FormCreate();
    // Registered last, when links and settings are ready for the first AddStk or AddFtrOpt.
    boardReg_ = TRegistration::TryRegister(MarketDataServices().QuoteBoard, static_cast<IQuoteBoardSource*>(this));
}

TFrmQuotations::~TFrmQuotations()
{
    // Leaves the slot first, so no new subscription arrives while the sockets and multicast are
    // being closed.
    boardReg_.Reset();
    instanceSlot_.Reset();
    CloseMulticast();
    // No event of a closing socket reaches a half-gone form.
    for (TLink* link : {&SktQuote, &ESktQuote, &FtrQuote}) {
        link->Socket->disconnect(this);
        link->Socket->abort();
    }
}

void TFrmQuotations::FormCreate()
{
    Qlogdetail = globals_.ReadBool(QStringLiteral("Params"), QStringLiteral("logdetail"), false);
    OpenLink(SktQuote, QStringLiteral("SktQuoteIP"), QStringLiteral("SktQuotePort"), 5900);
    OpenLink(ESktQuote, QStringLiteral("ESktQuoteIP"), QStringLiteral("ESktQuotePort"), 5902);
    EnQMK = globals_.ReadBool(kSec, QStringLiteral("EnQMK"), false);
    EnMKT = globals_.ReadBool(kSec, QStringLiteral("EnMKT"), true);
    EnOCX = globals_.ReadBool(kSec, QStringLiteral("EnOCX"), false);
    OpenLink(FtrQuote, QStringLiteral("FtrQuoteIP"), QStringLiteral("FtrQuotePort"), 5901);
    OpenStkMulticast();
    OpenFtrMulticast();
}

void TFrmQuotations::OpenLink(TLink& link, const QString& ipKey, const QString& portKey, int defPort)
{
    link.IP = globals_.ReadString(kSec, ipKey, QString()).trimmed();
    link.Port = globals_.ReadInteger(kSec, portKey, defPort);
    link.Buf.clear();
    link.Timeout = 0;
    link.Connecting = false;
    // Only the watch is started; its first tick makes the connection. A link without an address
    // stays closed.
    if (!link.IP.isEmpty()) link.Watch->start();
}

void TFrmQuotations::Log(const QString& s)
{
    if (Qface()) Qface()->Log(s);
}

void TFrmQuotations::WatchTick(TLink& link)
{
    const bool active = link.Socket->state() == QAbstractSocket::ConnectedState;
    // Connecting stays set from the attempt until LinkDisconnect, LinkError or the timeout clears
    // it. Without it each tick would call connectToHost again on a socket still on its way.
    if (!active && !link.Connecting) {
        Log(link.Name + QStringLiteral(" Connecting..."));
        link.Connecting = true;
        link.Socket->connectToHost(link.IP, quint16(link.Port));
    }
    if (link.Socket->state() == QAbstractSocket::ConnectedState) {
        // The watch keeps ticking on an open link, and the reset gives the next attempt its full
        // ten seconds.
        link.Timeout = 0;
        return;
    }
    if (++link.Timeout <= kWatchTicks) return;
    Log(link.Name + QStringLiteral(" Connect Timeout (10 secs) ..."));
    link.Timeout = 0;
    link.Watch->stop();
    // The watch stops before the abort and LinkDisconnect starts it again, so the next attempt
    // comes one tick later with a fresh count.
    link.Socket->abort();
    link.Connecting = false;
    // A socket closed before it connected reports no disconnect: handled as
    // one here, so the link tries again.
    LinkDisconnect(link);
}

void TFrmQuotations::LinkConnect(TLink& link)
{
    Log(link.Name + QStringLiteral(" Socket Connnected ") + link.Socket->peerAddress().toString() + u':'
        + QString::number(link.Socket->localPort()));
    if (link.Kind == lkStk) {
        if (TMarket* market = GlobalMarket()) market->DateTimeRcvd = true;
    } else if (link.Kind == lkFtr) {
        // With EnOCX the opening INIT and COMPRESS frames go out once per connection, with the
        // first request; SendFutures clears the flag.
        link.FirstSend = EnOCX;
        // Quotes still waiting for dispatch are dropped before the dispatch form is cleared and
        // uptquery runs, so none queued before this connection follows them.
        if (Qface()) Qface()->PLAVQ.Clear();
        if (frmCQMod()) {
            frmCQMod()->ClearAll();
            frmCQMod()->uptquery();
        }
    }
    // Started last, so the first send already sees FirstSend and the cleared queue. SendTick stops
    // the timer again when the connection is gone.
    link.Send->start();
}

void TFrmQuotations::LogReplyCount(TLink& link)
{
    Log(link.Name + QStringLiteral(" Read count = ") + QString::number(link.Replies));
}

void TFrmQuotations::LinkDisconnect(TLink& link)
{
    Log(link.Name + QStringLiteral(" Disconnect..."));
    // Full multiples were logged while reading; this writes the remainder, so the last count
    // before the break is not lost.
    if (link.Replies % kRepliesPerCountLine) LogReplyCount(link);
    link.Timeout = 0;
    link.Connecting = false;
    link.Watch->start();
}

void TFrmQuotations::LinkError(TLink& link, int code)
{
    Log(link.Name + QStringLiteral(" Socket Error Code") + QString::number(code));
    link.Timeout = 0;
    link.Connecting = false;
    link.Watch->start();
    // Closed on the next pass: a socket is not torn down inside its own signal.
    QTimer::singleShot(0, link.Socket, [s = link.Socket] {
        if (s->state() != QAbstractSocket::UnconnectedState) s->abort();
    });
}

void TFrmQuotations::LinkRead(TLink& link)
{
    // A reply is logged whole only with the detail switch: at feed rate
    // the log would fill the disk. Otherwise the replies are counted.
    if (Qlogdetail) Log(link.Name + QStringLiteral("Read start"));
    // Appends to the unfinished frame of the last read, as a frame may arrive in several pieces.
    link.Buf += link.Socket->readAll();
    const bool dropped = CutQuoteFrames(link.Buf, [&](QByteArrayView bytes) {
        // Decoded per whole frame, so a multi-byte character split between two reads is not torn.
        const QString frame = FromAnsi(bytes.data(), bytes.size());
        if (!IsQuoteReply(frame)) return;
        if (Qlogdetail) Log(link.Name + QStringLiteral(" Read=[") + LogCut(frame) + u']');
        else if (++link.Replies % kRepliesPerCountLine == 0) LogReplyCount(link);
        switch (link.Kind) {
        case lkStk: DecodeStkReply(frame); break;
        case lkEStk: DecodeEStkReply(frame); break;
        case lkFtr: {
            // Only a product the lists know is kept for its step.
            QString id;
            if (!KnownFtrReply(frame, id)) {
                // Only the first unknown product is reported, since the same one may come at feed
                // rate; the counter goes on.
                if (++unknownFtrReplies_ == 1) {
                    Log(QStringLiteral("FtrQuote unknown product, reply dropped:") + LogCut(id));
                    AddErr(QStringLiteral("FtrQuote 行情商品不在商品檔，未套用: ") + id.left(40));
                }
                break;
            }
            // The right side runs only when the list refused the reply, so the counter holds
            // refusals and the first one is logged.
            if (!OCXFtrList.AddFtrOpt(frame) && ++unkeptFtrReplies_ == 1)
                Log(QStringLiteral("FtrQuote pending replies full, reply dropped:") + LogCut(id));
            StartFtrSteps();
            break;
        }
        }
    });
    if (dropped)
        Log(link.Name + QStringLiteral(" Frame Too Long, Dropped ") + QString::number(kQuoteFrameLimit)
            + QStringLiteral(" bytes without ETX"));
    if (Qlogdetail) Log(link.Name + QStringLiteral("Read end"));
}

void TFrmQuotations::StartFtrSteps()
{
    // Starting a running timer would restart it, so a drain under way is left alone.
    if (!ftrSteps_->isActive()) ftrSteps_->start();
}

// ---- Requests -------------------------------------------------------------------------

bool TFrmQuotations::Write(TLink& link, const QString& request)
{
    const QByteArray bytes = ToAnsi(request);
    const qint64 sent = WriteBytes(link, bytes);
    // Lengths are compared in bytes after the conversion, not in characters. A failed write
    // returns -1 and so counts as not sent.
    if (sent == bytes.size()) return true;
    Log(link.Name + QStringLiteral(" Send Error: Msg1 Len = ") + QString::number(bytes.size())
        + QStringLiteral(" Sent Len = ") + QString::number(sent));
    return false;
}

qint64 TFrmQuotations::WriteBytes(TLink& link, const QByteArray& bytes) { return link.Socket->write(bytes); }

void TFrmQuotations::SendTick(TLink& link)
{
    if (link.Socket->state() != QAbstractSocket::ConnectedState) {
        // LinkConnect starts the timer again with the next connection.
        link.Send->stop();
        return;
    }
    if (!Qface()) return;
    if (link.Kind == lkFtr) SendFutures(link);
    else SendStocks(link);
}

void TFrmQuotations::SendStocks(TLink& link)
{
    TStkList& queue = Qface()->PLAVQueue;
    const bool emerging = link.Kind == lkEStk;
    // Each link serves the stocks of its own kind, so one of the other kind
    // never holds up the rest.
    for (qsizetype i = 0; i < queue.count();) {
        // removeAt moves the next stock to index i, so i grows only when a stock is passed over. A
        // null entry is passed over too and stays in the queue.
        TStk* stk = queue.GetStk(int(i));
        if (!stk || stk->IsEstk != emerging) {
            ++i;
            continue;
        }
        // Each stock gets its own INIT: for id 1234 the request holds the frames INIT||N|| and
        // A1||1234||, each between STX and ETX, and with EnOCX a third, OCX||1234||, on the listed
        // stock link only.
        QString request = QStringLiteral("\x02INIT||N||\x03\x02"
                                         "A1||")
                          + stk->Id + QStringLiteral("||\x03");
        if (!emerging && EnOCX) request += QStringLiteral("\x02OCX||") + stk->Id + QStringLiteral("||\x03");
        Log(link.Name + QStringLiteral(" Send=[") + request + u']');
        // A request the socket did not take waits at the head for the next connection.
        if (!Write(link, request)) return;
        queue.removeAt(i);
    }
}

QString TFrmQuotations::FtrRequestId(TFtrOpt* aFtrOpt)
{
    // A spread, known by the slash in its NewId, is asked for by that id; a single future by Id
    // with YYYYMM joined on. Empty means that no request can be built.
    if (auto* f = dynamic_cast<TFtr*>(aFtrOpt))
        return f->NewId.contains(u'/') ? f->NewId : (f->Id.isEmpty() ? QString() : f->Id + f->YYYYMM);
    if (auto* o = dynamic_cast<TOpt*>(aFtrOpt)) return o->Id10();
    return {};
}

void TFrmQuotations::SendFutures(TLink& link)
{
    TFtrOptList& queue = Qface()->PLAVFtrQueue;
    while (queue.Count() > 0) {
        TFtrOpt* product = queue.GetFtrOpt(0);
        const QString id = FtrRequestId(product);
        // Left at the head, a product without an id would hold up all those behind it, so it is
        // taken out unsent.
        if (id.isEmpty()) {
            Log(QStringLiteral("FtrQuote NewID Error !!"));
            queue.DelFtrOpt(product);
            continue;
        }
        const QString a1 = QStringLiteral("\x02"
                                          "A1||")
                           + id + QStringLiteral("||\x03");
        QString request;
        // Without EnOCX every request carries INIT and COMPRESS again; with it only the first of a
        // connection does.
        if (!EnOCX) {
            request = kInit + kCompress + a1;
            if (EnQMK) request += kQMK;
        } else {
            if (link.FirstSend) {
                request = kInit + kCompress;
                if (EnQMK) request += kQMK;
            }
            request += a1 + QStringLiteral("\x02OCX||") + id + QStringLiteral("||\x03");
            if (EnMKT)
                request += QStringLiteral("\x02"
                                          "A3||")
                           + id + QStringLiteral("||\x03\x02MKT||") + id + QStringLiteral("||\x03");
        }
        Log(link.Name + QStringLiteral(" Send=[") + request + u']');
        // A failed write leaves both the product and FirstSend as they are, so the next attempt
        // sends the opening frames again.
        if (!Write(link, request)) return;
        link.FirstSend = false;
        queue.DelFtrOpt(product);
    }
}

// ---- Subscriptions ----------------------------------------------------------------------

void TFrmQuotations::AddStk(TStk* aStk)
{
    if (!aStk || !Qface()) return;
    Log(QStringLiteral("Quotations AddStk StkId:") + aStk->Id);
    // PLAVList holds stocks with a good reply, PLAVQueue those not yet sent. A stock sent but not
    // yet answered is in neither, so a further call queues it again.
    if (Qface()->PLAVList.indexOf(aStk->Id) < 0 && Qface()->PLAVQueue.indexOf(aStk->Id) < 0) {
        Log(QStringLiteral("Quotations AddStkQueue StkId:") + aStk->Id);
        Qface()->PLAVQueue.AddStk(aStk->Id, aStk);
    }
}

void TFrmQuotations::AddFtrOpt(TFtrOpt* aFtrOpt)
{
    if (!aFtrOpt || !Qface()) return;
    const QString key = FtrKey(aFtrOpt);
    Log(QStringLiteral("Quotations AddFtrOpt Id:") + key);
    // The same test as for stocks. ProcFtrQuote relies on it when it asks for a missing leg with
    // every spread reply: a leg still in the queue is not added twice.
    if (!Qface()->PLAVFtrList.Find(key) && !Qface()->PLAVFtrQueue.Find(key)) {
        Log(QStringLiteral("Quotations AddFtrOptQueue Id:") + key);
        Qface()->PLAVFtrQueue.AddFtrOpt(key, aFtrOpt);
    }
}

void TFrmQuotations::RefusedField(bool negative, const QString& link, const QString& text)
{
    // One count for unreadable and one for negative fields, shared by all three links. Only the
    // first refusal of each sort is logged and shown, whichever link it came from.
    if (++fieldRefusals_[negative ? 1 : 0] > 1) return;
    Log(link + (negative ? QStringLiteral(" field impossible, reply not applied: ")
                         : QStringLiteral(" field unreadable, reply not applied: "))
        + text.left(40));
    // The quote shown stays the last good one: the person is told why it does not move.
    AddErr(link + (negative ? QStringLiteral(" 行情價量不合理，未套用: ") : QStringLiteral(" 行情欄位無法辨識，未套用: "))
           + text.left(40));
}

// ---- Stock replies ----------------------------------------------------------------------

namespace {

// Applies a stock reply's fields in the servers' order; a field that is not
// a number ends it, keeping what came before.
void ApplyStkFields(TStk* stk, const QStringList& f, bool emerging)
{
    // Indexes count from 0 here and reach 42, so the caller must have checked for 45 fields. Only
    // emerging stocks take their reference price from the reply.
    if (emerging) stk->SetRefPrice(Price(f[7]));
    stk->SetOpenPrice(Price(f[10]));
    stk->SetHighPrice(Price(f[11]));
    stk->SetLowPrice(Price(f[12]));
    stk->SetSalPrice(Price(f[13]));
    for (int k = 0; k < 5; ++k) {
        // Price and quantity alternate: level k = 2 reads its bid from f[27] and f[28]. Both are
        // parsed before either is set, so a bad quantity leaves the whole level as it was.
        const Currency price = Price(f[23 + 2 * k]);
        const int qty = Qty(f[24 + 2 * k]);
        if (k == 0) {
            stk->SetBidPrice(price);
            stk->SetBuyShares(qty);
        } else {
            stk->SetBidPrices(k, price);
            stk->SetBuyVols(k, qty);
        }
    }
    for (int k = 0; k < 5; ++k) {
        // Asks follow in the same pattern from f[33]; level k = 4 ends at f[42].
        const Currency price = Price(f[33 + 2 * k]);
        const int qty = Qty(f[34 + 2 * k]);
        if (k == 0) {
            stk->SetAskPrice(price);
            stk->SetSellShares(qty);
        } else {
            stk->SetAskPrices(k, price);
            stk->SetSellVols(k, qty);
        }
    }
    stk->SetBidTradeShares(Qty(f[20]));
    stk->SetAskTradeShares(Qty(f[21]));
    stk->SetTickShares(Qty(f[18]));
    stk->SetTradeShares(Qty(f[15]));
}

} // namespace

void TFrmQuotations::DecodeStkReply(const QString& aAck)
{
    // Splitting at the double bar leaves the STX on f[0]; the stock id is f[1].
    const QStringList f = aAck.split(QLatin1String("||"));
    if (f.size() < kStkReplyFields) {
        Log(QStringLiteral("SktQuote Ack 格式錯誤:") + LogCut(aAck));
        return;
    }
    TMarket* market = GlobalMarket();
    TStk* stk = market ? market->FindStk(f[1], -1) : nullptr;
    if (!stk || !Qface()) return;
    try {
        ApplyStkFields(stk, f, false);
    } catch (const EBadField& e) {
        // Setters before the bad field have already run and their values stay, but the stock is
        // not queued for dispatch and does not enter PLAVList.
        RefusedField(e.negative, QStringLiteral("SktQuote"), e.text);
        return;
    }
    Qface()->QueueQuote(stk);
    // From now on AddStk treats the stock as subscribed and sends no further request.
    if (Qface()->PLAVList.indexOf(stk->Id) < 0) Qface()->PLAVList.AddStk(stk->Id, stk);
    Log(QStringLiteral("SktQuote ID:") + stk->Id + QStringLiteral(" SalPrice:") + f[13]);
}

void TFrmQuotations::DecodeEStkReply(const QString& aAck)
{
    const QStringList f = aAck.split(QLatin1String("||"));
    if (f.size() < kStkReplyFields) {
        Log(QStringLiteral("ESktQuote Ack 格式錯誤:") + LogCut(aAck));
        return;
    }
    TRefFileLists* lists = RefFileLists();
    // Emerging stocks are looked up in the reference lists, not in the market, and by the trimmed
    // id.
    TStk* stk = lists ? lists->FindEStk(f[1].trimmed()) : nullptr;
    if (!stk || !Qface()) return;
    try {
        ApplyStkFields(stk, f, true);
    } catch (const EBadField& e) {
        RefusedField(e.negative, QStringLiteral("ESktQuote"), e.text);
        return;
    }
    Qface()->QueueQuote(stk);
    if (Qface()->PLAVList.indexOf(stk->Id) < 0) Qface()->PLAVList.AddStk(stk->Id, stk);
    Log(QStringLiteral("ESktQuote ID:") + stk->Id + QStringLiteral(" SalPrice:") + f[13]);
}

// ---- Futures replies ----------------------------------------------------------------------

bool TFrmQuotations::ProcessFtrReply()
{
    if (OCXFtrList.Count() == 0) return false;
    // The reply leaves the list before it is applied, so one that is refused is not tried again.
    ProcFtrQuote(OCXFtrList.DelFtrOpt(0));
    return true;
}

bool TFrmQuotations::KnownFtrReply(const QString& aAck, QString& id) const
{
    const QStringList f = FtrReplyFields(aAck);
    id = f.size() >= kFtrIdField ? f[kFtrIdField - 1] : QString();
    // Not a quote of a product: nothing is kept of it anyway.
    if (f[0] != u"A1" && f[0] != u"OCX") return true;
    if (!FtrList) return false;
    const qsizetype slash = id.indexOf(u'/');
    if (slash < 0) return (OptList && OptList->FindOptById10(id)) || FtrList->FindFtrByNewId(id);
    // The second leg of a spread id lacks the product code, which is taken from the first three
    // characters: ABCA5/B5 stands for ABCA5 and ABCB5. Both legs must be known.
    return FtrList->FindFtrByNewId(id.left(slash)) && FtrList->FindFtrByNewId(id.left(3) + id.mid(slash + 1));
}

void TFrmQuotations::ProcFtrQuote(const QString& aAck)
{
    if (!Qface()) return;
    const QStringList f = FtrReplyFields(aAck);
    // Counts fields from 1 and gives an empty text beyond the end, which Qty refuses, so a reply
    // that is too short ends in RefusedField instead of reading out of range.
    auto field = [&f](int n) { return n >= 1 && n <= f.size() ? f[n - 1] : QString(); };
    const QString kind = field(1);
    if (kind != u"A1" && kind != u"OCX") return;
    const QString id = field(kFtrIdField);

    TFtrOpt* product = nullptr;
    TFtr* spread = nullptr;
    const qsizetype slash = id.indexOf(u'/');
    if (slash < 0) {
        // Options are searched first, then futures; an id with a slash can only be a spread.
        product = OptList ? static_cast<TFtrOpt*>(OptList->FindOptById10(id)) : nullptr;
        if (!product && FtrList) product = FtrList->FindFtrByNewId(id);
    } else if (FtrList && Ftr2List) {
        spread = Ftr2List->Find(NewIdToId20YYYYMM(id));
        TFtr* legA = FtrList->FindFtrByNewId(id.left(slash));
        TFtr* legB = FtrList->FindFtrByNewId(id.left(3) + id.mid(slash + 1));
        // Legs first: a spread's prices need its legs' locator.
        for (TFtr* leg : {legA, legB})
            if (leg && !Qface()->PLAVFtrList.Find(leg->NewId)) {
                // A leg outside PLAVFtrList has had no full reply, so its locator may not be set.
                // The leg is queued ahead of the spread and this reply is dropped; a second
                // missing leg is asked for at a later spread reply. A spread not yet made is
                // nullptr, which AddFtrOpt ignores.
                AddFtrOpt(leg);
                AddFtrOpt(spread);
                return;
            }
        if (!spread && legA && legB) {
            try {
                // The list takes ownership of the new spread. When it hands back nothing, the
                // spread is looked up once more by its key.
                spread = Ftr2List->AddFtr(std::make_unique<TFtr>(legA, legB));
                if (!spread) spread = Ftr2List->Find(NewIdToId20YYYYMM(id));
            } catch (const std::exception&) {
                Log(QStringLiteral("Create DoubleFtr Error:") + id);
                return;
            }
        }
        if (!spread || !legA || !legB) {
            Log(QStringLiteral("DoubleFtrQuote aFtr ID Not Find:") + id);
            return;
        }
        // Copied at each reply, before any price is read, because ScaledPrice divides by it.
        spread->Locator = legA->Locator;
        product = spread;
    }
    if (!product) {
        Log(QStringLiteral("FtrQuote ID Not Find:") + field(2));
        return;
    }

    try {
        const bool isSpread = spread != nullptr;
        // A single product brings its own locator in field 47. It is read first, so a reply
        // without it is refused before any price changes.
        if (!isSpread) product->Locator = Qty(field(47));
        const int loc = product->Locator;
        // Spread prices are integers still to be scaled, the others are plain decimals: field 10
        // reading "150" is 1.50 for a spread with locator 2, but 150 for a single product.
        auto price = [&](int n) { return isSpread ? ScaledPrice(field(n), loc) : Price(field(n)); };
        product->SetOpenPrice(price(10));
        product->SetHighPrice(price(11));
        product->SetLowPrice(price(12));
        product->SetSalPrice(price(42));
        if (!isSpread) product->SetCallPrice(price(14));
        for (int k = 0; k < 5; ++k) {
            // Counted from 1, level k = 2 takes its bid from fields 25 and 26 and its ask from 35
            // and 36.
            product->SetBidPrices(k, price(21 + 2 * k));
            product->SetBidQtys(k, Qty(field(22 + 2 * k)));
        }
        for (int k = 0; k < 5; ++k) {
            product->SetAskPrices(k, price(31 + 2 * k));
            product->SetAskQtys(k, Qty(field(32 + 2 * k)));
        }
        product->SetBidTradeShares(Qty(field(18)));
        product->SetAskTradeShares(Qty(field(19)));
        product->SetTickShares(Qty(field(43)));
        product->SetTradeShares(Qty(field(17)));
    } catch (const EBadField& e) {
        // As with stocks, values set before the bad field stay, but the product is neither
        // dispatched nor listed.
        RefusedField(e.negative, QStringLiteral("FtrQuote"), e.text);
        return;
    }

    const QString key = FtrKey(product);
    Qface()->QueueQuote(product);
    // Being in this list means that the locator has been read, which is what the leg test above
    // relies on for spreads.
    if (!Qface()->PLAVFtrList.Find(key)) Qface()->PLAVFtrList.AddFtrOpt(key, product);
    if (auto* ftr = dynamic_cast<TFtr*>(product); ftr && !spread && Ftr2List) {
        // The slash keeps the match to spreads whose first leg is exactly this future. They take
        // over its locator now, without waiting for a reply of their own.
        const QString prefix = ftr->NewId + u'/';
        Ftr2List->ForEach([&](TFtr* s) {
            if (s->NewId.startsWith(prefix)) s->Locator = ftr->Locator;
        });
    }
    // With the detail switch LinkRead has already logged the reply, so the short line is left out.
    if (!Qlogdetail)
        Log(QStringLiteral("uptFtrOpt[") + key + QStringLiteral("] :") + product->SalPrice().toString() + u','
            + QString::number(product->TradeShares()) + u',' + product->BidPrice().toString() + u','
            + QString::number(product->BidQty()) + u',' + product->AskPrice().toString() + u','
            + QString::number(product->AskQty()));
}
