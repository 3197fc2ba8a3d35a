// QEL: the program entry.
#include <QApplication>
#include <QFileInfo>
#include <unistd.h>
#include "app/QelProgram.h"
#include "shell/startup/Restart.h"
#include "shell/startup/SingleInstance.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/WavePlayerQt.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString ownPath = ProcessExePath(getpid());
    // A restart replaces a program that is still ending.
    WaitForReplacedProcess(ownPath);
    // Before any window: a second start from this folder ends without a word.
    switch (TakeInstanceLock(QFileInfo(ownPath).absolutePath())) {
    case TInstanceLock::Taken: break;
    case TInstanceLock::Held: return 0;
    case TInstanceLock::Unavailable:
        if (OtherInstanceRunning(ownPath, getpid())) return 0;
        break;
    }
    TQtWavePlayer wavePlayer;
    const TRegistration player(ShellServices().WavePlayer, &wavePlayer);
    return RunQel(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
}
