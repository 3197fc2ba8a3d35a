#pragma once
// What a cell of the order list shows: its text, how it aligns and its
// colour, as plain functions of the order and the column, so the grid and
// the tests read the same answer.
#include <QColor>
#include <QString>
#include "common/DateTime.h"
#include "views/orders/XOdrCols.h"

class TOdr;
class TOdrObj;
class TXOdr;

// "委託送出，等待回報中" and the other status texts of the status column.
QString XOdrStatusText(const TXOdr& odr);
QString OdrStatusText(const TOdr& odr);

// The caption of a row's button in the columns "刪", "減", "價"; empty elsewhere.
QString XOdrButtonText(TXOdrColItem col);

// The text of a data cell (the system's own text, before display conversion).
QString XOdrCellText(const TXOdr& odr, TXOdrColItem col);
QString OdrCellText(const TOdr& odr, TXOdrColItem col);

// Data cells sit at the top of the row; across as the column says.
Qt::Alignment XOdrCellAlignment(TXOdrColItem col);

// A cell's look; an invalid colour keeps the grid's.
struct TXOdrCellStyle {
    QColor Color;
    bool Bold = false;
    int PointSize = 0; // 0: the grid's
    bool operator==(const TXOdrCellStyle&) const = default;
};

// The colours the system uses.
namespace xodrcolor {
inline const QColor Red{255, 0, 0};
inline const QColor Blue{0, 0, 255};
inline const QColor Grey{128, 128, 128};
inline const QColor Black{0, 0, 0};
inline const QColor HotLight{0, 102, 204};
inline const QColor DarkShadow{105, 105, 105};
inline const QColor Purple{128, 0, 128};
inline const QColor Orange{255, 128, 0};
inline const QColor Teal{0, 64, 128};
} // namespace xodrcolor

// A header cell.
TXOdrCellStyle XOdrHeaderStyle(const TXOdrCol& col);
// The row-number cell of a data row.
TXOdrCellStyle XOdrRowNumberStyle(const TOdrObj& odr, bool selected);
// A data cell; text is what the cell shows and now the program clock's
// (for the grey of a derivatives order still inside its cancel delay).
TXOdrCellStyle GridXOdrsGetCellColor(const TOdrObj& odr, const TXOdr* xodr, TXOdrColItem col, const QString& text,
                                     TDateTime now);
