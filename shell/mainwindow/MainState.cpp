/*
 * Holds what the program needs from start to end: its folders, ini files, log writer, settings and
 * login flags. CreateIniObjects has to come before CopyUserSettings, ReadGlobals,
 * CreateProgramState and ReadIdentity, which use the ini objects without testing them. SaveiniQEL
 * and ProductName do test and also work earlier. The destructor takes things down in an order that
 * keeps the log working until last.
 */
#include "shell/mainwindow/MainState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "common/Clock.h"
#include "common/net/Download.h"
#include "common/LogUtil.h"
#include "common/OwnerOnly.h"
#include "model/core/ProgramState.h"
#include "QelVersion.h"
#include "common/Sinks.h"
#include "common/SysInfo.h"
#include "common/WenloIni.h"

namespace {

const QString kDefaultProduct = QStringLiteral("QEL");

// The folder and an empty file, when the file is missing; the user's own
// files are made owner-only.
void EnsureFile(const QString& path, bool ownerOnly)
{
    // An existing file is left as it is, its permissions included.
    if (QFileInfo::exists(path)) return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || (ownerOnly && !f.setPermissions(kOwnerOnlyFile)))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
}

} // namespace

QString QelVersionText() { return QStringLiteral("QEL V.") + QString::fromLatin1(kQelFileVersion); }

bool OnMonitors(const QList<QRect>& monitors, QPoint p)
{
    // The right and bottom edges count as inside: on a monitor from 0 with width 1920, x = 1920 is
    // accepted, which QRect::contains would refuse.
    for (const QRect& m : monitors)
        if (p.x() >= m.left() && p.x() <= m.left() + m.width() && p.y() >= m.top() && p.y() <= m.top() + m.height())
            return true;
    return false;
}

TBarPlace MainBarPlace(const TWenloIni& iniPos, const QList<QRect>& monitors)
{
    const QString section = QStringLiteral("frmMain");
    const QRect primary = monitors.isEmpty() ? QRect(0, 0, 1024, 768) : monitors.first();
    // On a 1920 wide primary monitor at 0, 0 the default place is 1890, 50.
    const int defLeft = primary.left() + primary.width() - 30;
    const int defTop = primary.top() + 50;
    const int savedLeft = iniPos.ReadInteger(section, QStringLiteral("Left"), defLeft);
    const int savedTop = iniPos.ReadInteger(section, QStringLiteral("Top"), defTop);
    // The monitor it was saved on, while it is there.
    const bool onMonitor = OnMonitors(monitors, QPoint(savedLeft, savedTop));
    TBarPlace place;
    auto placed = [onMonitor](const QString& name, int value, int from, int limit, int def) {
        // A position on any present monitor is kept. Otherwise each coordinate is checked alone
        // against the primary: with the second monitor gone, a saved 2500, 300 on 1920x1080
        // becomes 1890, 300.
        if (!onMonitor && (value > from + limit || value < from)) {
            QelLog(name + QString::number(value) + QLatin1Char('>') + QString::number(def));
            return def;
        }
        QelLog(name + QString::number(value));
        return value;
    };
    place.Left = placed(QStringLiteral("Left = "), savedLeft, primary.left(), primary.width(), defLeft);
    place.Top = placed(QStringLiteral("Top = "), savedTop, primary.top(), primary.height(), defTop);
    return place;
}

TMainState::TMainState(const QString& exePath) : ExePath(exePath)
{
    ExeDir = QFileInfo(exePath).absolutePath();
    // Every path below is made by appending to ExeDir, so it must end with a slash; a root folder
    // already does.
    if (!ExeDir.endsWith(QLatin1Char('/'))) ExeDir += QLatin1Char('/');
    TmpDir = ExeDir + QStringLiteral("Tmp/");
    AckDir = ExeDir + QStringLiteral("ack/");
}

TMainState::~TMainState()
{
    // The start lists go before the program state, which is destroyed only if it was created. Then
    // the sink is unregistered before it is deleted, and deleted before FLogs, to which it holds a
    // reference.
    FreeStartLists();
    if (stateCreated_) DestroyQELObj();
    logSinkReg_.Reset();
    logSink_.reset();
    FLogs.reset(); // writes what is still waiting
}

void TMainState::InitFolders()
{
    MakeOwnerOnlyDir(TmpDir);
    MakeOwnerOnlyDir(AckDir);
    if (IsDemo) return; // a replay keeps the files it replays
    PurgeOldFiles(FLogPath(), 31, QString());
    PurgeOldFiles(AckDir, 7, QString());
    // The foreign id maps are fetched at login and must survive a restart.
    PurgeOldFiles(TmpDir, 7, QStringLiteral("plenorvyn.csv, trapats.csv"));
}

void TMainState::CreateIniObjects()
{
    // The folder and files must exist before the ini objects open them. A file that cannot be
    // created throws EFileError, which is not caught here, so no log exists yet at that point.
    MakeOwnerOnlyDir(ExeDir + QStringLiteral("User/"));
    EnsureFile(ExeDir + QStringLiteral("User/config.ini"), true);
    EnsureFile(ExeDir + QStringLiteral("User/User.ini"), true);
    EnsureFile(ExeDir + QStringLiteral("config/menu.ini"), true);

    iniConfig = std::make_unique<TWenloIni>(ExeDir + QStringLiteral("User/config.ini"));
    iniUser = std::make_unique<TWenloIni>(ExeDir + QStringLiteral("User/User.ini"));
    iniPos = std::make_unique<TWenloIni>(ExeDir + QStringLiteral("User/iniPos.ini"));
    iniClient = std::make_unique<TWenloIni>(ExeDir + QStringLiteral("User/Client.ini"));
    // Marks only the four files under User/; QEL.ini and QELGlobals.ini, created next, are not
    // marked.
    for (TWenloIni* ini : {iniConfig.get(), iniUser.get(), iniPos.get(), iniClient.get()}) ini->OwnerOnly = true;
    // Relative on purpose: every restart makes the program folder the working folder first.
    iniQEL = std::make_unique<TWenloIni>(QStringLiteral("QEL.ini"));
    iniQELGlobals = std::make_unique<TWenloIni>(QStringLiteral("QELGlobals.ini"));

    MakeOwnerOnlyDir(FLogPath());
    // The day is read once, when the log is opened, so FLogFilePath keeps the starting day's name
    // past midnight.
    FLogFilePath = FLogPath() + FormatDateTime(QStringLiteral("yyyymmdd"), NowUtc8()) + QStringLiteral(".log");
    FLogs = std::make_unique<TLogsThread>(FLogFilePath);
    logSink_ = std::make_unique<LogsThreadSink>(*FLogs);
    // A newer program state's writer takes over until it ends (tests make two).
    logSinkReg_ = TRegistration::InFrontOf(LogSinkSlot(), logSink_.get());
}

void TMainState::CopyUserSettings() { CopyOldUserSettings(*iniQEL, *iniConfig); }

void TMainState::ReadGlobals()
{
    // Settings are read anew from both files, and the two flags below go back to their starting
    // values with them.
    Settings = ::ReadGlobals(*iniQELGlobals, *iniQEL);
    isTerminatIng = false;
    LoadAckMatOK = false;
}

void TMainState::LogStarted() { Log(QelVersionText() + QStringLiteral(" Started")); }

void TMainState::CreateProgramState()
{
    CreateQELObj();
    // Set before the lists are loaded, so that the destructor still destroys the program state if
    // loading throws.
    stateCreated_ = true;
    LoadStartLists(*iniQELGlobals);
    ReLP08 = false;
}

void TMainState::ReadIdentity()
{
    // This is the machine's local address, not one obtained from ExternalIPUrl; the address of
    // that service is only stored here.
    ExternalIP = QString::fromLatin1(GetLocalIP());
    const QString ekey = QStringLiteral("EKey");
    const QString ipurl = QStringLiteral("ipurl");
    ExternalIPUrl = iniQEL->ReadString(ekey, ipurl, QString());
    // QEL.ini takes precedence; QELGlobals.ini is asked when the entry there is missing or empty.
    if (ExternalIPUrl.isEmpty()) ExternalIPUrl = iniQELGlobals->ReadString(ekey, ipurl, QString());
    Log(QStringLiteral("ExternalIP=") + ExternalIP);
}

void TMainState::ResetLoginState()
{
    Logined = false;
    CanClose = false;
    XAckMatBool = false;
}

void TMainState::Log(const QString& aStr) const { QelLog(aStr); }

void TMainState::SaveiniQEL()
{
    Log(QStringLiteral(" Save form positions"));
    for (TWenloIni* ini : {iniQEL.get(), iniConfig.get()}) {
        if (!ini) continue;
        // Each file has its own try, so a failure with the first is logged and the second is still
        // saved.
        try {
            ini->SaveToFile();
        } catch (const EFileError& e) {
            Log(e.text());
        }
    }
}

QString TMainState::ProductName() const
{
    // Before the ini objects exist the default name is returned, so captions can be made at any
    // time.
    return iniQELGlobals ? iniQELGlobals->ReadString(QStringLiteral("Name"), QStringLiteral("product"), kDefaultProduct)
                         : kDefaultProduct;
}

QString TMainState::Caption() const
{
    return ProductName() + QStringLiteral(" V.") + QString::fromLatin1(kQelFileVersion);
}
