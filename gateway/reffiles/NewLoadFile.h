#pragma once
// The base-file loader, the default way the login loads the day's reference
// files: the trading day on a proxy connection of its own and the day's
// archive from the zip server (each on a thread of its own, bounded), then
// every file the enabled trade categories need, from the archive or
// downloaded on a connection of its own (one download thread per file), and
// parsed on a processing thread of its own once the files it needs are in.
// Threads only fetch and parse; the instrument lists are changed on the main
// thread when a parse ends.
// The login run ends in InitAfterLogin or a stop, a reload in ReT30After
// or an error-list line. The window (FormNewLoadFile.h) shows the rows.
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

#include "common/PeerLimits.h"
#include "model/market/RefFileRecords.h"

class QTcpSocket;
class QThread;
class TExCTYPEs;
class TfrmComu;

enum TGetFilePort { GFP119, GFP519 };

// clang-format off
enum TFileType {
    FTT30T, FTT30O, FTP09F, FTP09O, FTP08F, FTP08O, FTRAHSTB, FTMHSTB, FTRAHRPC, FTSTCTX, FTErr,
};
// clang-format on

// clang-format off
enum TLoadStatus {
    lsGetFileStart, lsConnected, lsConnectError, lsProxyLogining, lsProxyLoginSuccess, lsProxyLoginFail,
    lsGetFileSend, lsGetFileRecving, lsGetFileRecved, lsGetFileFail, lsGetFileDone, lsBeforeNotFound,
    lsWaitBefore, lsProcFileStart, lsProcFileBegin, lsProcFileEnd, lsNoFile, lsProcFileDone,
};
// clang-format on

struct TFileTypeDef {
    const char* DispName; // UTF-8
    const char* Key;
    int MinLen; // of the first line, 0: none
    bool Dated; // the body begins with its date
    std::vector<TFileType> Before;
    const char* Body119;
    const char* Code519A;
    const char* Code519B;
};
const TFileTypeDef& FileTypeDef(TFileType t);

QString LoadStatusName(TLoadStatus s);
bool IsErrStatus(TLoadStatus s);
// The state's display text with its argument.
QString LoadStatusText(TLoadStatus s, const QString& arg);
// A byte count as a rate: "99 b/s", "0.10 Kb/s", "1.23 Mb/s", "... Gb/s".
QString LoadRate(qint64 n);

// What the loader asks of the shell. Main thread.
class ILoadFileHost {
public:
    virtual ~ILoadFileHost() = default;
    virtual void InitAfterLogin() = 0;
    virtual void ReT30After() = 0;
    // A scheduled reload is under way (TFrmMain.ReLP08).
    virtual bool ReLP08() const = 0;
    virtual void CloseLoginStatus() = 0;
    // The error box, then the orderly stop.
    virtual void ShowError(const QString& text) = 0;
    virtual void doTerminat(const QString& reason) = 0;
    // The login error dialog, modally, with stale file dates.
    virtual void ShowDateErr(const QString& text) = 0;
    virtual void AddErr(const QString& kind, const QString& text) = 0;
    // The futures' stock-id and name index after the foreign products.
    virtual void LoadFtrOptIdNames() = 0;
    virtual const TExCTYPEs* ExCTYPEs() const = 0;
};

struct TLoadFileSettings {
    bool Demo = false;
    bool EnStk = false, EnFtr = true, EnForeign = true;
    bool LogZip = false;   // [Params] logzip
    bool Disp2Col = false; // [Params] LFDisp2Col
    int ConnectTimeoutMs = 3000;
    // Bound of every wait for data on the loader's connections.
    int ReadTimeoutMs = 60000;
    // Bound of a whole exchange: the archive's (0: [ZIP] ziptimeout), and
    // the trading day's or one file's, login included.
    int ZipDeadlineMs = 0;
    int ExchangeDeadlineMs = 300000;
    // One file's reply; the table's limit, lower only in tests.
    qint64 MaxFileBytes = peerlimits::kMaxRefFileBytes;
    QString ProxyHost; // empty: frmComu's proxy link target
    int ProxyPort = 0;
    QString ZipHost; // empty: frmComu's zip target, else [ZIP]
    int ZipPort = 0;
};

class TNewLoadFile;

// One file of a run.
class TFileTypeObj {
public:
    TFileTypeObj(TNewLoadFile& owner, TFileType type, int row);
    TFileType FileType;
    std::vector<TFileType> BeforeFTs;
    TLoadStatus LoadStatus = lsGetFileStart;
    QString StatusText = QStringLiteral("等待壓縮檔處理完成");
    int Row = 0;
    int FNowPos = -1;
    int FNowP = 0;
    int Percent = 100; // the row's bar
    int FileCount = 0;
    // Added to by the download thread, read by the speed display.
    std::atomic<qint64> TotalBufSize = 0, TmpBufSize = 0;
    QString FileDate;     // stale download date, else empty
    bool Running = false; // a thread of this file is under way

    QString Key() const { return QString::fromLatin1(FileTypeDef(FileType).Key); }
    QString DispName() const { return QString::fromUtf8(FileTypeDef(FileType).DispName); }
    void SetStatus(TLoadStatus s, const QString& aMsg = {});
    void SetNowPos(int n);
    void FTOLog(const QString& aMsg) const;

private:
    TNewLoadFile& owner_;
};

class TNewLoadFile : public QObject {
    Q_OBJECT
public:
    TNewLoadFile(TfrmComu& comu, ILoadFileHost& host, TLoadFileSettings settings, QObject* parent = nullptr);
    ~TNewLoadFile() override;

    // The login run; the reload run without rows.
    void GoGetAllFile();
    void GoReloadP08();

    // The trading day and the archive, each on a thread of its own; the
    // files follow when they end, or an error text ends a login.
    void StartDownLoadZip();
    void SetReq077Str(const QByteArray& req) { Req077Str = req; }
    // [Params] logzip as it is now: read again before each run.
    void SetLogZip(bool on) { settings_.LogZip = on; }

    // A download or a processing of one file has ended (main thread).
    void GetFileDone(TFileTypeObj* obj, bool isSuccess);
    void ProcFileDone(TFileTypeObj* obj, bool isSuccess);

    // Files of the run in order.
    const std::vector<std::unique_ptr<TFileTypeObj>>& Files() const { return files_; }
    TFileTypeObj* FindFile(TFileType t) const;
    bool Running() const { return running_; }
    bool UnZipSuccess = false;
    bool isBigErr = false;
    bool isDisp = false;
    TGetFilePort GFP = GFP119;
    QByteArray Req077Str;
    TLoadStatus FTopStatus = lsGetFileStart;
    QString TopText;
    QStringList ErrCodes; // the error-code file's lines
    TP09List& P09() { return *p09_; }
    const TLoadFileSettings& Settings() const { return settings_; }

    // The file's local names: from the archive, downloaded.
    QString ArchiveName(TFileType t) const;
    QString DownloadName(TFileType t) const;
    // The file request of a type as sent (a frame, line end included).
    QByteArray FileRequest(TFileType t) const;
    QByteArray TradingDayRequest() const;

    void Log(const QString& text) const;
    // The sizes of the program's instrument lists, as a run's end logs them.
    static QString LoadedCounts();

signals:
    void rowsChanged();
    void rowChanged(int row);
    void topChanged(const QString& text, bool error);
    void runEnded(bool ok);

private:
    friend class TFileTypeObj;
    struct Job;
    void AddFile(TFileType t);
    void StartAll();
    void GetFileStart(TFileTypeObj* obj);
    void ProcFileStart(TFileTypeObj* obj);
    void CheckBefore(TFileTypeObj* obj, bool fromWait);
    void RecheckWaiting();
    void CheckComplete();
    void SetTop(TLoadStatus s, const QString& arg);
    void SetZipStatus(const QString& text, bool error = false);
    // The trading day's exchange has ended: its error text, else its reply.
    void TradingDayDone(const QString& err, const QByteArray& reply);
    // Starts the archive's exchange; StartAll follows when it ends.
    void DownLoadZip();
    void ApplyTradingDay(const QByteArray& reply);
    void JoinThreads();
    QString ProxyHost() const;
    int ProxyPort() const;

    TfrmComu& comu_;
    ILoadFileHost& host_;
    TLoadFileSettings settings_;
    std::vector<std::unique_ptr<TFileTypeObj>> files_;
    std::unique_ptr<TP09List> p09_;
    std::vector<QThread*> threads_;
    std::shared_ptr<std::atomic<bool>> stop_;
    bool running_ = false;
    bool reload_ = false;
    bool zipBusy_ = false;
    QTimer recvTimer_;
};
