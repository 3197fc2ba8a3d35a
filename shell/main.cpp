// QEL: the program entry.
#include <QApplication>
#include <unistd.h>
#include "QelProgram.h"
#include "Restart.h"
#include "SingleInstance.h"
#include "WavePlayerQt.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString ownPath = ProcessExePath(getpid());
    // A restart replaces a program that is still ending.
    WaitForReplacedProcess(ownPath);
    // Before any window: a second start from this folder ends without a word.
    if (OtherInstanceRunning(ownPath, getpid())) return 0;
    TQtWavePlayer wavePlayer;
    SetWavePlayer(&wavePlayer);
    return RunQel(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
}
