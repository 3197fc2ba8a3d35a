#pragma once
// The user's setting files as one zip archive, and their reset. Every file
// sits in the archive under its bare name and comes back to the place it was
// taken from; nothing in an archive decides where a file is written.
// exeDir ends with "/". Names in the program folder are matched without
// regard to case.
#include <QByteArray>
#include <QString>
#include <QStringList>

class TWenloIni;

// The setting files in archive order, relative to the program folder.
QStringList ConfigArchiveFiles(const QString& loginID);

// The text of a settings file without its password, PIN and e-key password
// lines; everything else byte for byte.
QByteArray WithoutSecrets(const QByteArray& iniText);
// The text without the lines of the named keys (any section, any case).
QByteArray WithoutKeys(const QByteArray& iniText, const QStringList& keys);

struct TConfigArchiveResult {
    bool ok = false;
    QString error;       // why nothing was written
    QStringList files;   // written (import: relative to the program folder) or archived
    QStringList skipped; // archive entries that are no setting file
};

// Writes the archive (deflate). A missing or unreadable file is left out;
// no file at all, or an archive that cannot be written, is an error.
TConfigArchiveResult ExportConfigArchive(const QString& exeDir, const QString& loginID, const QString& zipPath);

// Reads every entry first and writes only when the whole archive is sound:
// an entry that is not a plain name ("../x", "/etc/x", "User/x") refuses the
// archive. Entries named like a setting file go to that file's place; any
// other entry is skipped; an archive without any setting file is refused.
// Then "User/config.ini" loses LastLoginID and LastLoginPW.
TConfigArchiveResult ImportConfigArchive(const QString& exeDir, const QString& zipPath);

// Deletes the user's setting files and replaces the loaded "QEL.ini" with
// its update-server lines and the three default switches.
TConfigArchiveResult ResetConfigFiles(const QString& exeDir, const QString& loginID, const TWenloIni& iniQEL);

// The existing file for a name relative to the program folder, matched
// without regard to case one folder at a time; exeDir + rel when none exists.
QString ProgramFilePath(const QString& exeDir, const QString& rel);
