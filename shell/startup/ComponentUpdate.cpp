/*
 * Brings the component files beside the program to the versions this build names, then works out
 * which controls need registering. Run goes through the version table: CheckFileVersion compares a
 * file's stamp with the wanted one, and Fetch downloads a replacement if the signed manifest lists
 * it. Register then compares what the registry holds with the files now in place and prepares a
 * TControlRegistration, which the caller takes and starts. The manifest and the file stamps are
 * each kept after the first read, so a fetch has to drop the stamp of the file it touched.
 */
#include "shell/startup/ComponentUpdate.h"

#include <QFile>
#include <QFileInfo>

#include "platform/comlite/ComliteRegistry.h"
#include "shell/startup/InetFile.h"
#include "model/core/QELGlobals.h"
#include "QelComponents.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"
#include "common/TextUtil.h"
#include "platform/comlite/VersionStamp.h"
#include "common/WenloIni.h"

const QString TComponentUpdate::UpdateFailedText = QStringLiteral("VYN版本更新失敗 請洽系統管理人員");
const QString TComponentUpdate::RegsvrName = QStringLiteral("regsvr");

namespace {

// The controls registered at start, in this order. One whose registration
// names its file beside the program with the file's own version stamp is
// left as it is: registering runs the tool twice. The signing control is
// linked into the program (platform/signctl) and has nothing to register.
struct TControl {
    const char* File;
    const char* LibId;
};
constexpr TControl kControls[] = {
    {"PlavBK.ocx", "26E0146D-017A-4618-9BCE-A675FED21E03"},
    {"DORQBK.ocx", "F3AEA2FB-FB1C-4238-9F0A-4ACA580995F6"},
};

const QString kSolaceIni = QStringLiteral("Solace.ini");

// A signature is a few hundred bytes; anything much bigger is not one.
constexpr qint64 kMaxSignature = 16 * 1024;

// Removes every space, inner ones too, so "1, 0, 0, 5" and "1,0,0,5" compare as the same version.
QString NoBlanks(QString text) { return text.remove(QLatin1Char(' ')); }

std::string ReadStamp(const QString& path) { return comlite::ReadVersionStamp(QFile::encodeName(path).toStdString()); }

} // namespace

QString GetTypeLibWin32Path(const QString& libId)
{
    return QString::fromStdString(comlite::TypeLibPath(libId.toStdString(), "1.0"));
}

TComponentUpdate::~TComponentUpdate() = default;

TComponentUpdate::TComponentUpdate(const QString& exeDir, const TWenloIni& qel, const TWenloIni& globals)
    : RegsvrPath(exeDir + RegsvrName),
      exeDir_(exeDir),
      key_(TUpdateKey::FromSettings(globals))
{
    const QString section = QStringLiteral("QELServer");
    serverIP_ = qel.ReadString(section, QStringLiteral("IP"), QString());
    serverPort_ = qel.ReadString(section, QStringLiteral("port"), QString());
    serverFolder_ = qel.ReadString(section, QStringLiteral("folder"), QString());
}

// Ends without a slash; Fetch and Manifest add "/" and the file name.
QString TComponentUpdate::GetUpdateURL() const
{
    return QStringLiteral("http://") + serverIP_ + QLatin1Char(':') + serverPort_ + QStringLiteral("/qel/")
           + serverFolder_;
}

bool TComponentUpdate::Run()
{
    // For any other product number the step counts as passed, with nothing fetched or registered.
    if (Product_NO != 0) return true;
    needReg_ = false;
    if (isAutoUpdateFile) {
        bool last = false;
        for (const TComponentVersion& c : kComponentVersions) {
            last = CheckFileVersion(QString::fromUtf8(c.File), QString::fromUtf8(c.Version));
            // The stop text is tested, not the result: false also means "already current" or
            // "could not be fetched", and the start goes on after both.
            if (!stopReason_.isEmpty()) return false;
            needReg_ = needReg_ || last;
        }
        if (!last) CheckFileVersion(kSolaceIni, QString());
    } else {
        QelLog(QStringLiteral("no isAutoUpdateFile"));
    }
    // Runs with updating switched off as well, so a control registered from another folder is
    // still noticed.
    Register();
    return true;
}

bool TComponentUpdate::CheckFileVersion(const QString& aFile, const QString& aVersion)
{
    const QString version = NoBlanks(aVersion);
    const QString path = exeDir_ + aFile;
    if (!version.isEmpty()) {
        const QString current = NoBlanks(QString::fromStdString(Stamp(path)));
        if (current == version) {
            QelLog(QStringLiteral("CheckFileVersion ") + aFile + QStringLiteral(" OK ") + version);
            return false;
        }
        QelLog(QStringLiteral("CheckFileVersion A ") + current + QStringLiteral(" & ") + version);
    }
    // A download that fails leaves the installed file and no stop text, so the program starts with
    // the old version.
    const bool fetched = Fetch(aFile, version);
    stamps_.erase(path); // whatever the fetch left there is read afresh
    if (version.isEmpty() || !fetched) return fetched;
    // The manifest's version is only what the server states; the stamp inside the new file
    // decides. Stopping is for this case alone: the file was replaced and still does not match.
    const QString current = NoBlanks(QString::fromStdString(Stamp(path)));
    if (current == version) return true;
    QelLog(QStringLiteral("CheckFileVersion B ") + current + QStringLiteral(" & ") + version);
    stopReason_ = UpdateFailedText;
    return false;
}

// The tests that need no download of the component come first: key, manifest, entry, version. Each
// refusal is logged and returns false, which leaves the installed file untouched.
bool TComponentUpdate::Fetch(const QString& aFile, const QString& aVersion)
{
    const QString url = GetUpdateURL() + QLatin1Char('/') + aFile;
    auto refuse = [&](const QString& why) {
        QelLog(QStringLiteral("GetInetFile ") + url + QStringLiteral(" Error = ") + EscapeControls(why));
        return false;
    };
    if (key_.IsEmpty()) {
        // An unsigned file could be anyone's: without a key nothing is taken.
        return refuse(key_.Problem());
    }
    const TUpdateManifest* manifest = Manifest();
    // Manifest has logged the reason, on its first attempt.
    if (!manifest) return false;
    const TManifestEntry* entry = manifest->Find(aFile);
    if (!entry) return refuse(QStringLiteral("not in the manifest"));
    // A signed file of another version (an older build) is not this build's.
    if (!aVersion.isEmpty() && NoBlanks(entry->Version) != aVersion)
        return refuse(QStringLiteral("the manifest offers version ") + entry->Version);
    // The hash is taken from the temporary copy before GetInetFile renames it over the target, so
    // a mismatch costs only the download.
    return GetInetFile(exeDir_, url, aFile, [&](const QString& downloaded) {
        if (FileSha256(downloaded) != entry->Sha256) return refuse(QStringLiteral("SHA-256 differs from the manifest"));
        return true;
    });
}

const TUpdateManifest* TComponentUpdate::Manifest()
{
    // Remembers failure as well as success: with the server down, the first component pays for the
    // time-outs and the later ones are refused at once.
    if (manifestTried_) return manifestOk_ ? &manifest_ : nullptr;
    manifestTried_ = true;
    const QString url = GetUpdateURL() + QLatin1Char('/') + QString::fromLatin1(TUpdateManifest::FileName);
    auto refuse = [&](const QString& why) {
        QelLog(QStringLiteral("GetInetFile ") + url + QStringLiteral(" Error = ") + EscapeControls(why));
        return nullptr;
    };
    QString why;
    const QByteArray text = GetInetBytes(url, TUpdateManifest::kMaxBytes, &why);
    if (text.isEmpty()) return refuse(QStringLiteral("no manifest (") + why + QLatin1Char(')'));
    const QByteArray signature = GetInetBytes(url + QStringLiteral(".sig"), kMaxSignature, &why);
    if (signature.isEmpty()) return refuse(QStringLiteral("no signature (") + why + QLatin1Char(')'));
    // The signature covers the exact bytes received, so it is checked before Parse looks at them.
    if (!key_.Verify(text, signature, &why)) return refuse(why);
    if (!manifest_.Parse(text, &why)) return refuse(why);
    manifestOk_ = true;
    return &manifest_;
}

void TComponentUpdate::Register()
{
    QStringList files;
    needReg_ = false; // a fetched file has a new stamp, so its registration differs
    for (const TControl& c : kControls) {
        const QString libId = QString::fromLatin1(c.LibId);
        const QString file = exeDir_ + QString::fromLatin1(c.File);
        comlite::TypeLibEntry lib;
        // An unregistered library leaves the path empty, which equals no file, so the control is
        // listed for registration.
        const bool registered = comlite::FindTypeLib(libId.toStdString(), "1.0", lib);
        const QString path = registered ? QString::fromStdString(lib.Path) : QString();
        const QString folder = path.isEmpty() ? QString() : QFileInfo(path).path() + QLatin1Char('/');
        // Both must match: the path catches a control registered from another folder, the stamp a
        // file replaced since it was registered. The stamps are compared as they are, blanks
        // included.
        const bool current = path == file && lib.FileVersion == Stamp(file);
        if (!current) {
            files << QString::fromLatin1(c.File);
            QelLog(libId + QLatin1Char(' ') + folder + QStringLiteral(" <> ") + exeDir_);
            needReg_ = true;
        } else {
            QelLog(libId + QLatin1Char(' ') + folder + QStringLiteral(" OK"));
        }
    }
    QelLog(QStringLiteral("NeedReg ") + TF(needReg_));
    // Holds only the controls that differ, in table order. Nothing runs until the caller takes it
    // and calls Start or Wait.
    if (needReg_) registration_ = std::make_unique<TControlRegistration>(RegsvrPath, exeDir_, files);
}

// Keyed by full path. Register reuses the stamps CheckFileVersion read, unless a fetch erased
// them.
std::string TComponentUpdate::Stamp(const QString& path)
{
    const auto known = stamps_.find(path);
    if (known != stamps_.end()) return known->second;
    return stamps_[path] = ReadStamp(path);
}
