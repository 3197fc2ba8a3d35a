/*
 * Collects the listed files into a scratch folder, packs them into one archive and uploads it by
 * FTP through libcurl, on a worker thread the constructor starts. Execute runs the three stages in
 * order and turns a thrown std::exception into the result text. The state and result strings are
 * shared with callers under m_; the cancel and finished flags are atomics. A cancel request is
 * read by the transfer's progress callback, so copying and zipping run to their end first.
 */
#include "shell/problemreport/CustomThread.h"
#include "common/LogUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>
#include <zip.h>
#include "common/Errors.h"
#include "common/Sinks.h"
#include "common/net/CurlLib.h"

const QString TCustomThread::ZipFolder = QStringLiteral("zip/");
const QString TCustomThread::ZipName = QStringLiteral("logzip.zip");

namespace {

const QString kFailed = QStringLiteral("上傳失敗");
const QString kDone = QStringLiteral("上傳成功");
const QString kCancelled = QStringLiteral("上傳已取消");

struct CurlDeleter {
    void operator()(CURL* c) const { CurlLib()->easy_cleanup(c); }
};

struct TUploadState {
    FILE* file = nullptr;
    const std::atomic<bool>* cancel = nullptr;
};

size_t ReadChunk(char* buffer, size_t size, size_t n, void* user)
{
    auto* st = static_cast<TUploadState*>(user);
    return std::fread(buffer, size, n, st->file);
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which Upload reports as
    // cancelled.
    return static_cast<TUploadState*>(user)->cancel->load() ? 1 : 0;
}

QString ErrorText(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQelError*>(&e)) return q->text();
    return QString::fromUtf8(e.what());
}

} // namespace

QString ErrorClassName(const std::exception& e)
{
    const char* raw = typeid(e).name();
    int status = 0;
    // __cxa_demangle returns malloc'ed memory, hence free as the deleter; when it fails, the raw
    // type name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : raw);
}

TCustomThread::TCustomThread(const TFtpSettings& FTP, const QStringList& SourceFileList, const QString& LogPath,
                             std::function<void()> onEnd)
    : FFTP(FTP),
      FSourceFileList(SourceFileList),
      FLogPath(LogPath),
      onEnd_(std::move(onEnd))
{
    SetStatesStr(QStringLiteral("開始上傳"));
    // Started last, when the fields Execute reads are built; onEnd may therefore run before the
    // constructor has returned.
    thread_ = std::thread([this] { RunCaught(QStringLiteral("TCustomThread.Execute"), [this] { Execute(); }); });
}

TCustomThread::~TCustomThread()
{
    cancel_ = true;
    WaitFor();
}

void TCustomThread::WaitFor()
{
    // A thread cannot join itself, so a call from onEnd returns at once; a second call finds
    // nothing left to join.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

QString TCustomThread::StatesStr() const
{
    std::lock_guard l(m_);
    return FStatesStr;
}

QString TCustomThread::Result() const
{
    std::lock_guard l(m_);
    return RetStr;
}

void TCustomThread::SetStatesStr(const QString& text)
{
    {
        std::lock_guard l(m_);
        FStatesStr = text;
    }
    // Logged after the lock is released, so readers of the state do not wait on the log. Callers
    // must not hold m_, which is not recursive.
    QelLog(text);
}

void TCustomThread::Execute()
{
    {
        std::lock_guard l(m_);
        RetStr = kFailed;
    }
    // Plain concatenation, so the log path must end in a slash: "/a/log/" gives "/a/log/zip/" and
    // "/a/log/logzip.zip". The archive lies beside the folder, not in it, and so is not packed
    // into itself.
    const QString zipDir = FLogPath + ZipFolder;
    const QString zipPath = FLogPath + ZipName;
    try {
        CopyFiles(zipDir);
        QFile::remove(zipPath);
        SetStatesStr(QStringLiteral("壓縮上傳檔案"));
        try {
            ZipFiles(zipDir, zipPath);
        } catch (const std::exception& e) {
            // What could be collected still goes; the server then says what is missing.
            SetStatesStr(QStringLiteral("壓縮上傳檔案失敗! ") + ErrorText(e));
        }
        Upload(zipPath);
        SetStatesStr(QStringLiteral("退出FTP"));
        std::lock_guard l(m_);
        RetStr = kDone;
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("上傳失敗ErrorClassName = ") + ErrorClassName(e)
                             + QStringLiteral(" Error Msg = ") + ErrorText(e);
        SetStatesStr(text);
        std::lock_guard l(m_);
        RetStr = text;
    }
    // Set after RetStr, so whoever sees Finished() true reads the final result; onEnd_ may still
    // be running then.
    finished_ = true;
    if (onEnd_) onEnd_();
}

void TCustomThread::CopyFiles(const QString& zipDir)
{
    QDir dir(zipDir);
    if (!dir.exists() && !QDir().mkpath(zipDir)) throw EFileError(QStringLiteral("無法建立 ") + zipDir);
    // Leftovers of an earlier run would otherwise be packed too.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) dir.remove(name);

    SetStatesStr(QStringLiteral("確認上傳檔案"));
    for (const QString& line : FSourceFileList) {
        const QString path = line.trimmed();
        if (path.isEmpty()) continue;
        const QFileInfo info(path);
        if (!info.isFile()) {
            SetStatesStr(path + QStringLiteral(" 檔案不存在!"));
            continue;
        }
        // Under its plain name only, so nothing lands outside the folder.
        const QString target = zipDir + info.fileName();
        // QFile::copy refuses to overwrite, so without this the first of two listed files with the
        // same name would stay; now the later one wins.
        QFile::remove(target);
        if (!QFile::copy(info.absoluteFilePath(), target)) SetStatesStr(path + QStringLiteral(" 檔案無法複製!"));
    }
}

void TCustomThread::ZipFiles(const QString& zipDir, const QString& zipPath)
{
    int err = 0;
    zip_t* archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        const QString text = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw EFileError(text);
    }
    // Drops the archive without writing it; the error text is taken first because it belongs to
    // the archive handle.
    const auto fail = [&] {
        const QString text = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        QFile::remove(zipPath);
        throw EFileError(text);
    };
    const QDir dir(zipDir);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        zip_source_t* src = zip_source_file(archive, QFile::encodeName(dir.filePath(name)).constData(), 0, -1);
        if (!src) fail();
        const zip_int64_t index =
            zip_file_add(archive, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the source only when the add succeeds.
            zip_source_free(src);
            fail();
        }
        if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0) fail();
    }
    // libzip reads the sources and writes the archive here, so the copies must stay in place until
    // now. A failed close leaves the handle open, which is why fail() can still discard it.
    if (zip_close(archive) != 0) fail();
}

void TCustomThread::Upload(const QString& zipPath)
{
    SetStatesStr(QStringLiteral("連線FTP"));
    const TCurlLib* lib = CurlLib();
    std::unique_ptr<CURL, CurlDeleter> curl(lib ? lib->easy_init() : nullptr);
    if (!curl) throw EFtpError(QStringLiteral("curl"));
    FILE* file = std::fopen(QFile::encodeName(zipPath).constData(), "rb");
    if (!file) throw EFileError(zipPath + QStringLiteral(" 檔案不存在!"));
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, &std::fclose);
    const qint64 size = QFileInfo(zipPath).size();

    TUploadState st{file, &cancel_};
    // Percent-encoding keeps special characters inside the one file name: "a b.zip" is sent as
    // "a%20b.zip".
    const QByteArray url =
        (QStringLiteral("ftp://") + FFTP.Host + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(FFTP.RemoteName)))
            .toUtf8();
    const QByteArray user = FFTP.Username.toUtf8();
    const QByteArray password = FFTP.Password.toUtf8();
    // At least 1, because libcurl takes 0 as its own default or as no limit.
    const long timeout = std::max(1, FFTP.TimeoutSec);
    CURL* c = curl.get();
    lib->easy_setopt(c, CURLOPT_URL, url.constData());
    lib->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    if (!user.isEmpty()) lib->easy_setopt(c, CURLOPT_USERNAME, user.constData());
    if (!password.isEmpty()) lib->easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    // CURLUSESSL_ALL fails the transfer when the server refuses TLS instead of going on in plain
    // text.
    lib->easy_setopt(c, CURLOPT_USE_SSL, FFTP.TLS ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));
    lib->easy_setopt(c, CURLOPT_UPLOAD, 1L);
    lib->easy_setopt(c, CURLOPT_READFUNCTION, &ReadChunk);
    lib->easy_setopt(c, CURLOPT_READDATA, &st);
    lib->easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    // Keeps libcurl from using signals for its timeouts, as a multi-threaded program needs.
    lib->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(c, CURLOPT_NOPROXY, "*");
    // A silent server must not hold the dialog: every wait has its limit.
    lib->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    lib->easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    // Under 1 byte per second for the whole timeout counts as stalled.
    lib->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeout);
    // Progress is not called unless NOPROGRESS is 0.
    lib->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    lib->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
    lib->easy_setopt(c, CURLOPT_XFERINFODATA, &st);
    char errbuf[CURL_ERROR_SIZE] = {};
    lib->easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

    // The step text changes once the server has let us in; curl does both in one call.
    SetStatesStr(QStringLiteral("上傳FTP"));
    const CURLcode rc = lib->easy_perform(c);
    if (rc == CURLE_ABORTED_BY_CALLBACK) throw EFtpError(kCancelled);
    if (rc != CURLE_OK) {
        // Code 7 with an empty errbuf gives "(7) " followed by libcurl's general text for that
        // code.
        const QString detail = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(lib->easy_strerror(rc));
        throw EFtpError(QStringLiteral("(%1) ").arg(int(rc)) + detail.trimmed());
    }
}
