#pragma once
// A saved workbook read back through xlsx2csv, and what a grid shows, as
// rows of cell texts to compare. Trailing empty cells are dropped on both
// sides: the sheet keeps no blank cells.
#include <QHeaderView>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTableView>

inline void DropTrailingEmpty(QStringList& row)
{
    while (!row.isEmpty() && row.constLast().isEmpty()) row.removeLast();
}

// CSV as xlsx2csv writes it: "," between cells, quotes around cells that
// hold a comma, a quote or a line break.
inline QList<QStringList> ParseCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') quoted = false;
            else cell += c;
        } else if (c == u'"') quoted = true;
        else if (c == u',') {
            row << cell;
            cell.clear();
        } else if (c == u'\r') continue;
        else if (c == u'\n') {
            row << cell;
            cell.clear();
            DropTrailingEmpty(row);
            rows << row;
            row.clear();
        } else cell += c;
    }
    if (!cell.isEmpty() || !row.isEmpty()) {
        row << cell;
        DropTrailingEmpty(row);
        rows << row;
    }
    return rows;
}

// The first sheet's rows; empty when xlsx2csv cannot read the file.
inline QList<QStringList> XlsxRows(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("xlsx2csv"), {file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return ParseCsv(QString::fromUtf8(p.readAllStandardOutput()));
}

// The header and rows the grid shows: columns in display order, without the
// hidden ones and those of width 0.
inline QList<QStringList> GridRows(const QTableView& grid)
{
    const QHeaderView* header = grid.horizontalHeader();
    QList<int> columns;
    for (int v = 0; v < header->count(); ++v)
        if (const int c = header->logicalIndex(v); !header->isSectionHidden(c) && header->sectionSize(c) > 0)
            columns << c;
    QList<QStringList> rows;
    QStringList head;
    for (int c : columns) head << grid.model()->headerData(c, Qt::Horizontal).toString();
    DropTrailingEmpty(head);
    rows << head;
    for (int r = 0; r < grid.model()->rowCount(); ++r) {
        QStringList row;
        for (int c : columns) row << grid.model()->index(r, c).data().toString();
        DropTrailingEmpty(row);
        rows << row;
    }
    return rows;
}
