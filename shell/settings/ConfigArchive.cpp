/*
 * Packs the user's setting files into a zip, brings them back from one, and resets them to
 * defaults. Export and import both pass file contents through WithoutSecrets, which shares the
 * line filter FilterLines with WithoutKeys. Import works in two stages: it reads and checks the
 * whole archive in memory, and only then writes. The name lists at the top drive all three
 * operations, and ProgramFilePath turns a listed name into the spelling found on disk. Nothing but
 * constant tables is kept between calls; results travel in TConfigArchiveResult.
 */
#include "shell/settings/ConfigArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <list>
#include <zip.h>
#include "common/AnsiCodec.h"
#include "common/WenloIni.h"

namespace {

// Setting files are small; anything larger is not one of ours.
constexpr zip_uint64_t kMaxEntrySize = 16u * 1024 * 1024;

// Files directly in the program folder. A name added here or in UserFiles is exported, accepted on
// import and deleted by a reset. Bare names must differ across both lists even without regard to
// case, because the archive and DestinationOf know a file by its bare name alone.
const QStringList& FixedFiles()
{
    static const QStringList files{
        QStringLiteral("QuickTrades.ini"),   QStringLiteral("QuickTrades01.ini"), QStringLiteral("QuickTrades02.ini"),
        QStringLiteral("QuickTrades03.ini"), QStringLiteral("QTStyle.Ini"),       QStringLiteral("Wave.ini"),
        QStringLiteral("QTFtrLst.ini"),      QStringLiteral("QTFtrLst.ini_1"),    QStringLiteral("QTFtrLst.ini_2"),
        QStringLiteral("QTFtrLst.ini_3"),    QStringLiteral("QTFtrLst.ini_4"),    QStringLiteral("QTFtrLst.ini_C"),
        QStringLiteral("CutXOrd.ini")};
    return files;
}

const QStringList& UserFiles()
{
    static const QStringList files{QStringLiteral("config/Menu.ini"), QStringLiteral("User/config.ini"),
                                   QStringLiteral("User/iniPos.ini"), QStringLiteral("User/User.ini")};
    return files;
}

QString EKeysFile(const QString& loginID) { return QStringLiteral("EKeys_") + loginID + QStringLiteral(".ini"); }

// Must stay lower case: DestinationOf uses it directly as a key and looks names up in lower case.
const QString kQelIni = QStringLiteral("qel.ini");

QString BareName(const QString& rel) { return rel.mid(rel.lastIndexOf(u'/') + 1); }

// Key names that hold a password, a PIN or an e-key password.
bool IsSecretKey(const QString& key)
{
    // "pin" must match whole, so a key such as "Spin" stays; the others match at the end, so
    // "LastLoginPW" counts as secret.
    const QString k = key.toLower();
    return k == u"pin" || k.endsWith(u"pw") || k.endsWith(u"pwd") || k.endsWith(u"password") || k.endsWith(u"passwd");
}

// Where the line that starts at start ends, its line end included. A line
// ends at CR LF, CR or LF, as the settings file reader reads it, so no key
// it reads escapes the filter.
template <typename Text>
qsizetype NextLine(const Text& text, qsizetype start)
{
    // The result is past start for any start inside the text, so the callers' loops advance. For
    // "a=1" CR LF "b=2" from 0 the CR is at 3 and 5 comes back; taking CR LF as one end keeps a
    // dropped line from leaving an empty one.
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] == u'\n') return i + 1;
        if (text[i] == u'\r') return i + 1 < text.size() && text[i + 1] == u'\n' ? i + 2 : i + 1;
    }
    return text.size();
}

// Calls drop with each line, its line end included, and joins the lines it does not reject in
// their old order.
template <typename Pred>
QByteArray FilterLines(const QByteArray& text, Pred drop)
{
    const bool le = text.startsWith("\xFF\xFE"), be = text.startsWith("\xFE\xFF");
    if (le || be) {
        // UTF-16 files: filter the text and write it back in the same form.
        auto enc = le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        // The byte-order mark is cut off before decoding and copied back from the input
        // afterwards; the encoder adds none by itself.
        QStringDecoder dec(enc, QStringDecoder::Flag::Stateless);
        const QString s = dec(text.mid(2));
        QString kept;
        for (qsizetype start = 0, end; start < s.size(); start = end) {
            end = NextLine(s, start);
            const QString line = s.mid(start, end - start);
            if (!drop(line)) kept += line;
        }
        QStringEncoder out(enc);
        return text.left(2) + QByteArray(out(kept));
    }
    // Code page 950 and UTF-8 never use '=', CR or LF inside a character.
    QByteArray result;
    result.reserve(text.size());
    // A UTF-8 file's byte-order mark stays; the line after it is judged
    // without it, as the settings reader reads it.
    const qsizetype bom = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    result += text.left(bom);
    for (qsizetype start = bom, end; start < text.size(); start = end) {
        end = NextLine(text, start);
        const QByteArray line = text.mid(start, end - start);
        // Latin-1 turns each byte into one character, which is enough to judge the ASCII key
        // names; the bytes kept are the original ones.
        if (!drop(QString::fromLatin1(line))) result += line;
    }
    return result;
}

// The settings reader trims every character up to a blank from a line, and
// more than white space: a key is judged as the reader reads it, so a
// control byte before "Pin" hides nothing.
QString TrimAsRead(const QString& s)
{
    auto trimmed = [](QChar c) { return c.unicode() <= 0x20 || c.isSpace(); };
    qsizetype b = 0, e = s.size();
    while (b < e && trimmed(s[b])) ++b;
    while (e > b && trimmed(s[e - 1])) --e;
    return s.mid(b, e - b);
}

QString LineKey(const QString& line)
{
    // An empty result means the line is kept: comments, section headings and lines without '='
    // have no key. " Pin = 12" gives "Pin".
    const QString t = TrimAsRead(line);
    if (t.startsWith(u';') || t.startsWith(u'[')) return QString();
    const qsizetype eq = t.indexOf(u'=');
    return eq < 0 ? QString() : TrimAsRead(t.left(eq));
}

QString FindEntry(const QDir& dir, const QString& name)
{
    // An exact match wins over another spelling; otherwise the first entry that matches without
    // case is taken, in its spelling on disk.
    if (dir.exists(name)) return name;
    const QStringList all = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : all)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
    return QString();
}

// Every existing spelling of a name (a case-sensitive folder may hold two).
QStringList AllSpellings(const QString& exeDir, const QString& rel)
{
    const QString found = ProgramFilePath(exeDir, rel);
    const QFileInfo fi(found);
    QStringList result;
    if (!fi.dir().exists()) return result;
    const QStringList all = fi.dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : all)
        if (e.compare(BareName(rel), Qt::CaseInsensitive) == 0) result << fi.dir().filePath(e);
    return result;
}

bool WriteWhole(const QString& path, const QByteArray& data, QString& error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failure leaves
    // the old file whole. A folder that mkpath could not make shows up as a failed open.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

QString ZipError(zip_t* z) { return QString::fromLocal8Bit(zip_strerror(z)); }

// An archive entry that may name a file: one plain name and nothing else.
bool IsPlainName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20) return false;
    return true;
}

// Where an entry of that bare name belongs; empty when it is no setting file.
QString DestinationOf(const QString& name)
{
    static const QHash<QString, QString> places = [] {
        QHash<QString, QString> h;
        for (const QString& f : FixedFiles()) h.insert(f.toLower(), f);
        for (const QString& f : UserFiles()) h.insert(BareName(f).toLower(), f);
        h.insert(kQelIni, QStringLiteral("QEL.ini"));
        return h;
    }();
    const QString dest = places.value(name.toLower());
    if (!dest.isEmpty()) return dest;
    // The e-key file carries a login ID and cannot be in the table. The name is returned as given,
    // so callers must have passed it through IsPlainName.
    static const QRegularExpression ekeys(QStringLiteral("^EKeys_.+\\.ini$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return ekeys.match(name).hasMatch() ? name : QString();
}

} // namespace

QString ProgramFilePath(const QString& exeDir, const QString& rel)
{
    QDir dir(exeDir);
    const QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    QString path = exeDir;
    // Each part but the last must be a folder that can be entered; a plain file in its place ends
    // the search like a missing name.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString found = FindEntry(dir, parts[i]);
        if (found.isEmpty()) return exeDir + rel;
        path = dir.filePath(found);
        if (i + 1 < parts.size() && !dir.cd(found)) return exeDir + rel;
    }
    return path;
}

QStringList ConfigArchiveFiles(const QString& loginID)
{
    QStringList files = FixedFiles();
    files << EKeysFile(loginID) << UserFiles() << kQelIni;
    return files;
}

QByteArray WithoutKeys(const QByteArray& iniText, const QStringList& keys)
{
    return FilterLines(iniText, [&](const QString& line) {
        const QString key = LineKey(line);
        return !key.isEmpty() && keys.contains(key, Qt::CaseInsensitive);
    });
}

QByteArray WithoutSecrets(const QByteArray& iniText)
{
    return FilterLines(iniText, [](const QString& line) {
        const QString key = LineKey(line);
        return !key.isEmpty() && IsSecretKey(key);
    });
}

TConfigArchiveResult ExportConfigArchive(const QString& exeDir, const QString& loginID, const QString& zipPath)
{
    TConfigArchiveResult r;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        r.error = zipPath + QStringLiteral(": ") + QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return r;
    }
    // libzip reads the data at close.
    std::list<QByteArray> data;
    for (const QString& rel : ConfigArchiveFiles(loginID)) {
        QFile f(ProgramFilePath(exeDir, rel));
        if (!f.open(QIODevice::ReadOnly)) continue;
        data.push_back(WithoutSecrets(f.readAll()));
        // readAll returns what it got even on an error, so the error state decides; a half-read
        // file stays out of the archive.
        if (f.error() != QFileDevice::NoError) {
            data.pop_back();
            continue;
        }
        // The final 0 leaves the buffer's ownership here: data must live until the archive is
        // closed or discarded, and a list never moves its elements.
        zip_source_t* src = zip_source_buffer(z, data.back().constData(), zip_uint64_t(data.back().size()), 0);
        if (!src) continue;
        const zip_int64_t idx =
            zip_file_add(z, BareName(rel).toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            // zip_file_add takes over the source only when it succeeds.
            zip_source_free(src);
            continue;
        }
        zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0);
        r.files << BareName(rel);
    }
    if (r.files.isEmpty()) {
        // Discarding writes nothing, so a zip already at that path stays.
        zip_discard(z);
        r.error = QStringLiteral("沒有可匯出的設定檔");
        return r;
    }
    if (zip_close(z) != 0) {
        // A failed zip_close leaves the archive open: the error is read first, then the handle is
        // freed by zip_discard.
        r.error = zipPath + QStringLiteral(": ") + ZipError(z);
        zip_discard(z);
        r.files.clear();
        return r;
    }
    r.ok = true;
    return r;
}

TConfigArchiveResult ImportConfigArchive(const QString& exeDir, const QString& zipPath)
{
    TConfigArchiveResult r;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        r.error = zipPath + QStringLiteral(": ") + QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return r;
    }
    struct Pending {
        QString rel;
        QByteArray data;
    };
    // Filled completely before the first write, so a bad last entry still leaves the program
    // folder untouched.
    std::vector<Pending> pending;
    QHash<QString, QString> seen; // destination (lower case) -> entry
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n && r.error.isEmpty(); ++i) {
        const char* raw = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (!IsPlainName(name)) {
            r.error = QStringLiteral("不合法的檔名: ") + name;
            break;
        }
        const QString rel = DestinationOf(name);
        if (rel.isEmpty()) {
            r.skipped << name;
            continue;
        }
        // Compares destinations, not names: "Wave.ini" and "WAVE.INI" would land in the same file,
        // and the archive is refused.
        if (seen.contains(rel.toLower())) {
            r.error = QStringLiteral("重複的檔案: ") + name;
            break;
        }
        seen.insert(rel.toLower(), name);
        zip_stat_t st;
        zip_stat_init(&st);
        // The stated size is checked against 16 MiB before it is used to allocate the buffer.
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxEntrySize) {
            r.error = QStringLiteral("無法讀取: ") + name;
            break;
        }
        zip_file_t* zf = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!zf) {
            r.error = QStringLiteral("無法讀取: ") + name + QStringLiteral(" ") + ZipError(z);
            break;
        }
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        // The entry must hold exactly the stated size: after a full read one more byte must give
        // 0, since a longer entry gives 1 and an error -1.
        const zip_int64_t got = zip_fread(zf, data.data(), st.size);
        char extra;
        const bool whole = got == zip_int64_t(st.size) && zip_fread(zf, &extra, 1) == 0;
        zip_fclose(zf);
        if (!whole) {
            r.error = QStringLiteral("無法讀取: ") + name;
            break;
        }
        // Filtered here too, as an archive need not come from ExportConfigArchive.
        pending.push_back({rel, WithoutSecrets(data)});
    }
    zip_discard(z);
    if (r.error.isEmpty() && pending.empty()) r.error = QStringLiteral("壓縮檔中沒有設定檔");
    if (!r.error.isEmpty()) {
        r.skipped.clear();
        return r;
    }
    // Stops at the first failure; files written by then stay, and r.files names them.
    for (const Pending& p : pending) {
        QString error;
        if (!WriteWhole(ProgramFilePath(exeDir, p.rel), p.data, error)) {
            r.error = error;
            return r;
        }
        r.files << p.rel;
    }
    const QString config = ProgramFilePath(exeDir, QStringLiteral("User/config.ini"));
    QFile f(config);
    if (f.exists() && f.open(QIODevice::ReadOnly)) {
        const QByteArray text = f.readAll();
        f.close();
        // Done even if the archive had no config.ini, because the existing one may still hold the
        // last login. An unchanged file is not written again.
        const QByteArray kept = WithoutKeys(text, {QStringLiteral("LastLoginID"), QStringLiteral("LastLoginPW")});
        QString error;
        if (kept != text && !WriteWhole(config, kept, error)) {
            r.error = error;
            return r;
        }
    }
    r.ok = true;
    return r;
}

TConfigArchiveResult ResetConfigFiles(const QString& exeDir, const QString& loginID, const TWenloIni& iniQEL)
{
    TConfigArchiveResult r;
    QStringList gone = FixedFiles();
    // QEL.ini is not in this list, as it is rewritten below. A file that cannot be removed is
    // simply left out of r.files.
    gone << EKeysFile(loginID) << UserFiles();
    for (const QString& rel : gone)
        for (const QString& path : AllSpellings(exeDir, rel))
            if (QFile::remove(path)) r.files << path;

    // The server values come from the loaded settings, so they survive the rewrite; a missing one
    // leaves an empty value such as "IP=".
    const QString server = QStringLiteral("QELServer");
    const QStringList lines{QStringLiteral("[QELServer]"),
                            QStringLiteral("IP=") + iniQEL.ReadString(server, QStringLiteral("IP"), QString()),
                            QStringLiteral("port=") + iniQEL.ReadString(server, QStringLiteral("port"), QString()),
                            QStringLiteral("getfile=")
                                + iniQEL.ReadString(server, QStringLiteral("getfile"), QString()),
                            QStringLiteral("folder=") + iniQEL.ReadString(server, QStringLiteral("folder"), QString()),
                            QStringLiteral("[Params]"),
                            QStringLiteral("EnCutXOrd=1"),
                            QStringLiteral("EnQTStopLoss=1"),
                            QStringLiteral("EnQTTakeProfit=1")};
    QByteArray text;
    for (const QString& line : lines) text += ToAnsi(line) + "\r\n";
    // One settings file of that name, the one the program reads.
    const QString target = QFileInfo(iniQEL.FileName()).absoluteFilePath();
    // Must run before the write: where the disk ignores case, a differently spelled entry is the
    // target itself, and WriteWhole then creates it again.
    for (const QString& path : AllSpellings(QFileInfo(target).absolutePath() + u'/', kQelIni))
        if (QFileInfo(path).absoluteFilePath() != target) QFile::remove(path);
    if (!WriteWhole(target, text, r.error)) return r;
    r.files << target;
    r.ok = true;
    return r;
}
