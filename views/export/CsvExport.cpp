/*
 * Builds the whole text in memory, header and rows through the same line helper, then puts it on
 * disk with a single write.
 */
#include "views/export/CsvExport.h"

#include "common/OwnerOnly.h"

#include <QAbstractItemModel>
#include <QFile>

namespace {

// A cell that needs quoting has its own quotes doubled: 5" becomes "5""", while plain text passes
// unchanged.
QByteArray Cell(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\n') && !utf8.contains('\r')) return utf8;
    return '"' + QByteArray(utf8).replace("\"", "\"\"") + '"';
}

} // namespace

bool SaveModelToCsv(const QAbstractItemModel& model, const QString& fileName, QString* error, bool headerLine)
{
    QByteArray out("\xEF\xBB\xBF");
    const int columns = model.columnCount();
    auto line = [&](auto text) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0) out += ',';
            out += Cell(text(c));
        }
        out += "\r\n";
    };
    if (headerLine) line([&](int c) { return model.headerData(c, Qt::Horizontal).toString(); });
    for (int r = 0; r < model.rowCount(); ++r) line([&](int c) { return model.index(r, c).data().toString(); });

    // The owner-only step comes before the write, so an existing file with wider permissions is
    // narrowed before any row is in it. The flush forces buffered bytes out here, where a full
    // disk can still be reported.
    QFile f(fileName);
    // The permissions given to open apply only to a new file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !SetOwnerOnly(fileName) || f.write(out) != out.size() || !f.flush()) {
        if (error) *error = QStringLiteral("cannot write ") + fileName + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}
