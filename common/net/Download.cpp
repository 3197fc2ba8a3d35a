#include "common/net/Download.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <curl/curl.h>
#include <unistd.h>

#include <mutex>

#include "common/DateTime.h"
#include "common/Clock.h"
#include "common/WenloIni.h"

// ---- Downloads ------------------------------------------------------------

namespace {
size_t AppendBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

QByteArray AgentName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "QEL";
    return QFileInfo(QString::fromLocal8Bit(buf, n)).fileName().toUtf8();
}
} // namespace

bool DownloadUrlToFile(const QString& baseUrl, const QString& path, const QString& fileName)
{
    static std::once_flag curlInit;
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* curl = curl_easy_init();
    if (!curl) return false;
    const QByteArray url = (baseUrl + path).toUtf8();
    const QByteArray agent = AgentName();
    QByteArray body;
    curl_slist* headers = nullptr;
    // Always from the server, never a cached copy.
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled server ends the download instead of hanging the caller.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    // An error page or a body cut short is a failed download, not a file.
    if (rc != CURLE_OK || status < 200 || status > 299) return false;

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2")
                                     .arg(fileName, file.errorString()).toStdString());
    if (file.write(body) != body.size() || !file.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2")
                                     .arg(fileName, file.errorString()).toStdString());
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
