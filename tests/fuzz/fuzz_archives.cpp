// Fuzz target: the zip archives that come from outside: the day's archive
// of reference files unpacked into the temporary folder, and a settings
// archive imported into the program folder.
//
// Input: one mode byte (bit 0: the settings import), then the archive.
//
// Nothing is written outside the folder it belongs in. Unpacked, every file
// is a plain name of the folder and they stay within the archive limits;
// imported, the files written are the ones the result lists (none when the
// archive is refused as it is read).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdint>

#include "common/PeerLimits.h"
#include "gateway/reffiles/ZipDownload.h"
#include "shell/settings/ConfigArchive.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {
using fuzz::Check;

const QString& Root()
{
    static const QString root = fuzz::MemoryTempDir("fuzz_archives");
    return root;
}

// Every file under folder, relative to it; folders end with "/".
QStringList Tree(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out << QDir(folder).relativeFilePath(path) + (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
    }
    out.sort();
    return out;
}

void Unpack(const QString& archive, const QString& out)
{
    QDir().mkpath(out);
    const TZipDownload::TUnzipResult r = TZipDownload::Unzip(archive, out);
    for (const QString& name : r.skipped) fuzz::Touch(name);
    qint64 total = 0;
    const QStringList files = Tree(out);
    Check(files.size() <= peerlimits::kMaxArchiveEntries, "no more files than the archive may hold");
    for (const QString& f : files) {
        Check(!f.contains(u'/'), "an unpacked file is a plain name of the folder");
        const qint64 size = QFileInfo(out + f).size();
        Check(size <= peerlimits::kMaxRefFileBytes, "an unpacked file is within the bound");
        total += size;
    }
    Check(total <= peerlimits::kMaxUnpackedBytes, "the unpacked files are within the bound");
}

void Import(const QString& archive, const QString& exeDir)
{
    QDir().mkpath(exeDir);
    const TConfigArchiveResult r = ImportConfigArchive(exeDir, archive);
    const QStringList written = Tree(exeDir);
    if (!r.ok) Check(!r.error.isEmpty(), "a refusal says why");
    else Check(!r.files.isEmpty(), "an import writes at least one setting file");
    for (const QString& f : written) {
        if (f.endsWith(u'/')) {
            Check(f == QLatin1String("User/") || f == QLatin1String("config/"), "only the settings folders are made");
            continue;
        }
        Check(r.files.contains(f), "every file written is listed");
    }
    if (r.ok)
        for (const QString& f : r.files) Check(written.contains(f), "every file listed is written");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::EnsureApp("fuzz_archives");
    fuzz::DropSinks();
    const QString& root = Root();
    const QString archive = root + QStringLiteral("in.zip");
    const QString out = root + QStringLiteral("out/");
    {
        QFile f(archive);
        Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate)
                  && f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1)) == qint64(size - 1),
              "the archive is written");
    }
    if (data[0] & 1) Import(archive, out);
    else Unpack(archive, out);
    Check(Tree(root).filter(QRegularExpression(QStringLiteral("^[^/]+/?$")))
              == QStringList({QStringLiteral("in.zip"), QStringLiteral("out/")}),
          "nothing is written beside the folder");
    QDir(out).removeRecursively();
    return 0;
}
