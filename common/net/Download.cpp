#include "common/net/Download.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <unistd.h>

#include <memory>

#include "common/DateTime.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "common/net/WinHttp.h"

// ---- Downloads ------------------------------------------------------------

namespace {
// A server that does not answer, or stalls, ends the download instead of
// holding the caller, which waits on it.
constexpr int kConnectMs = 30000;
constexpr int kStallMs = 60000;

// Hands writes on to the file up to a bound; the write past it fails,
// which ends the transfer there.
class TBoundedWriter : public QIODevice {
public:
    TBoundedWriter(QIODevice& to, qint64 limit) : to_(to), limit_(limit) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    bool Over() const { return over_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        if (written_ + len > limit_) {
            over_ = true;
            return -1;
        }
        const qint64 n = to_.write(data, len);
        if (n > 0) written_ += n;
        return n;
    }

private:
    QIODevice& to_;
    qint64 limit_;
    qint64 written_ = 0;
    bool over_ = false;
};

QString AgentName()
{
    if (QCoreApplication::instance()) return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return QStringLiteral("QEL");
    return QFileInfo(QString::fromLocal8Bit(buf, n)).fileName();
}
} // namespace

bool DownloadUrlToFile(const QString& baseUrl, const QString& path, const QString& fileName, qint64 maxBytes,
                       int deadlineMs)
{
    std::unique_ptr<THTTP> http;
    try {
        http = std::make_unique<THTTP>(QString(), QString(), QString(), AgentName());
    } catch (const EQelError&) {
        return false; // no client, no download; the file stays as it was
    }
    http->SetTimeouts(0, kConnectMs, 0, kStallMs);
    http->RequestTimeout = deadlineMs;

    // Written beside the target and put in its place only when whole.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()).toStdString());
    TBoundedWriter bounded(file, maxBytes);
    http->Get(baseUrl + path, bounded);
    if (bounded.Over()) {
        // The file stays as it was: the part written is dropped with file.
        const QString text = QStringLiteral("Download refused: %1 is longer than %2 bytes")
                                 .arg(EscapeControls(baseUrl + path))
                                 .arg(maxBytes);
        QelLog(text);
        AddErr(text);
        return false;
    }
    if (file.error() != QFileDevice::NoError)
        throw EFileError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()).toStdString());
    // An error page or a body cut short is a failed download, not a file.
    const int status = http->StatusCode();
    if (!http->ErrorText().isEmpty() || status < 200 || status > 299) return false;
    if (!file.commit())
        throw EFileError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()).toStdString());
    return true;
}

// ---- Purge ----------------------------------------------------------------

namespace {
TDateTime ToTDateTime(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    return EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}
} // namespace

void PurgeOldFiles(const QString& folder, int days, const QString& keepList)
{
    QDir dir(folder);
    if (!dir.exists()) {
        QDir().mkpath(folder);
        return;
    }
    QSet<QString> keep;
    for (const QString& name : keepList.split(QLatin1Char(','), Qt::SkipEmptyParts))
        keep.insert(name.trimmed().toLower());
    const TDateTime now = NowLocal();
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : files) {
        const TDateTime written = ToTDateTime(fi.lastModified().toLocalTime());
        if (now - written <= double(days)) continue;
        if (keep.contains(fi.fileName().toLower())) continue;
        QFile::remove(fi.absoluteFilePath()); // a file in use stays, silently
    }
}
