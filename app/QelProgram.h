#pragma once
// The program after its application object exists: the forms in their
// order (the main window runs the start-up), the message loop, then the
// forms freed in reverse and the program state with them.
#include <QString>
#include <QStringList>

// exePath: the program file (its folder is the program folder); args: the
// command line without the program. Returns the exit code; a start-up that
// fails shows its message (Prompts.h) and returns 1.
int RunQel(const QString& exePath, const QStringList& args);
