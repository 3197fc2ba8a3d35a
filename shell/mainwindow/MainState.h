#pragma once
// What the main window knows and does that needs no window: the program
// folders and their purge, the five settings files, the program log, the
// site settings, the program state and the login flags. TFrmMain runs these
// steps in the start-up order and keeps the window side; tests run them alone.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include "common/DateTime.h"
#include "common/Registration.h"
#include "shell/settings/SiteSettings.h"

class TWenloIni;
class TLogsThread;
class LogsThreadSink;

// "QEL V." + the file version: the start of the program's life-cycle log lines.
QString QelVersionText();

// The main bar's place from the saved position and the monitors (the
// primary first): a place on a monitor stays there; else a value off the
// primary takes its default (its width - 30; 50), each logged.
struct TBarPlace {
    int Left = 0;
    int Top = 0;
};
TBarPlace MainBarPlace(const TWenloIni& iniPos, const QList<QRect>& monitors);
// Whether a point is on one of the monitors, their right and bottom edges
// included.
bool OnMonitors(const QList<QRect>& monitors, QPoint p);

class TMainState {
public:
    // exePath: the program's own file; its folder is the program folder.
    explicit TMainState(const QString& exePath);
    // Frees the lists and the program state, then ends the log.
    ~TMainState();
    TMainState(const TMainState&) = delete;
    TMainState& operator=(const TMainState&) = delete;

    // ---- Start-up steps, in the order TFrmMain runs them ---------------------
    // The program folders; unless IsDemo, old logs (31 days), journals and
    // temporary files (7 days) are deleted.
    void InitFolders();
    // The user files, the five settings files and the program log
    // (registered as the program's log sink).
    void CreateIniObjects();
    // The one-time copy of older user settings into "User/config.ini".
    void CopyUserSettings();
    void ReadGlobals();
    // Logs "QEL V." + version + " Started".
    void LogStarted();
    // The program state (CreateQELObj) and the lists of the site settings.
    void CreateProgramState();
    // The local address as the external address until the login asks; the
    // external-address URL.
    void ReadIdentity();
    void ResetLoginState();

    void Log(const QString& aStr) const;
    // Writes "QEL.ini" and "User/config.ini"; a failure is logged.
    void SaveiniQEL();

    // [Name] product of the site settings; "QEL" when not set.
    QString ProductName() const;
    // The main window's caption: product + " V." + file version.
    QString Caption() const;

    QString ExePath;
    QString ExeDir; // with a trailing "/"
    QString TmpDir; // ExeDir + "Tmp/"
    QString AckDir; // ExeDir + "ack/" (report journals)
    QString FLogPath() const { return ExeDir + QStringLiteral("Logs/"); }
    QString FLogFilePath; // fixed when the log is created

    std::unique_ptr<TWenloIni> iniConfig;     // "User/config.ini"
    std::unique_ptr<TWenloIni> iniUser;       // "User/User.ini"
    std::unique_ptr<TWenloIni> iniPos;        // "User/iniPos.ini"
    // The account windows' own store (placement, column widths, view
    // choices), kept apart from User.ini whose sections share names with it.
    std::unique_ptr<TWenloIni> iniClient; // "User/Client.ini"
    std::unique_ptr<TWenloIni> iniQEL;        // "QEL.ini", from the working folder
    std::unique_ptr<TWenloIni> iniQELGlobals; // "QELGlobals.ini", from the working folder

    TMainSettings Settings; // AutoXPLID, OldGetFile, shttps
    QString ExternalIP;
    QString ExternalIPUrl; // [EKey] ipurl

    bool Logined = false;
    bool CanClose = false;
    TDateTime LoginTime = 0;
    bool LoadAckMatOK = false;
    TDateTime XAckMatTime = 0;
    bool XAckMatBool = false;
    bool ReLP08 = false;
    bool isTerminatIng = false;

private:
    std::unique_ptr<TLogsThread> FLogs;
    std::unique_ptr<LogsThreadSink> logSink_;
    TRegistration logSinkReg_;
    bool stateCreated_ = false;
};
