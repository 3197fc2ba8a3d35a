#pragma once
// TCustomThread: one problem-report upload on its own thread: the listed
// files copied into the log folder's "zip/", zipped into "logzip.zip" and
// sent to the site's FTP server. It touches only files, its own FTP
// settings and the program log. Every wait on the server is bounded, and
// Cancel ends the transfer at the next chance.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// What the upload needs of the FTP server ([FTP] of "QELGlobals.ini").
struct TFtpSettings {
    QString Host; // "host" or "host:port"
    QString Username;
    QString Password;
    bool TLS = false;    // FTP over TLS (explicit), required when on
    int TimeoutSec = 30; // connecting, each server answer, a stalled transfer
    // The name the archive gets on the server.
    QString RemoteName;
};

class TCustomThread {
public:
    static const QString ZipFolder; // "zip/" under the log folder
    static const QString ZipName;   // "logzip.zip"

    // Starts at once. onEnd runs on this thread once the upload is over
    // (whichever way); the owner hands it to the main thread.
    TCustomThread(const TFtpSettings& FTP, const QStringList& SourceFileList, const QString& LogPath,
                  std::function<void()> onEnd);
    // Cancels and waits.
    ~TCustomThread();
    TCustomThread(const TCustomThread&) = delete;
    TCustomThread& operator=(const TCustomThread&) = delete;

    QString StatesStr() const;
    // The final result: "上傳成功" or the failure text.
    QString Result() const;
    bool Finished() const { return finished_; }
    void Cancel() { cancel_ = true; }
    void WaitFor();

private:
    void Execute();
    void SetStatesStr(const QString& text);
    void CopyFiles(const QString& zipDir);
    void ZipFiles(const QString& zipDir, const QString& zipPath);
    void Upload(const QString& zipPath);

    TFtpSettings FFTP;
    QStringList FSourceFileList;
    QString FLogPath;
    std::function<void()> onEnd_;
    mutable std::mutex m_;
    QString FStatesStr;
    QString RetStr;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// The class name of an exception as the failure text names it.
QString ErrorClassName(const std::exception& e);
