/*
 * Fetches an archive from the zip server during login and unpacks it into the temporary folder.
 * GetZip01 opens the socket and returns srWait; from then on socket signals and a timer drive the
 * download, while TZipExchange decides how much to read and what the bytes mean. A complete
 * archive goes straight to UnzipWZIP; a time-out, an unusable header or a failed write goes to
 * Fallback, which asks over HTTP on a worker thread. The flag busy_ marks the socket phase and is
 * cleared before the download's end moves the step list, so late signals cannot move it again.
 */
#include "gateway/reffiles/ZipDownload.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <zip.h>

#include "common/Clock.h"
#include "common/OwnerOnly.h"
#include "common/net/Download.h"
#include "gateway/link/FormComu.h"
#include "gateway/link/GwSocket.h"
#include "gateway/GatewayServices.h"
#include "common/Errors.h"
#include "common/PeerLimits.h"
#include "common/TextUtil.h"
#include "common/SysInfo.h"
#include "common/WenloIni.h"

namespace {
// The whole web request of the fallback, as long as a loader's exchange.
constexpr int kFallbackDeadlineMs = 300000;

ISessionShell* SShell() { return GatewayServices().SessionShell.Get(); }

// A name that stays inside the folder it is written to.
bool PlainName(const QByteArray& name)
{
    if (name.isEmpty() || name == "." || name == "..") return false;
    // Separators of both styles are refused on every platform, and the colon keeps out drive
    // prefixes: "a.txt" passes, "x/a.txt" and "C:a.txt" do not.
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    return true;
}
} // namespace

// The connections last as long as this object, not just one download, so the slots that act on
// socket events test busy_ first.
TZipDownload::TZipDownload(TfrmComu& comu, QObject* parent) : QObject(parent), comu_(comu)
{
    ziptimer.setInterval(1000);
    connect(&ziptimer, &QTimer::timeout, this, &TZipDownload::ziptimerTimer);
    connect(&comu_.SktZip, &QAbstractSocket::connected, this, &TZipDownload::SktZipConnect);
    connect(&comu_.SktZip, &QIODevice::readyRead, this, &TZipDownload::SktZipRead);
    connect(&comu_.SktZip, &QAbstractSocket::disconnected, this, &TZipDownload::SktZipDisconnect);
    connect(&comu_.SktZip, &QAbstractSocket::errorOccurred, this, &TZipDownload::SktZipError);
}

// The form may be gone already: nothing of it is touched here. A fallback
// under way ends within its deadline.
TZipDownload::~TZipDownload()
{
    // Destroying a QThread that still runs aborts the program. The result of the request is
    // dropped, since the queued handler goes with this object.
    if (fallback_) fallback_->wait();
}

// Has to agree with RunFileStep: a step claimed here but not handled there is merely passed over
// with srMNext.
bool TZipDownload::HasFileStep(TFileStep step) const
{
    return step == TFileStep::GetZip01 || step == TFileStep::UnzipWZIP;
}

TSubRet TZipDownload::RunFileStep(TFileStep step, const QByteArray& aAns)
{
    if (step == TFileStep::GetZip01) return GetZip01(aAns);
    if (step == TFileStep::UnzipWZIP) return UnzipWZIP(aAns);
    comu_.NextState(srMNext);
    return srMNext;
}

// Joined without a separator, so TmpDir has to end with one.
QString TZipDownload::ZipFile() const { return comu_.Settings.TmpDir + QStringLiteral("WZIP.zip"); }

QString TZipDownload::FallbackBase(const QString& host)
{
    return QStringLiteral("http://") + host + QStringLiteral("/qel/Zip/");
}

QString TZipDownload::FallbackPath(TDateTime day)
{
    return QStringLiteral("WZIP.") + FormatDateTime(QStringLiteral("yyyymmdd"), day) + QStringLiteral(".zip");
}

TSubRet TZipDownload::GetZip01(const QByteArray&)
{
    if (ISessionShell* s = SShell()) s->LoginStatusAddProgress(QStringLiteral("下載 每日壓縮檔 ....."));
    filercvlen = 0;
    filelen = 0;
    rcvheader = false;
    header.clear();
    // Each run needs a new exchange: a finished one wants no more bytes and cannot be reset.
    exchange_ = std::make_unique<TZipExchange>(ZipSocketWire());
    zipcnt = 0;
    // The login reply gives the server as a name or as a dotted address.
    if (!SocketHasTarget(comu_.SktZip.Target)) {
        // The branch loads no archive: the local loaders ask the gateway.
        LogToMain(QStringLiteral("SktZip no host, zip skipped"));
        comu_.NextState(srMNext);
        return srMNext;
    }
    // Set before Open, because the slots ignore signals while it is false.
    busy_ = true;
    comu_.NextState(srWait);
    // Counts from the start so that a server that never answers ends too.
    ziptimer.start();
    comu_.SktZip.Open();
    return srWait;
}

void TZipDownload::SktZipConnect()
{
    if (!busy_) return;
    rcvheader = false;
    // Connecting restarts the count, so connecting and transferring each get the full allowance:
    // with ziptimeout 30, a connection made after 20 ticks runs out at tick 50.
    zipcnt = 0;
    QTcpSocket& s = comu_.SktZip;
    LogToMain(QStringLiteral("SktZip Socket Connnected ") + s.peerAddress().toString() + QStringLiteral(":")
              + QString::number(s.localPort()) + QStringLiteral(" Host = ") + comu_.SktZip.Target.ConnectName());
    // The result is what the socket accepted for sending, 7 for "GETFILE" or -1 on an error; it
    // does not show that the server got it.
    const qint64 n = s.write(exchange_->Wire().request);
    LogToMain(QStringLiteral("Ret:") + QString::number(n));
}

void TZipDownload::SktZipRead()
{
    QTcpSocket& s = comu_.SktZip;
    if (!busy_) {
        s.readAll();
        return;
    }
    TZipExchange& ex = *exchange_;
    if (!rcvheader) {
        // The header may come in several reads: wait for all 50 bytes.
        const TZipExchange::Step step = ex.Take(s.read(ex.Wanted()));
        if (step == TZipExchange::Step::Header) return;
        // The same call goes on to the archive, because readyRead is not repeated for bytes that
        // are already buffered.
        rcvheader = true;
        filercvlen = 0;
        header = ex.Header().text;
        if (step == TZipExchange::Step::TooBig) {
            LogToMain(QStringLiteral("zip refused: length ") + QString::number(ex.Header().length)
                      + QStringLiteral(" > ") + QString::number(peerlimits::kMaxArchiveBytes));
            CloseSocket();
            Fallback();
            return;
        }
        // "FILE 0" lands here too: Wanted() is then 0, the loop below does not run, and the timer
        // ends the wait.
        if (step == TZipExchange::Step::Archive) {
            filelen = ex.Header().length;
            IncommingStream = std::make_unique<QFile>(ZipFile());
            if (!IncommingStream->open(QIODevice::WriteOnly | QIODevice::Truncate)
                || !IncommingStream->setPermissions(kOwnerOnlyFile)) {
                IncommingStream.reset();
                LogToMain(QStringLiteral("TFileStream.Create 2 !!"));
                CloseSocket();
                Finish(srMNext);
                return;
            }
            LogToMain(QStringLiteral("zip filelen=") + QString::number(filelen));
        } else if (step == TZipExchange::Step::Empty) {
            CloseSocket();
            LogToMain(QStringLiteral("zip empty..."));
            Finish(srMNext);
            return;
        } else {
            LogToMain(QStringLiteral("zip header bad:") + QString::fromLatin1(header));
            CloseSocket();
            Fallback();
            return;
        }
    }
    if (!IncommingStream) return;
    LogToMain(QStringLiteral("IncommingLen=") + QString::number(s.bytesAvailable()));
    // An archive of 2500 bytes that is fully buffered is read as 1024, 1024 and 452, with Wanted()
    // falling to 1476, 452 and 0. When the socket runs dry first, the next readyRead resumes here.
    while (ex.Wanted() > 0) {
        // Never past the announced length: what follows is not the archive.
        const QByteArray chunk = s.read(qMin(kReadChunk, ex.Wanted()));
        if (chunk.isEmpty()) break;
        filercvlen += chunk.size();
        const bool logzip = LogZip();
        if (logzip)
            LogToMain(QStringLiteral("zip filercvlen=") + QString::number(filercvlen) + QStringLiteral(" RecievedLen=")
                      + QString::number(chunk.size()));
        // A short write, as on a full disk, counts as a failure. The stream is released first so
        // that the file is closed when it is removed and written anew.
        if (IncommingStream->write(chunk) != chunk.size()) {
            LogToMain(QStringLiteral("zip write fail!!"));
            IncommingStream.reset();
            QFile::remove(ZipFile());
            CloseSocket();
            Fallback();
            return;
        }
        if (logzip) LogToMain(QStringLiteral("zip  IncommingStream.Write RecievedLen=") + QString::number(chunk.size()));
        // Taken only after the write succeeded, so Complete is not reported for bytes the file
        // refused.
        if (ex.Take(chunk) == TZipExchange::Step::Complete) {
            LogToMain(QStringLiteral("filercvlen = filelen = ") + QString::number(filelen));
            ziptimer.stop();
            // Closing pushes out what QFile still buffers before UnzipWZIP opens the file by its
            // name.
            IncommingStream->close();
            IncommingStream.reset();
            LogToMain(QStringLiteral("rcv length=") + QString::number(filercvlen));
            s.write(ex.Wire().done);
            // Moves the acknowledgement out of Qt's buffer before the socket is closed.
            s.flush();
            CloseSocket();
            LogToMain(QStringLiteral("zip load success!!"));
            busy_ = false;
            UnzipWZIP();
            return;
        }
    }
}

void TZipDownload::SktZipDisconnect() { LogToMain(QStringLiteral("SktZip Disconnect...")); }

void TZipDownload::SktZipError()
{
    QTcpSocket& s = comu_.SktZip;
    // The peer closing after the acknowledgement is no failure.
    if (!busy_) return;
    const QString code = QString::number(int(s.error()));
    LogToMain(QStringLiteral("Error: SktZip Socket ErrorCode=") + code);
    LogToMain(QStringLiteral("SktZip Error:") + comu_.SktZip.Target.ConnectName() + QStringLiteral(":")
              + QString::number(comu_.SktZip.Target.Port) + QStringLiteral(":") + QString::number(s.localPort())
              + QStringLiteral(":ErrorCode=") + code);
    // Only a started archive is removed; an error before the header leaves an earlier "WZIP.zip"
    // in place.
    if (IncommingStream) {
        IncommingStream.reset();
        QFile::remove(ZipFile());
    }
    CloseSocket();
    // Unlike a time-out, a socket error does not try HTTP: the list moves on without unpacking.
    Finish(srMNext);
}

void TZipDownload::ziptimerTimer()
{
    ++zipcnt;
    if (ISessionShell* s = SShell()) s->LoginStatusAddP();
    // One tick is about a second, so with ziptimeout 30 the thirtieth tick acts.
    if (zipcnt < comu_.Settings.ziptimeout) return;
    ziptimer.stop();
    if (!busy_) return;
    // The abort answer is for a partial archive, say 1024 of 2500 bytes; before the first archive
    // byte nothing is sent.
    if (filercvlen > 0 && filercvlen != filelen) {
        LogToMain(QStringLiteral("rcv length=") + QString::number(filercvlen));
        comu_.SktZip.write(exchange_->Wire().abort);
        comu_.SktZip.flush();
    }
    // Released before the fallback writes the same file.
    if (IncommingStream) {
        IncommingStream.reset();
        QFile::remove(ZipFile());
    }
    CloseSocket();
    Fallback();
}

void TZipDownload::CloseSocket() { comu_.SktZip.Close(); }

bool TZipDownload::LogZip() const
{
    return comu_.Settings.Globals
           && comu_.Settings.Globals->ReadBool(QStringLiteral("Params"), QStringLiteral("logzip"), false);
}

void TZipDownload::Fallback()
{
    ziptimer.stop();
    busy_ = false;
    const QString base = FallbackBase(comu_.Settings.zipserver);
    const QString path = FallbackPath(NowUtc8());
    LogToMain(QStringLiteral("改由") + base + path + QStringLiteral("取得..."));
    const QString file = ZipFile();
    // Shared by the worker and the handler, so it lives as long as either needs it. The worker
    // holds copies and does not touch this object.
    auto ok = std::make_shared<bool>(false);
    // A web server may be slow: it is waited for here, never on the main
    // thread, and no longer than the deadline.
    fallback_.reset(QThread::create([base, path, file, ok] {
        // An exception that leaves the thread's function would end the program, so failures become
        // a false result here.
        try {
            *ok = DownloadUrlToFile(base, path, file, peerlimits::kMaxDownloadBytes, kFallbackDeadlineMs);
        } catch (const EFileError&) {
            *ok = false;
        } catch (const std::exception& e) {
            LogToMain(QStringLiteral("zip fallback: ") + EscapeControls(QString::fromLocal8Bit(e.what())));
            *ok = false;
        }
    }));
    QThread* t = fallback_.get();
    connect(
        t, &QThread::finished, this,
        [this, ok] {
            // The finished signal comes shortly before the thread has really ended; without the
            // wait, reset could destroy a running thread.
            fallback_->wait();
            fallback_.reset();
            if (*ok) {
                UnzipWZIP();
                return;
            }
            LogToMain(QStringLiteral("zip load fail!!"));
            // The next sub-step unpacks whatever archive is there.
            comu_.NextState(srSNext);
        },
        Qt::QueuedConnection);
    t->start();
}

// NextState comes last: if it starts another step at once, this clean-up cannot undo that step's
// timer or flag.
void TZipDownload::Finish(TSubRet ret)
{
    ziptimer.stop();
    busy_ = false;
    comu_.NextState(ret);
}

// Runs as a file step and directly after either kind of download. It moves on with srMNext even
// when unpacking fails, so a bad archive does not hold up the login.
TSubRet TZipDownload::UnzipWZIP(const QByteArray&)
{
    if (UnzipInto(ZipFile(), comu_.Settings.TmpDir)) {
        LogToMain(QStringLiteral("Unzip Success!!"));
        if (ISessionShell* s = SShell()) s->LoginStatusAddOK();
    } else {
        LogToMain(QStringLiteral("Unzip fail!!"));
    }
    comu_.NextState(srMNext);
    return srMNext;
}

// Works in two passes: the first judges the announced sizes, the second extracts and counts the
// real bytes. Files committed before a failure stay in the folder.
TZipDownload::TUnzipResult TZipDownload::Unzip(const QString& archive, const QString& folder)
{
    TUnzipResult r;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!z) {
        r.why = QStringLiteral("archive does not open");
        return r;
    }
    const zip_int64_t n = zip_get_num_entries(z, 0);
    // What the directory announces is checked before anything is written.
    if (n > peerlimits::kMaxArchiveEntries) {
        r.why = QStringLiteral("archive refused: %1 entries > %2").arg(n).arg(peerlimits::kMaxArchiveEntries);
        zip_close(z);
        return r;
    }
    qint64 announced = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        // An entry without a stated size is passed over here; the counts of the second pass still
        // bound it.
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) continue;
        // Compared unsigned before the cast below: a size of 2^63 would turn negative as qint64
        // and lower the sum.
        if (st.size > zip_uint64_t(peerlimits::kMaxRefFileBytes)) {
            r.why = QStringLiteral("archive refused: an entry of %1 bytes > %2")
                        .arg(st.size)
                        .arg(peerlimits::kMaxRefFileBytes);
            zip_close(z);
            return r;
        }
        announced += qint64(st.size);
        if (announced > peerlimits::kMaxUnpackedBytes) {
            r.why = QStringLiteral("archive refused: unpacks to more than %1 bytes").arg(peerlimits::kMaxUnpackedBytes);
            zip_close(z);
            return r;
        }
    }
    bool ok = true;
    qint64 total = 0;
    const QDir dir(folder);
    for (zip_int64_t i = 0; i < n && ok; ++i) {
        const char* raw = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw) continue;
        const QByteArray name(raw);
        if (name.endsWith('/')) continue; // a folder entry
        // A refused name is only noted and does not make the result fail.
        if (!PlainName(name)) {
            r.skipped.append(EscapeControls(QString::fromLatin1(name)));
            continue;
        }
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f) {
            ok = false;
            break;
        }
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // entry leaves an earlier file of that name intact.
        QSaveFile out(dir.filePath(QString::fromLocal8Bit(name)));
        ok = out.open(QIODevice::WriteOnly);
        char buf[64 * 1024];
        zip_int64_t got = 0;
        qint64 entry = 0;
        while (ok && (got = zip_fread(f, buf, sizeof buf)) > 0) {
            // An entry may hold more than its directory said.
            entry += got;
            total += got;
            if (entry > peerlimits::kMaxRefFileBytes || total > peerlimits::kMaxUnpackedBytes) {
                r.why = QStringLiteral("archive refused: unpacks past its limits at ")
                        + EscapeControls(QString::fromLatin1(name));
                ok = false;
                break;
            }
            ok = out.write(buf, got) == got;
        }
        // zip_fread gives 0 at the end and a negative value on a read error, which also ends the
        // loop.
        if (got < 0) ok = false;
        zip_fclose(f);
        ok = ok && out.commit() && SetOwnerOnly(out.fileName());
    }
    zip_close(z);
    // An archive without entries, or with skipped ones only, counts as unpacked.
    r.ok = ok;
    return r;
}

// An entry that cannot be opened or written leaves why empty, so that failure shows only in the
// returned false.
bool TZipDownload::UnzipInto(const QString& archive, const QString& folder)
{
    const TUnzipResult r = Unzip(archive, folder);
    for (const QString& name : r.skipped) LogToMain(QStringLiteral("Unzip skip:") + name);
    if (!r.why.isEmpty()) LogToMain(QStringLiteral("Unzip ") + r.why);
    return r.ok;
}
