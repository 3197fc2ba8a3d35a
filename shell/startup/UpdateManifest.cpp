/*
 * Turns the manifest's text into a list of entries and computes a file's hash for comparison with
 * them. Parse works line by line and stops at the first fault; an entry is added after its fields
 * and the uniqueness of its name have been checked. Checking the signature is left to the caller,
 * and so is comparing a file's hash with its entry.
 */
#include "shell/startup/UpdateManifest.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

constexpr qsizetype kShaHexDigits = 64;
// A component's file name or version is short; these keep a line bounded.
constexpr qsizetype kMaxName = 255;
constexpr qsizetype kMaxVersion = 64;

// True for an empty view as well, so the caller checks the length first.
bool IsHex(QByteArrayView v)
{
    for (char c : v)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// A plain file name: printable ASCII, no folder and no way out of the folder.
bool IsPlainName(QByteArrayView v)
{
    if (v.isEmpty() || v.size() > kMaxName || v == "." || v == "..") return false;
    for (char c : v)
        if (uchar(c) <= ' ' || uchar(c) >= 0x7F || c == '/' || c == '\\') return false;
    return true;
}

bool IsPrintable(QByteArrayView v)
{
    for (char c : v)
        if (uchar(c) <= ' ' || uchar(c) >= 0x7F) return false;
    return true;
}

} // namespace

bool TUpdateManifest::Parse(const QByteArray& text, QString* why)
{
    // Emptied first, so a failed second Parse does not keep entries of the earlier text.
    entries_.clear();
    auto fail = [why](int line, const QString& what) {
        if (why) *why = QStringLiteral("manifest line %1: %2").arg(line).arg(what);
        return false;
    };
    if (text.size() > kMaxBytes) {
        if (why) *why = QStringLiteral("manifest too long");
        return false;
    }
    int lineNo = 0;
    for (const QByteArray& raw : text.split('\n')) { // bounded by kMaxBytes
        ++lineNo;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (entries_.size() >= kMaxEntries) return fail(lineNo, QStringLiteral("too many entries"));
        const qsizetype a = line.indexOf(' ');
        const qsizetype b = a < 0 ? -1 : line.indexOf(' ', a + 1);
        if (b < 0) return fail(lineNo, QStringLiteral("not \"hash version name\""));
        // For "H 1,3,3,23 PlavBK.ocx" a is 1 and b is 10, so version is "1,3,3,23" and name is the
        // rest. A third blank would land in name and be refused by IsPlainName.
        const QByteArray hash = line.left(a), version = line.mid(a + 1, b - a - 1), name = line.mid(b + 1);
        if (hash.size() != kShaHexDigits || !IsHex(hash)) return fail(lineNo, QStringLiteral("bad SHA-256"));
        if (version.isEmpty() || version.size() > kMaxVersion || !IsPrintable(version))
            return fail(lineNo, QStringLiteral("bad version"));
        if (!IsPlainName(name)) return fail(lineNo, QStringLiteral("bad file name"));
        TManifestEntry e;
        e.Name = QString::fromLatin1(name);
        e.Version = version == "-" ? QString() : QString::fromLatin1(version);
        e.Sha256 = QByteArray::fromHex(hash);
        // Names are compared exactly, so two that differ in case are two entries.
        if (Find(e.Name)) return fail(lineNo, QStringLiteral("file listed twice"));
        entries_.append(std::move(e));
    }
    return true;
}

// The pointer refers into the list and holds until the next Parse.
const TManifestEntry* TUpdateManifest::Find(const QString& name) const
{
    for (const TManifestEntry& e : entries_)
        if (e.Name == name) return &e;
    return nullptr;
}

QByteArray FileSha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f)) return QByteArray();
    return h.result();
}
