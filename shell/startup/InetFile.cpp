#include "shell/startup/InetFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

#include "common/AnsiCodec.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/net/WinHttp.h"

namespace {

// A loaded machine or a slow link answers late; what never ends is ended by
// the request's deadline instead of a tight stall time-out.
constexpr int kConnectMs = 10000;
constexpr int kStallMs = 30000;
constexpr int kRequestMs = 120000;
// An error page shows itself in its first lines; no more than this is read.
constexpr int kErrorPageLines = 21;
constexpr qint64 kErrorPageScan = 1 << 20;

QString StatusLine(const QString& rawHeader) { return rawHeader.section(QStringLiteral("\r\n"), 0, 0).trimmed(); }

// The server's "not found" or error page served as if it were the file.
bool IsErrorPage(QFile& file)
{
    static const QString kMarks[] = {QStringLiteral("錯誤"), QStringLiteral("找不到這個網頁")};
    QByteArray head;
    file.seek(0);
    for (int i = 0; i < kErrorPageLines && !file.atEnd() && head.size() < kErrorPageScan; ++i)
        head += file.readLine(kErrorPageScan - head.size() + 1);
    for (const QString& mark : kMarks)
        if (head.contains(ToAnsi(mark)) || head.contains(mark.toUtf8())) return true;
    return false;
}

// An answer that is no answer, or not the file: why, else empty.
QString AnswerProblem(const THTTP& http)
{
    if (http.RawHeader().isEmpty() || !http.ErrorText().isEmpty())
        return http.ErrorText().isEmpty() ? QStringLiteral("no answer") : http.ErrorText();
    const int status = http.StatusCode();
    if (status < 200 || status > 299) return StatusLine(http.RawHeader());
    return QString();
}

void Prepare(THTTP& http)
{
    http.AutoRedirect = false;
    http.SetTimeouts(0, kConnectMs, kStallMs, kStallMs);
    http.RequestTimeout = kRequestMs;
}

} // namespace

bool GetInetFile(const QString& exeDir, const QString& fileURL, const QString& FileName, const TDownloadCheck& check)
{
    QelLog(QStringLiteral("GetInetFile... ") + fileURL);
    auto failed = [&](const QString& why) {
        QelLog(QStringLiteral("GetInetFile ") + fileURL + QStringLiteral(" Error = ") + EscapeControls(why));
        return false;
    };
    const QString target = QDir(exeDir).absoluteFilePath(FileName);
    const QFileInfo info(target);
    // Beside the target, so the replacement is a rename in one folder.
    QTemporaryFile download(info.absolutePath() + QLatin1Char('/') + info.fileName() + QStringLiteral(".XXXXXX.tmp"));
    if (!download.open()) return failed(download.errorString());

    THTTP http;
    Prepare(http);
    http.Get(fileURL, download);
    if (const QString why = AnswerProblem(http); !why.isEmpty()) return failed(why);
    if (!download.flush()) return failed(download.errorString());
    if (IsErrorPage(download)) return failed(QStringLiteral("the server sent an error page"));
    if (check && !check(download.fileName())) return false;

    download.setPermissions(info.exists() ? QFile::permissions(target)
                                          : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    download.close();
    if (std::rename(QFile::encodeName(download.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        QelLog(QStringLiteral("GetInetFile Fail! ") + fileURL);
        return false;
    }
    download.setAutoRemove(false); // it is the target now
    return true;
}

QByteArray GetInetBytes(const QString& fileURL, qint64 maxBytes, QString* why)
{
    THTTP http;
    Prepare(http);
    const QByteArray body = http.Get(fileURL, cpNone);
    QString problem = AnswerProblem(http);
    if (problem.isEmpty() && body.size() > maxBytes) problem = QStringLiteral("answer too long");
    if (problem.isEmpty()) return body;
    if (why) *why = problem;
    return QByteArray();
}
