#pragma once
// The component update at start (main edition only): each component file
// beside the program whose stamped version differs from the one this build
// needs is fetched again from the update server, and each quote control
// whose registration does not name its file beside the program with that
// file's version stamp (a file replaced, or registered from another folder)
// is registered again.
//
// A fetched file replaces the installed one only when the server's signed
// manifest (UpdateManifest.h; its signature verifies with the site's update
// key) lists it under its name, with the version this build needs and the
// SHA-256 of the bytes fetched; without a key nothing is fetched. The
// registration that is needed is handed to the caller to run with the tool
// beside the program (ControlRegistration.h).
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <string>
#include "shell/startup/ControlRegistration.h"
#include "shell/startup/UpdateKey.h"
#include "shell/startup/UpdateManifest.h"

class TWenloIni;

// The registered library path of a type library (version 1.0); empty when
// it is not registered.
QString GetTypeLibWin32Path(const QString& libId);

class TComponentUpdate {
public:
    // The stop text when a fetched component still has the wrong version.
    static const QString UpdateFailedText;
    // The registration tool's file name in the program folder.
    static const QString RegsvrName;

    // exeDir with a trailing "/"; qel is "QEL.ini" (the update server),
    // globals "QELGlobals.ini" (the update key).
    TComponentUpdate(const QString& exeDir, const TWenloIni& qel, const TWenloIni& globals);
    ~TComponentUpdate();

    // The whole step. False when the program must stop: a fetched component
    // still has the wrong version (the text is StopReason()).
    bool Run();

    // True when aFile was fetched and the controls must be registered;
    // false when nothing was done, the fetch failed or the file already had
    // the version (blanks do not count). An empty version fetches without
    // a version test.
    bool CheckFileVersion(const QString& aFile, const QString& aVersion);

    // "http://" + [QELServer] IP + ":" + port + "/qel/" + folder.
    QString GetUpdateURL() const;

    const QString& StopReason() const { return stopReason_; }
    // The registration Run found needed, not started; nullptr when every
    // control's registration matches its file.
    std::unique_ptr<TControlRegistration> TakeRegistration() { return std::move(registration_); }

    // The registration tool to run; ExeDir + RegsvrName unless set.
    QString RegsvrPath;

private:
    bool Fetch(const QString& aFile, const QString& aVersion);
    // The signed manifest, fetched once; nullptr (the reason logged) when
    // it is missing, unsigned or unreadable.
    const TUpdateManifest* Manifest();
    void Register();
    // The file's version stamp, read once: the components are megabytes
    // each. A fetch forgets it.
    std::string Stamp(const QString& path);

    QString exeDir_;
    QString serverIP_, serverPort_, serverFolder_;
    TUpdateKey key_;
    TUpdateManifest manifest_;
    bool manifestTried_ = false, manifestOk_ = false;
    QString stopReason_;
    std::unique_ptr<TControlRegistration> registration_;
    bool needReg_ = false;
    std::map<QString, std::string> stamps_;
};
