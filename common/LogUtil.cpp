#include "common/LogUtil.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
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
const QString StampFormat = QStringLiteral("hh:nn:ss.zzz ");
constexpr QLatin1StringView LineEnd("\r\n");
} // namespace

TLogsThread::TLogsThread(const QString& aFile) : fileName_(aFile)
{
    const QByteArray path = QFile::encodeName(aFile);
    // Appending keeps other writers' bytes (another process may share the file).
    FLogFile = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kOwnerOnlyFileMode);
    if (FLogFile < 0)
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2")
                             .arg(aFile, QString::fromLocal8Bit(std::strerror(errno)))
                             .toStdString());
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
    FlushLogs();
    ::close(FLogFile);
}

void TLogsThread::Log(const QString& aMsg)
{
    std::lock_guard l(FLock);
    Logs.append(FormatDateTime(StampFormat, NowLocal()) + aMsg);
}

void TLogsThread::LogStrings(const QStringList& aMsgs)
{
    std::lock_guard l(FLock);
    Logs.append(aMsgs);
}

bool TLogsThread::FlushLogs()
{
    std::lock_guard w(writeLock_);
    QStringList taken;
    {
        std::lock_guard l(FLock);
        taken.swap(Logs);
    }
    if (!taken.isEmpty()) {
        QString text;
        for (const QString& line : taken) text += line + LineEnd;
        unwritten_ += text.toUtf8();
    }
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

void LogCaught(const QString& where, const char* what)
{
    const QString text = what ? EscapeControls(LogCut(QString::fromUtf8(what))) : QStringLiteral("unknown exception");
    QelLog(where + QStringLiteral(" exception caught: ") + text);
}

void LogsThreadSink::log(const QString& line)
{
    // Lines without controls pass as they are, so text escaped where it came
    // in is not escaped twice.
    const bool hasControl =
        std::any_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    logs_.Log(hasControl ? EscapeControls(line) : line);
}
