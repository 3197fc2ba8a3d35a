#pragma once
// A grid's rows saved as a CSV file: UTF-8 with a byte-order mark (what
// spreadsheet programs need to read the Chinese texts), the header captions
// first unless headerLine is false, then every row and every column as the model gives its text; a
// cell holding a comma, a quote or a line break is quoted. CR LF ends each
// line. The file is the owner's only, also when it existed before.
#include <QString>

class QAbstractItemModel;

// False, with the reason in error, when the file cannot be written.
bool SaveModelToCsv(const QAbstractItemModel& model, const QString& fileName, QString* error,
                    bool headerLine = true);
