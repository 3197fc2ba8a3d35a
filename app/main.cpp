// QEL: the program entry.
#include <QElapsedTimer>
#include <QThread>
#include <QFileInfo>
#include <unistd.h>
#include "app/QelApplication.h"
#include "app/QelProgram.h"
#include "common/widgets/ModalFront.h"
#include "common/widgets/ShownMark.h"
#include "platform/crashreport/CrashReport.h"
#include "shell/startup/Restart.h"
#include "shell/startup/SingleInstance.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/WavePlayerModule.h"

int main(int argc, char** argv)
{
    // Until the program log exists the crash reports go to standard error.
    InstallCrashHandlers();
    // The web module's browser engine shares the application's GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The web views' engine shares its GL contexts with the application's.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TQelApplication app(argc, argv);
    InstallShownMark();
    InstallModalsInFront();
    const QString ownPath = ProcessExePath(getpid());
    // A restart replaces a program that is still ending.
    const bool replacing = WaitForReplacedProcess(ownPath);
    // Before any window: a second start from this folder ends without a word.
    const QString folder = QFileInfo(ownPath).absolutePath();
    TInstanceLock lock = TakeInstanceLock(folder);
    // The program replaced lets go of the lock a moment after it has stopped
    // showing as running.
    QElapsedTimer waited;
    waited.start();
    while (replacing && lock == TInstanceLock::Held && waited.elapsed() < kRestartWaitMs) {
        QThread::msleep(50);
        lock = TakeInstanceLock(folder);
    }
    switch (lock) {
    case TInstanceLock::Taken: break;
    case TInstanceLock::Held: return 0;
    case TInstanceLock::Unavailable:
        if (OtherInstanceRunning(ownPath, getpid())) return 0;
        break;
    }
    TWavePlayerModule wavePlayer(TWavePlayerModule::BesideProgram());
    const TRegistration player(ShellServices().WavePlayer, &wavePlayer);
    return RunQel(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
}
