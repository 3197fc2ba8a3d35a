#pragma once
// Downloads of the program's own files from its update server.
#include <QByteArray>
#include <QString>
#include <functional>

// Looks at a downloaded copy before it replaces the installed file; false
// keeps the installed file (the check logs why).
using TDownloadCheck = std::function<bool(const QString& downloadedPath)>;

// Downloads fileURL into a temporary file beside FileName (a relative name
// is taken in exeDir), refuses an answer other than 2xx and an error page,
// lets check look at the copy, then renames it over FileName: the file is
// replaced whole or stays as it was. Connect 10 s, a stall 30 s, the whole
// download 2 minutes at most.
// True when the file was replaced; every failure is logged.
bool GetInetFile(const QString& exeDir, const QString& fileURL, const QString& FileName,
                 const TDownloadCheck& check = {});

// A small file from the update server into memory (at most maxBytes), with
// the same time-outs and answer checks. Empty, with the reason in *why, on
// failure.
QByteArray GetInetBytes(const QString& fileURL, qint64 maxBytes, QString* why);
