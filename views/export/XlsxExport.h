#pragma once
// A grid's text saved as a workbook of one sheet (.xlsx, which Excel and
// LibreOffice open). The old binary ".xls" has no writer here, so a name
// that asks for it gets ".xlsx" instead. Main thread.
#include <QString>

class QTableView;

// The name always ends ".xlsx": a typed ".xls" becomes ".xlsx", any other
// name gets ".xlsx" added.
QString XlsxFileName(const QString& chosen);

// The header and every row as the grid shows them, columns in display order
// without the hidden ones (those of width 0 included), every cell as text.
// False, with the reason in error, when the file cannot be written.
bool SaveGridToXlsx(const QTableView& grid, const QString& fileName, QString* error = nullptr);
