#pragma once
// The arithmetic of the quick-trade window's layout, apart from its widgets
// so it can be checked on its own: which rows stack above and below the
// ladder, the ladder's column widths and which columns show, the window's
// widths, the column boundaries the button rows follow, the quantity
// buttons' width, font sizes and the product tabs' positions.
#include <QList>
#include <array>
#include <vector>
#include "common/WenloIni.h" // TColor

constexpr int kLayoutCols = 13;
using TColWidths = std::array<int, kLayoutCols>;

// The rows of controls around the ladder.
enum TLayoutRow { lrP089, lrP096, lrP093, lrP001, lrP002, lrP098, lrP088, lrP099 };

// The position settings that place the rows.
struct TRowPositions {
    int MPricePos = 1;
    int TimePos = 2;
    int PricePos = 1;
    int ToolPos = 0;
    int DelPos = 1;
    int DerPos = 0;
    // The window serves domestic derivatives (omFtr).
    bool FtrWindow = false;
};

// The rows above the ladder from the top, and those below it from the top
// down; the market-button rows are always listed (which of them shows is
// the buttons' business).
QList<TLayoutRow> RowsAbove(const TRowPositions& p);
QList<TLayoutRow> RowsBelow(const TRowPositions& p);

// Strategies of rgLaw.
constexpr int kLawPlain = 0;
constexpr int kLawTouch = 1;
constexpr int kLawOCO = 2;

// Column switches of the settings and the window's strategy.
struct TColSwitches {
    int Law = kLawPlain;
    bool EnableGDel = false;
    bool EnPlusLess = false;
    bool EnOdr = false;
};

// The ladder's smallest widths: 58 for the side columns, for the price
// column by TickSharesDisp.
constexpr int kMinSideColWidth = 58;
constexpr int kMinPlusLessColWidth = 20;
int MinPriceColWidth(int tickSharesDisp);
// Makes both columns as wide as the wider.
void AdjColW(TColWidths& w, int aCol, int bCol);
// From each column's widest text (already with its margin and line): the
// minimums, the price column's room for priceChars digits (0: none asked),
// the plus and minus columns when they show, and the equal pairs.
TColWidths LadderColWidths(const TColWidths& textWidths, int tickSharesDisp, int priceDigitsWidth, bool enPlusLess);
// Which columns are hidden.
std::array<bool, kLayoutCols> HiddenLadderCols(const TColSwitches& s);

// The window width the ladder's columns need: the shown columns, the
// lines between the optional groups, the scroll bar v and the right panel rp.
struct TFormWidth {
    int Columns = 0;
    int Result = 0;
};
TFormWidth FormWidthFor(const TColWidths& w, const TColSwitches& s, int v, int rp);
// The narrowest the window may be made while resizing is open.
int MinFormWidth(int v, int rp);

// B0..B8: where the button rows' sub-panels end, from the column widths.
std::array<int, 9> ColumnBoundaries(const TColWidths& w);

// Each of count buttons in a bar of barWidth with a label labelWidth wide.
int QtyButtonWidth(int barWidth, int labelWidth, int count);

// Font sizes that follow widths.
int XPL00TextSize(int width);
int StkInfoFontSize(int width);
int ButtonRowFontSize(int priceColWidth);
int ProductButtonFontSize(bool future, int width, bool customTitleSize, int customTitleFSize);

// Scales the shown (non-zero) widths so they fill room (the grid's width,
// its scroll bar already taken off) with lines pixels of grid lines per column.
TColWidths FitWidths(const TColWidths& w, int room, int lines);

// The tab set's selected colour from its background.
TColor TabSelectedColor(TColor back);
// The index of the first tab whose visible position, as text, is s1; 0 when none.
int TabIndexOfPosition(const QString& s1, const std::vector<bool>& visible);
// How many visible tabs stand before tab i1.
int TabPositionOf(int i1, const std::vector<bool>& visible);
