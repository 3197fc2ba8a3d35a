#include "common/LogUtil.h"

#include <QFile>
#include <QStringEncoder>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <fcntl.h>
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
constexpr size_t kTakenRoom = 1 << 20;

bool HasControl(QByteArrayView line)
{
    return std::any_of(line.cbegin(), line.cend(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7F; });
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
    // Room for a busy pass from the start, so taking a line seldom moves the
    // lines already taken; the two buffers trade places and keep it.
    Logs.reserve(kTakenRoom);
    taking_.reserve(kTakenRoom);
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

void TLogsThread::Append(int64_t utcMs, const QString& aMsg, TLineKind kind)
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
    const TLineHead head{utcMs, uint32_t(end - room.get()), kind};
    Logs.append(reinterpret_cast<const char*>(&head), sizeof head);
    Logs.append(room.get(), head.bytes);
}

void TLogsThread::Take(const QString& aMsg, TLineKind kind)
{
    std::lock_guard l(FLock);
    Append(UtcNowMs(), aMsg, kind);
}

void TLogsThread::Log(const QString& aMsg) { Take(aMsg, TLineKind::Stamped); }

void TLogsThread::LogEscaped(const QString& aMsg) { Take(aMsg, TLineKind::Escaped); }

void TLogsThread::LogStrings(const QStringList& aMsgs)
{
    std::lock_guard l(FLock);
    for (const QString& m : aMsgs) Append(0, m, TLineKind::Plain);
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
        // The emptied batch goes back to the callers with its room.
        taking_.swap(Logs);
    }
    Encode(taking_);
    taking_.clear();
    return WriteUnwritten();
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
                if (l.try_lock_for(CrashWaitForCaller)) t->taking_.swap(t->Logs);
            }
            t->Encode(t->taking_);
            t->taking_.clear();
            t->WriteUnwritten();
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
        stopCond_.wait_for(l, FlushInterval, [this] { return stopping_; });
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
// EscapeControls' rule, one UTF-16 unit at a time.
bool NeedsEscape(char16_t c) { return c < 0x20 || c == 0x7F || c == u'\\'; }

qsizetype EscapedWidth(char16_t c)
{
    if (!NeedsEscape(c)) return 1;
    return c == u'\\' || c == u'\r' || c == u'\n' || c == u'\t' ? 2 : 4;
}

QChar* PutEscaped(QChar* out, char16_t c)
{
    static const char hex[] = "0123456789ABCDEF";
    if (!NeedsEscape(c)) {
        *out++ = QChar(c);
        return out;
    }
    *out++ = u'\\';
    switch (c) {
    case u'\\': *out++ = u'\\'; break;
    case u'\r': *out++ = u'r'; break;
    case u'\n': *out++ = u'n'; break;
    case u'\t': *out++ = u't'; break;
    default:
        *out++ = u'x';
        *out++ = QLatin1Char(hex[c >> 4]);
        *out++ = QLatin1Char(hex[c & 0xF]);
    }
    return out;
}
} // namespace

QString LogFrameText(QByteArrayView bytes)
{
    const QByteArrayView shown = bytes.first(std::min(bytes.size(), kLogFrameBytes));
    const auto high = [](char c) { return uchar(c) >= 0x80; };
    const qsizetype wideFrom = std::find_if(shown.begin(), shown.end(), high) - shown.begin();
    qsizetype wideTo = wideFrom;
    if (wideFrom < shown.size()) {
        const qsizetype last = shown.rend() - std::find_if(shown.rbegin(), shown.rend(), high) - 1;
        // A two-byte character may end in an ASCII byte: the stretch takes
        // the byte after its last high one, so it ends on a whole character.
        wideTo = std::min(shown.size(), last + 2);
    }
    const QString wide = wideTo > wideFrom ? FromAnsi(shown.data() + wideFrom, wideTo - wideFrom) : QString();
    const QByteArrayView head = shown.first(wideFrom), tail = shown.sliced(wideTo);
    const QString mark = LogCutMark(bytes.size());

    qsizetype size = mark.size();
    for (char c : head) size += EscapedWidth(uchar(c));
    for (QChar c : wide) size += EscapedWidth(c.unicode());
    for (char c : tail) size += EscapedWidth(uchar(c));
    QString out(size, Qt::Uninitialized);
    QChar* o = out.data();
    for (char c : head) o = PutEscaped(o, uchar(c));
    for (QChar c : wide) o = PutEscaped(o, c.unicode());
    for (char c : tail) o = PutEscaped(o, uchar(c));
    std::copy(mark.cbegin(), mark.cend(), o);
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
