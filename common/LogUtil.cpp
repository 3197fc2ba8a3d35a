#include "common/LogUtil.h"

#include <QFile>
#include <QStringEncoder>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>
#include <fcntl.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/OwnerOnly.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"

namespace {
constexpr auto FlushInterval = std::chrono::milliseconds(100);
// How long the crash path waits for the writer to end the pass it is in
// (it runs at the lowest priority, so a busy machine may hold it up), and for
// a caller to end taking its line.
constexpr auto CrashWaitForWriter = std::chrono::seconds(10);
constexpr auto CrashWaitForCaller = std::chrono::milliseconds(500);
const QString StampFormat = QStringLiteral("hh:nn:ss.zzz ");
constexpr char LineEnd[] = "\r\n";
// The room of a chunk of taken lines. Once one is full the writer is woken
// before its tick: a busy pass then stays in the room already touched
// instead of growing into fresh memory.
constexpr size_t kChunkBytes = 256 << 10;
// Written chunks kept for the callers, so a writer held up again finds the
// room it needed before instead of fresh memory; past this the chunks are
// freed.
constexpr size_t kSpareChunks = 64;

bool HasControl(QByteArrayView line)
{
    const char* from = line.data();
    const char* const to = from + line.size();
#if defined(__SSE2__)
    // Sixteen at a time: every line is looked at, and almost none has one.
    const __m128i below = _mm_set1_epi8(0x1F), del = _mm_set1_epi8(0x7F);
    for (; to - from >= 16; from += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i odd = _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, below), below), _mm_cmpeq_epi8(v, del));
        if (_mm_movemask_epi8(odd) != 0) return true;
    }
#endif
    return std::any_of(from, to, [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7F; });
}

// The live writers, for the crash path; never freed, as the crash may come
// while statics end.
std::timed_mutex& LiveLock()
{
    static auto* lock = new std::timed_mutex;
    return *lock;
}
std::vector<TLogsThread*>& Live()
{
    static auto* live = new std::vector<TLogsThread*>;
    return *live;
}
thread_local const TLogsThread* t_flushing = nullptr;
} // namespace

TLogsThread::TLogsThread(const QString& aFile) : fileName_(aFile)
{
    // Room for a busy pass from the start, touched here so that taking the
    // first lines costs no page faults; the chunks go from the callers to
    // the writer and back with their room.
    for (size_t i = 0; i < 4; ++i) {
        std::string& chunk = spare_.emplace_back();
        chunk.reserve(kChunkBytes);
        chunk.resize(kChunkBytes);
        chunk.clear();
    }
    Logs.push_back(SpareChunk());
    const QByteArray path = QFile::encodeName(aFile);
    // Appending keeps other writers' bytes (another process may share the file).
    FLogFile = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kOwnerOnlyFileMode);
    if (FLogFile < 0)
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2")
                             .arg(aFile, QString::fromLocal8Bit(std::strerror(errno)))
                             .toStdString());
    {
        std::lock_guard l(LiveLock());
        Live().push_back(this);
    }
    thread_ = std::thread([this] { Execute(); });
}

TLogsThread::~TLogsThread()
{
    {
        std::lock_guard l(stopLock_);
        stopping_ = true;
    }
    stopCond_.notify_all();
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard l(LiveLock());
        std::erase(Live(), this);
    }
    FlushLogs();
    ::close(FLogFile);
}

QByteArrayView TLogsThread::Utf8InRoom(const QString& aMsg)
{
    // Converted into this thread's own room first (at most three bytes a
    // UTF-16 unit), so the buffer takes only the bytes of the line and grows
    // as a string grows, not by the most a line could need.
    thread_local std::unique_ptr<char[]> room;
    thread_local size_t roomSize = 0;
    const size_t need = size_t(aMsg.size()) * 3;
    if (need > roomSize) {
        roomSize = std::max<size_t>(need, 2 * roomSize);
        room.reset(new char[roomSize]);
    }
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const char* end = utf8.appendToBuffer(room.get(), aMsg);
    return QByteArrayView(room.get(), end - room.get());
}

std::string TLogsThread::SpareChunk()
{
    if (spare_.empty()) {
        std::string chunk;
        chunk.reserve(kChunkBytes);
        return chunk;
    }
    std::string chunk = std::move(spare_.back());
    spare_.pop_back();
    return chunk;
}

void TLogsThread::Append(int64_t utcMs, QByteArrayView utf8, TLineKind kind)
{
    const TLineHead head{utcMs, uint32_t(utf8.size()), kind};
    // A line longer than a chunk's room takes an empty chunk and grows it.
    if (Logs.back().size() + sizeof head + size_t(utf8.size()) > Logs.back().capacity() && !Logs.back().empty())
        Logs.push_back(SpareChunk());
    std::string& chunk = Logs.back();
    chunk.append(reinterpret_cast<const char*>(&head), sizeof head);
    chunk.append(utf8.data(), size_t(utf8.size()));
}

void TLogsThread::TakeChunks()
{
    // What may fail comes first: a failure leaves the lines where they were.
    taking_.reserve(taking_.size() + Logs.size());
    std::string next = SpareChunk();
    for (std::string& chunk : Logs) taking_.push_back(std::move(chunk));
    Logs.clear();
    Logs.push_back(std::move(next));
}

void TLogsThread::Take(QByteArrayView utf8, TLineKind kind)
{
    // Made before the lock: callers hold it only to read the clock and copy
    // the bytes.
    bool wake = false;
    const char* next = nullptr;
    size_t room = 0;
    {
        std::lock_guard l(FLock);
        Append(UtcNowMs(), utf8, kind);
        wake = AskWake();
        const std::string& chunk = Logs.back();
        next = chunk.data() + chunk.size();
        room = chunk.capacity() - chunk.size();
    }
    if (wake) WakeWriter();
    // Where the next line goes is fetched for writing meanwhile, so copying
    // it does not wait for memory under the lock.
    constexpr size_t kAhead = 384;
    for (size_t at = 0; at < std::min(room, kAhead); at += 64) __builtin_prefetch(next + at, 1);
}

bool TLogsThread::AskWake()
{
    // Read before it is set: the lines taken until the writer comes cost no
    // write to a place the writer reads.
    return Logs.size() > 1 && !wakeAsked_.load(std::memory_order_relaxed)
           && !wakeAsked_.exchange(true, std::memory_order_relaxed);
}

void TLogsThread::WakeWriter()
{
    // Through the writer's lock, so a writer about to wait sees the flag.
    { std::lock_guard s(stopLock_); }
    stopCond_.notify_one();
}

void TLogsThread::Log(const QString& aMsg) { Take(Utf8InRoom(aMsg), TLineKind::Stamped); }

void TLogsThread::LogEscaped(const QString& aMsg) { Take(Utf8InRoom(aMsg), TLineKind::Escaped); }

void TLogsThread::LogStrings(const QStringList& aMsgs)
{
    bool wake = false;
    {
        std::lock_guard l(FLock);
        for (const QString& m : aMsgs) Append(0, Utf8InRoom(m), TLineKind::Plain);
        wake = AskWake();
    }
    if (wake) WakeWriter();
}

const QByteArray& TLogsThread::Stamp(int64_t utcMs)
{
    // Lines of one millisecond share a stamp; the zone is asked once a second.
    if (utcMs == stampMs_) return stamp_;
    const int64_t sec = utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000;
    if (sec != offsetSec_) {
        offsetMs_ = LocalUtcOffsetSeconds(utcMs) * 1000;
        offsetSec_ = sec;
    }
    stamp_ = FormatDateTime(StampFormat, DateTimeFromUnixMs(utcMs + offsetMs_)).toUtf8();
    stampMs_ = utcMs;
    return stamp_;
}

void TLogsThread::Encode(const std::string& lines)
{
    for (size_t at = 0; at + sizeof(TLineHead) <= lines.size();) {
        TLineHead head;
        std::memcpy(&head, lines.data() + at, sizeof head);
        const QByteArrayView text(lines.data() + at + sizeof head, qsizetype(head.bytes));
        at += sizeof head + head.bytes;
        if (head.kind != TLineKind::Plain) unwritten_ += Stamp(head.utcMs);
        // Every program log line is one line: text from the other side that
        // reached the log unescaped is written escaped whole. Control
        // characters are single bytes in UTF-8.
        if (head.kind == TLineKind::Escaped && HasControl(text))
            unwritten_ += EscapeControls(QString::fromUtf8(text)).toUtf8();
        else unwritten_ += text;
        unwritten_ += LineEnd;
    }
}

bool TLogsThread::EncodeAndWrite()
{
    // After a failed write the rest is still encoded: its bytes wait with
    // the others for the next attempt.
    bool written = true;
    for (const std::string& chunk : taking_) {
        Encode(chunk);
        if (written) written = WriteUnwritten();
    }
    return written && WriteUnwritten();
}

bool TLogsThread::WriteUnwritten()
{
    while (!unwritten_.isEmpty()) {
        const ssize_t n = ::write(FLogFile, unwritten_.constData(), size_t(unwritten_.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        unwritten_.remove(0, qsizetype(n));
    }
    return true;
}

bool TLogsThread::FlushLogs()
{
    std::lock_guard w(writeLock_);
    // The writer this thread is in a pass of, so the crash path never waits
    // for its own thread.
    struct TPass {
        explicit TPass(const TLogsThread* w) { t_flushing = w; }
        ~TPass() { t_flushing = nullptr; }
    } pass(this);
    {
        std::lock_guard l(FLock);
        TakeChunks();
        wakeAsked_.store(false, std::memory_order_relaxed);
    }
    const bool written = EncodeAndWrite();
    for (std::string& chunk : taking_) chunk.clear();
    {
        // The emptied chunks go back to the callers with their room.
        std::lock_guard l(FLock);
        for (std::string& chunk : taking_)
            if (spare_.size() < kSpareChunks && chunk.capacity() == kChunkBytes) spare_.push_back(std::move(chunk));
    }
    taking_.clear();
    return written;
}

void TLogsThread::FlushAllForCrash()
{
    std::unique_lock live(LiveLock(), std::defer_lock);
    if (!live.try_lock_for(CrashWaitForCaller)) return;
    for (TLogsThread* t : Live()) {
        try {
            if (t_flushing == t) continue;
            std::unique_lock w(t->writeLock_, std::defer_lock);
            if (!w.try_lock_for(CrashWaitForWriter)) continue;
            {
                // The crashing thread may hold it, taking a line: what is
                // already encoded is still written.
                std::unique_lock l(t->FLock, std::defer_lock);
                if (l.try_lock_for(CrashWaitForCaller)) t->TakeChunks();
            }
            t->EncodeAndWrite();
            t->taking_.clear();
        } catch (...) {
            // No memory left: what is written stays written.
        }
    }
}

void TLogsThread::Execute()
{
    // The writer never competes with the work that produces the lines.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 19);
    std::unique_lock l(stopLock_);
    while (!stopping_) {
        l.unlock();
        // The program log may be this very writer: its own failures go to
        // stderr.
        try {
            FlushLogs();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "TLogsThread.FlushLogs %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "TLogsThread.FlushLogs unknown exception\n");
        }
        l.lock();
        stopCond_.wait_for(l, FlushInterval,
                           [this] { return stopping_ || wakeAsked_.load(std::memory_order_relaxed); });
    }
}

QString LogCutMark(qsizetype size)
{
    return size > kLogFrameBytes ? QStringLiteral("...||len:") + QString::number(size) : QString();
}

QString LogCut(const QString& text)
{
    if (text.size() <= kLogFrameBytes) return text;
    return text.left(kLogFrameBytes) + LogCutMark(text.size());
}

QString LogCut(QByteArrayView bytes)
{
    return FromAnsi(bytes.data(), std::min(bytes.size(), kLogFrameBytes)) + LogCutMark(bytes.size());
}

namespace {
char16_t* PutEscape(char16_t* out, char16_t c)
{
    static const char hex[] = "0123456789ABCDEF";
    *out++ = u'\\';
    switch (c) {
    case u'\\': *out++ = u'\\'; break;
    case u'\r': *out++ = u'r'; break;
    case u'\n': *out++ = u'n'; break;
    case u'\t': *out++ = u't'; break;
    default:
        *out++ = u'x';
        *out++ = char16_t(hex[c >> 4]);
        *out++ = char16_t(hex[c & 0xF]);
    }
    return out;
}

// Escaped into out, which has room for four units a unit.
template <typename Unit>
char16_t* PutEscaped(char16_t* out, const Unit* from, const Unit* to)
{
    for (; from != to; ++from) {
        const char16_t c = char16_t(std::make_unsigned_t<Unit>(*from));
        if (Q_LIKELY(!NeedsControlEscape(c))) *out++ = c;
        else out = PutEscape(out, c);
    }
    return out;
}

#if defined(__SSE2__)
// Which of the sixteen bytes EscapeControls would change, a bit a
// byte. Signed: a byte above ASCII counts as below the space and takes the
// unit-by-unit way.
int EscapeMask16(__m128i v)
{
    const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), backslash = _mm_set1_epi8('\\');
    return _mm_movemask_epi8(
        _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_or_si128(_mm_cmpeq_epi8(v, del), _mm_cmpeq_epi8(v, backslash))));
}
#endif

// ASCII bytes escaped into out as UTF-16 or UTF-8 units, sixteen at a time
// where none needs it (frames are mostly such runs); putOne writes one byte,
// escaped when it needs it.
template <typename Out, typename PutOne>
Out* PutEscapedRuns(Out* out, const char* from, const char* to, PutOne putOne)
{
    static_assert(sizeof(Out) == 1 || sizeof(Out) == 2);
#if defined(__SSE2__)
    while (to - from >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        // Written whole; what follows the first odd byte is written again.
        if constexpr (sizeof(Out) == 2) {
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        }
        const int mask = EscapeMask16(v);
        if (mask == 0) {
            from += 16;
            out += 16;
            continue;
        }
        const int plain = __builtin_ctz(unsigned(mask));
        from += plain;
        out = putOne(out + plain, *from);
        ++from;
    }
#endif
    for (; from != to; ++from) out = putOne(out, *from);
    return out;
}

// PutEscaped of ASCII bytes, as UTF-16.
char16_t* PutEscapedAscii(char16_t* out, const char* from, const char* to)
{
    return PutEscapedRuns(out, from, to, [](char16_t* at, char c) { return PutEscaped(at, &c, &c + 1); });
}

// The shown bytes of a frame: ASCII before wideFrom and from wideTo on,
// between them the stretch that goes through the code page.
struct TFrameParts {
    const char* begin;
    const char* wideFrom;
    const char* wideTo;
    const char* end;
};

// The first byte above ASCII, or to.
const char* FirstHigh(const char* from, const char* to)
{
#if defined(__SSE2__)
    for (; to - from >= 16; from += 16) {
        const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
        if (mask != 0) return from + __builtin_ctz(unsigned(mask));
    }
#endif
    return std::find_if(from, to, [](char c) { return uchar(c) >= 0x80; });
}

// The last byte above ASCII of a stretch that holds one.
const char* LastHigh(const char* from, const char* to)
{
#if defined(__SSE2__)
    for (; to - from >= 16; to -= 16) {
        const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(to - 16)));
        if (mask != 0) return to - 16 + (31 - __builtin_clz(unsigned(mask)));
    }
#endif
    while (uchar(*(to - 1)) < 0x80) --to;
    return to - 1;
}

TFrameParts FrameParts(QByteArrayView bytes)
{
    const QByteArrayView shown = bytes.first(std::min(bytes.size(), kLogFrameBytes));
    const char* const begin = shown.data();
    const char* const end = begin + shown.size();
    const char* const wideFrom = FirstHigh(begin, end);
    const char* wideTo = wideFrom;
    if (wideFrom != end) {
        const char* last = LastHigh(wideFrom, end);
        // A two-byte character may end in an ASCII byte: the stretch takes
        // the byte after its last high one, so it ends on a whole character.
        wideTo = std::min(end, last + 2);
    }
    return {begin, wideFrom, wideTo, end};
}

// EscapeControls' rule on an ASCII byte that needs it, in UTF-8.
char* PutEscapeByte(char* out, char c)
{
    char16_t units[4];
    const char16_t* const to = PutEscape(units, char16_t(c));
    for (const char16_t* u = units; u != to; ++u) *out++ = char(*u);
    return out;
}

// PutEscapedAscii written as UTF-8, which for ASCII is the bytes themselves.
char* PutEscapedAsciiBytes(char* out, const char* from, const char* to)
{
    return PutEscapedRuns(out, from, to, [](char* at, char c) {
        if (Q_LIKELY(!NeedsControlEscape(char16_t(uchar(c))))) {
            *at = c;
            return at + 1;
        }
        return PutEscapeByte(at, c);
    });
}

// LogFrameLine(head, bytes) in UTF-8, in this thread's room (valid to its
// next call): the stretch through the code page is escaped in UTF-16 and
// encoded as the writer encodes a line; the rest is ASCII as it is.
QByteArrayView FrameLineUtf8InRoom(QLatin1StringView head, QByteArrayView bytes)
{
    const TFrameParts p = FrameParts(bytes);
    const qsizetype wideBytes = p.wideTo - p.wideFrom;
    thread_local std::vector<char16_t> wideRoom;
    thread_local std::vector<char> room;
    // A frame is logged more than once, and its names repeat from frame to
    // frame: the stretch made last is kept with its bytes.
    thread_local std::string lastWide, lastWideUtf8;
    const bool sameWide = wideBytes > 0 && std::string_view(lastWide) == std::string_view(p.wideFrom, size_t(wideBytes));
    QString wideText; // only where the room would not do
    const char16_t* wide = nullptr;
    qsizetype wideLen = 0;
    if (wideBytes > 0 && !sameWide) {
        // The stretch (a byte gives at most a unit), then it escaped (at
        // most four units a unit).
        if (wideRoom.size() < size_t(5 * wideBytes)) wideRoom.resize(size_t(5 * wideBytes));
        wideLen = FromAnsiInto(p.wideFrom, wideBytes, wideRoom.data());
        wide = wideRoom.data();
        if (wideLen < 0) {
            wideText = FromAnsi(p.wideFrom, wideBytes);
            wide = reinterpret_cast<const char16_t*>(wideText.utf16());
            wideLen = wideText.size();
            if (wideRoom.size() < size_t(4 * wideLen)) wideRoom.resize(size_t(4 * wideLen));
        }
    }
    const QString mark = LogCutMark(bytes.size());
    // Latin-1 takes at most two bytes in UTF-8, an escaped ASCII byte four,
    // a unit of the stretch escaped at most four units of three bytes.
    const size_t need = 2 * size_t(head.size()) + 4 * size_t(p.end - p.begin - wideBytes) + 12 * size_t(wideLen)
                        + lastWideUtf8.size() + size_t(mark.size());
    if (room.size() < need) room.resize(need);
    char* o = room.data();
    for (char c : head) {
        if (uchar(c) < 0x80) *o++ = c;
        else {
            *o++ = char(0xC0 | (uchar(c) >> 6));
            *o++ = char(0x80 | (uchar(c) & 0x3F));
        }
    }
    o = PutEscapedAsciiBytes(o, p.begin, p.wideFrom);
    if (sameWide) {
        std::memcpy(o, lastWideUtf8.data(), lastWideUtf8.size());
        o += lastWideUtf8.size();
    } else if (wideBytes > 0) {
        // The escaped stretch follows the stretch when that came into the
        // room, else it takes the room's start.
        char16_t* const escaped = wide == wideRoom.data() ? wideRoom.data() + wideLen : wideRoom.data();
        const char16_t* const escapedEnd = PutEscaped(escaped, wide, wide + wideLen);
        QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        char* const from = o;
        o = utf8.appendToBuffer(o, QStringView(escaped, escapedEnd));
        lastWide.assign(p.wideFrom, size_t(wideBytes));
        lastWideUtf8.assign(from, size_t(o - from));
    }
    o = PutEscapedAsciiBytes(o, p.wideTo, p.end);
    for (QChar c : mark) *o++ = char(c.unicode());
    return QByteArrayView(room.data(), o - room.data());
}
} // namespace

QString LogFrameText(QByteArrayView bytes) { return LogFrameLine(QLatin1StringView(), bytes); }

QString LogFrameLine(QLatin1StringView head, QByteArrayView bytes)
{
    const auto [begin, wideFrom, wideTo, end] = FrameParts(bytes);
    const QByteArrayView shown(begin, end - begin);
    // This thread's room: the stretch in UTF-16 (a byte gives at most a
    // unit), then the line: its head and the frame escaped (at most four
    // units a unit).
    thread_local std::vector<char16_t> room;
    const size_t need = size_t(wideTo - wideFrom) + size_t(head.size()) + 4 * size_t(shown.size());
    if (room.size() < need) room.resize(need);
    QString wideText; // only where the room would not do
    const char16_t* wide = room.data();
    qsizetype wideLen = 0;
    if (wideTo != wideFrom) {
        wideLen = FromAnsiInto(wideFrom, wideTo - wideFrom, room.data());
        if (wideLen < 0) {
            wideText = FromAnsi(wideFrom, wideTo - wideFrom);
            wide = reinterpret_cast<const char16_t*>(wideText.utf16());
            wideLen = wideText.size();
            const size_t more = size_t(wideTo - wideFrom) + size_t(head.size()) + 4 * size_t(shown.size() + wideLen);
            if (room.size() < more) room.resize(more);
        }
    }
    char16_t* const line = room.data() + (wideTo - wideFrom);
    char16_t* o = line;
    for (char c : head) *o++ = char16_t(uchar(c));
    o = PutEscapedAscii(o, begin, wideFrom);
    o = PutEscaped(o, wide, wide + wideLen);
    o = PutEscapedAscii(o, wideTo, end);
    QString out;
    const QString mark = LogCutMark(bytes.size());
    out.reserve((o - line) + mark.size());
    out.append(reinterpret_cast<const QChar*>(line), o - line);
    out.append(mark);
    return out;
}

void LogCaught(const QString& where, const char* what)
{
    const QString text = what ? EscapeControls(LogCut(QString::fromUtf8(what))) : QStringLiteral("unknown exception");
    QelLog(where + QStringLiteral(" exception caught: ") + text);
}

// Lines without controls pass as they are, so text escaped where it came in
// is not escaped twice; the writer thread looks.
void LogsThreadSink::log(const QString& line) { logs_.LogEscaped(line); }

void LogsThreadSink::logFrame(QLatin1StringView head, QByteArrayView frame) { logs_.LogFrame(head, frame); }

void TLogsThread::LogFrame(QLatin1StringView head, QByteArrayView frame)
{
    Take(FrameLineUtf8InRoom(head, frame), TLineKind::Escaped);
}
