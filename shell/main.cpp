// QEL: the program entry.
#include <QApplication>
#include <unistd.h>
#include "QelProgram.h"
#include "SingleInstance.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Before any window: a second start from this folder ends without a word.
    if (OtherInstanceRunning(ProcessExePath(getpid()), getpid())) return 0;
    return RunQel(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
}
