/*
 * Exports a table view as the user sees it: SaveGridToXlsx collects the shown columns in screen
 * order, writes their headings in row 0 and the model's rows below, each cell as text. It uses the
 * file name as given, so XlsxFileName has to be applied beforehand.
 */
#include "views/XlsxExport.h"

#include <xlsxwriter.h>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <vector>

QString XlsxFileName(const QString& chosen)
{
    if (chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) return chosen;
    // One letter completes the old extension: "a.xls" becomes "a.xlsx", while "a.txt" becomes
    // "a.txt.xlsx".
    if (chosen.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) return chosen + u'x';
    return chosen + QStringLiteral(".xlsx");
}

bool SaveGridToXlsx(const QTableView& grid, const QString& fileName, QString* error)
{
    const QAbstractItemModel* model = grid.model();
    const QHeaderView* header = grid.horizontalHeader();
    if (!model || !header) return false;
    std::vector<int> columns;
    for (int v = 0; v < header->count(); ++v) {
        // v is the position on screen and c the model's column, so columns the user has dragged
        // keep their shown order.
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c) && header->sectionSize(c) > 0) columns.push_back(c);
    }
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook* book = workbook_new(path.constData());
    if (!book) {
        if (error) *error = QStringLiteral("cannot create ") + fileName;
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    auto put = [sheet](int row, size_t col, const QVariant& text) {
        const QByteArray utf8 = text.toString().toUtf8();
        // An empty cell stays blank, as the grid shows it.
        if (!utf8.isEmpty()) worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), utf8.constData(), nullptr);
    };
    for (size_t i = 0; i < columns.size(); ++i) put(0, i, model->headerData(columns[i], Qt::Horizontal));
    for (int row = 0; row < model->rowCount(); ++row)
        for (size_t i = 0; i < columns.size(); ++i) put(row + 1, i, model->index(row, columns[i]).data());
    // The library writes the file and frees the book here, so most write errors only show up in
    // this result.
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) {
        if (error) *error = QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    return true;
}
