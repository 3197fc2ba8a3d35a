/*
 * Saves the visible part of a table view as a one-sheet workbook through libxlsxwriter, whose
 * functions are looked up at run time instead of linked. The export first collects the model
 * columns in display order, then fetches the bound functions, creates the workbook, puts the
 * captions in row 0 and the data below. The file counts as saved only when closing the workbook
 * succeeds.
 */
#include "views/export/XlsxExport.h"

#include <xlsxwriter.h>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <vector>
#include "common/LateLib.h"

namespace {

// libxlsxwriter, opened with the first export.
struct TXlsxWriter {
    // Each pointer takes its type from the library's header, so the calls are checked at compile
    // time although nothing is linked.
    decltype(&::workbook_new) workbook_new = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
    decltype(&::lxw_strerror) lxw_strerror = nullptr;
    // True only when all five functions were found; the pointers are not to be called otherwise.
    bool ok = false;
};

const TXlsxWriter& XlsxWriter()
{
    // Both statics are set up once, on the first call, so a failed binding is kept too and later
    // exports don't try again. lib must come first because the initializer of api uses it.
    static TLateLib lib({"libxlsxwriter.so.4", "libxlsxwriter.so"});
    static const TXlsxWriter api = [] {
        TXlsxWriter a;
        a.ok = lib.Bind("workbook_new", a.workbook_new) && lib.Bind("workbook_add_worksheet", a.workbook_add_worksheet)
               && lib.Bind("workbook_close", a.workbook_close)
               && lib.Bind("worksheet_write_string", a.worksheet_write_string)
               && lib.Bind("lxw_strerror", a.lxw_strerror);
        return a;
    }();
    return api;
}

} // namespace

QString XlsxFileName(const QString& chosen)
{
    // The longer ending is tested first and the typed case is kept: "a.XLSX" stays, "a.xls"
    // becomes "a.xlsx", "A.XLS" becomes "A.XLSx" and "a.txt" becomes "a.txt.xlsx".
    if (chosen.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) return chosen;
    if (chosen.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) return chosen + u'x';
    return chosen + QStringLiteral(".xlsx");
}

bool SaveGridToXlsx(const QTableView& grid, const QString& fileName, QString* error)
{
    const QAbstractItemModel* model = grid.model();
    const QHeaderView* header = grid.horizontalHeader();
    if (!model || !header) return false;
    std::vector<int> columns;
    // v is the place on screen, c the model's column. With model column 2 dragged to the front,
    // the list starts with 2 and the sheet follows the screen.
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c) && header->sectionSize(c) > 0) columns.push_back(c);
    }
    const TXlsxWriter& xlsx = XlsxWriter();
    if (!xlsx.ok) {
        if (error) *error = QStringLiteral("cannot create ") + fileName + QStringLiteral(": no libxlsxwriter");
        return false;
    }
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook* book = xlsx.workbook_new(path.constData());
    if (!book) {
        if (error) *error = QStringLiteral("cannot create ") + fileName;
        return false;
    }
    lxw_worksheet* sheet = xlsx.workbook_add_worksheet(book, nullptr);
    auto put = [&xlsx, sheet](int row, size_t col, const QVariant& text) {
        const QByteArray utf8 = text.toString().toUtf8();
        // An empty cell stays blank, as the grid shows it.
        if (!utf8.isEmpty()) xlsx.worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), utf8.constData(), nullptr);
    };
    // i counts the exported columns, so hidden ones leave no gap in the sheet. The captions take
    // row 0, hence row + 1 for the data.
    for (size_t i = 0; i < columns.size(); ++i) put(0, i, model->headerData(columns[i], Qt::Horizontal));
    for (int row = 0; row < model->rowCount(); ++row)
        for (size_t i = 0; i < columns.size(); ++i) put(row + 1, i, model->index(row, columns[i]).data());
    // Closing is what writes the file, so a bad path or a full disk shows up here. It also frees
    // the workbook, whatever the result: book and sheet must not be used afterwards.
    const lxw_error result = xlsx.workbook_close(book);
    if (result != LXW_NO_ERROR) {
        if (error) *error = QString::fromUtf8(xlsx.lxw_strerror(result));
        return false;
    }
    return true;
}
