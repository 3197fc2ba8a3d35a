#pragma once
// The day's archive of reference files (login step "02"): fetched from the
// zip server on TfrmComu's zip socket, or over HTTP from the same host when
// that does not finish in time, stored as "WZIP.zip" in the "Tmp/" folder
// and unpacked there for the local file loaders. Main thread; the web
// request runs on a thread of its own.
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "common/DateTime.h"
#include "gateway/reffiles/ZipExchange.h"
#include "gateway/session/ExeLogin.h"
#include "gateway/GatewayServices.h"

class QThread;
class TfrmComu;

// Registered as the file steps until the reference-file loaders take over
// the other steps.
class TZipDownload : public QObject, public IFileSteps {
    Q_OBJECT
public:
    static constexpr int kHeaderBytes = int(TZipExchange::kHeaderBytes);
    static constexpr qint64 kReadChunk = 1024;

    explicit TZipDownload(TfrmComu& comu, QObject* parent = nullptr);
    ~TZipDownload() override;

    // Step "02", first sub-step: opens the zip socket and waits.
    TSubRet GetZip01(const QByteArray& aAns = {});
    // Unpacks "WZIP.zip" into "Tmp/" and moves the step list on.
    TSubRet UnzipWZIP(const QByteArray& aAns = {});

    bool HasFileStep(TFileStep step) const override;
    TSubRet RunFileStep(TFileStep step, const QByteArray& aAns) override;

    void SktZipConnect();
    void SktZipRead();
    void SktZipDisconnect();
    void SktZipError();
    void ziptimerTimer();

    // Extracts every entry of the archive into folder by its plain name;
    // entries with a path, "..", a backslash or a drive are left out. An
    // archive past the limits of common/PeerLimits.h (entries, an entry's
    // size, the whole unpacked size) is refused before anything is written,
    // and one whose entries turn out longer than they said stops there.
    struct TUnzipResult {
        bool ok = false;
        QString why;         // the refusal, else empty
        QStringList skipped; // entries left out by their names
    };
    static TUnzipResult Unzip(const QString& archive, const QString& folder);
    // The same, logged; false when the archive does not open, is refused or
    // an entry cannot be written.
    static bool UnzipInto(const QString& archive, const QString& folder);
    // "http://" + host + "/qel/Zip/" and "WZIP." + yyyymmdd + ".zip".
    static QString FallbackBase(const QString& host);
    static QString FallbackPath(TDateTime day);

    QTimer ziptimer; // 1 s; bounds the whole exchange, header included
    int zipcnt = 0;
    qint64 filelen = 0;
    qint64 filercvlen = 0;
    bool rcvheader = false;
    QByteArray header;

    QString ZipFile() const;

private:
    void CloseSocket();
    // [Params] logzip of "QELGlobals.ini" as it is now: a log line per chunk.
    bool LogZip() const;
    void Fallback();
    void Finish(TSubRet ret);

    TfrmComu& comu_;
    std::unique_ptr<QFile> IncommingStream;
    std::unique_ptr<QThread> fallback_;      // the web request under way
    std::unique_ptr<TZipExchange> exchange_; // of the download under way
    bool busy_ = false;                      // a download is under way: its end moves the list once
};
