/*
 * Turns settings and measured text widths into the numbers for a ladder of 13 columns that mirror
 * around column 6, the price. LadderColWidths builds the width array in the form that
 * FormWidthFor, ColumnBoundaries and FitWidths take, and HiddenLadderCols decides from the same
 * switches as FormWidthFor which columns drop out. The rest picks row order, font sizes and tab
 * positions. No function keeps state, so each result depends on its arguments alone.
 */
#include "quicktrade/ladder/QuickTradeLayoutCalc.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kSideCols[] = {0, 1, 3, 4, 8, 9, 11, 12};
// Each pair adds up to 12, so its two columns stand equally far from the price column.
constexpr std::pair<int, int> kEqualPairs[] = {{0, 12}, {1, 11}, {3, 9}, {4, 8}};
constexpr int kPlusLessCols[] = {2, 5, 7, 10};
constexpr int kPriceCol = 6;
// The frame and margins around the ladder that the window adds.
constexpr int kFormMargin = 24;
constexpr int kNarrowest = 29;
constexpr int kResizeSlack = 50;
// The tab set's selected colour for its one special background.
constexpr TColor kSpecialTabBack = 12382206;
constexpr TColor kSpecialTabSelected = 11201019;
constexpr TColor kTabSelectedStep = 1052688;

} // namespace

QList<TLayoutRow> RowsAbove(const TRowPositions& p)
{
    QList<TLayoutRow> rows;
    // For MPricePos, TimePos, PricePos and DerPos, 1 means above and 2 below; for ToolPos and
    // DelPos it is 0 and 1. A row with another value is listed on neither side.
    if (p.MPricePos == 1) rows << lrP089;
    if (p.TimePos == 1) rows << lrP096;
    if (p.PricePos == 1) rows << lrP093;
    rows << lrP001;
    if (p.ToolPos == 0) rows << lrP002;
    if (p.DelPos == 0) rows << lrP098;
    if (p.FtrWindow && p.DerPos == 1) rows << lrP088;
    return rows;
}

QList<TLayoutRow> RowsBelow(const TRowPositions& p)
{
    QList<TLayoutRow> rows;
    // The order mirrors RowsAbove, so a row keeps its rank of nearness to the ladder when it
    // changes sides.
    if (p.FtrWindow && p.DerPos == 2) rows << lrP088;
    if (p.DelPos == 1) rows << lrP098;
    if (p.ToolPos == 1) rows << lrP002;
    rows << lrP099;
    if (p.PricePos == 2) rows << lrP093;
    if (p.TimePos == 2) rows << lrP096;
    if (p.MPricePos == 2) rows << lrP089;
    return rows;
}

int MinPriceColWidth(int tickSharesDisp)
{
    switch (tickSharesDisp) {
    case 0: return 65;
    case 1: return 100;
    default: return 110;
    }
}

void AdjColW(TColWidths& w, int aCol, int bCol)
{
    const int wide = std::max(w[size_t(aCol)], w[size_t(bCol)]);
    w[size_t(aCol)] = wide;
    w[size_t(bCol)] = wide;
}

TColWidths LadderColWidths(const TColWidths& textWidths, int tickSharesDisp, int priceDigitsWidth, bool enPlusLess)
{
    TColWidths w = textWidths;
    for (int c : kSideCols) w[size_t(c)] = std::max(w[size_t(c)], kMinSideColWidth);
    w[kPriceCol] = std::max(w[kPriceCol], MinPriceColWidth(tickSharesDisp));
    // Pairing follows the minimums so that both columns end at the larger result: texts of 40 and
    // 72 become 58 and 72, then 72 and 72.
    for (const auto& [a, b] : kEqualPairs) AdjColW(w, a, b);
    w[kPriceCol] = std::max(w[kPriceCol], priceDigitsWidth);
    if (enPlusLess)
        for (int c : kPlusLessCols) w[size_t(c)] = std::max(w[size_t(c)], kMinPlusLessColWidth);
    return w;
}

std::array<bool, kLayoutCols> HiddenLadderCols(const TColSwitches& s)
{
    std::array<bool, kLayoutCols> hidden{};
    const bool touch = s.Law == kLawTouch || s.Law == kLawOCO;
    hidden[1] = hidden[11] = !touch;
    hidden[0] = hidden[12] = !s.EnableGDel;
    for (int c : kPlusLessCols) hidden[size_t(c)] = !s.EnPlusLess;
    // EnOdr hides when it is on, the reverse of the other switches. These conditions must agree
    // with FormWidthFor, or the window is sized for columns that do not show.
    hidden[3] = hidden[9] = s.EnOdr;
    return hidden;
}

TFormWidth FormWidthFor(const TColWidths& w, const TColSwitches& s, int v, int rp)
{
    // Only what shows counts: EnOdr takes the own-order columns away.
    int sum = w[4] + w[6] + w[8];
    if (!s.EnOdr) sum += w[3] + w[9];
    if (s.Law == kLawTouch || s.Law == kLawOCO) sum += w[1] + w[11] + 2;
    if (s.EnableGDel) sum += w[0] + w[12] + 2;
    if (s.EnPlusLess) sum += w[2] + w[5] + w[7] + w[10] + 4;
    TFormWidth out;
    out.Columns = sum;
    // With sum 400, v 17 and rp 0 this gives 441; the floor would be 46.
    out.Result = std::max(kNarrowest + v, sum + v + kFormMargin + rp);
    return out;
}

int MinFormWidth(int v, int rp) { return kNarrowest + v + kResizeSlack + rp; }

std::array<int, 9> ColumnBoundaries(const TColWidths& w)
{
    std::array<int, 9> b{};
    // The extra pixel here carries into every later boundary. Columns 2 and 3, 4 and 5, 7 and 8, 9
    // and 10 share one end each, which is how 13 columns give 9 values.
    b[0] = w[0] + 1;
    b[1] = b[0] + w[1];
    b[2] = b[1] + w[2] + w[3];
    b[3] = b[2] + w[4] + w[5];
    b[4] = b[3] + w[6];
    b[5] = b[4] + w[7] + w[8];
    b[6] = b[5] + w[9] + w[10];
    b[7] = b[6] + w[11];
    b[8] = b[7] + w[12];
    return b;
}

int QtyButtonWidth(int barWidth, int labelWidth, int count)
{
    // Avoids dividing by zero. Otherwise a bar of 300 with a label of 40 and 10 buttons gives 26 -
    // 1 = 25.
    if (count <= 0) return 31;
    return std::clamp((barWidth - labelWidth) / count - 1, 15, 31);
}

int XPL00TextSize(int width) { return std::clamp(width / 14, 8, 16); }

int StkInfoFontSize(int width)
{
    if (width >= 336) return 14;
    // Meets both fixed sizes without a jump: 224 gives 8 and 335 gives 14.
    if (width >= 224) return width / 16 - 6;
    return 8;
}

int ButtonRowFontSize(int priceColWidth) { return std::min(priceColWidth / 6, 8); }

int ProductButtonFontSize(bool future, int width, bool customTitleSize, int customTitleFSize)
{
    if (customTitleSize) return customTitleFSize;
    if (width >= 231) return future ? 18 : 14;
    if (future) return width <= 111 ? 14 : std::min(width / 8, 18);
    return std::clamp(width / 13, 10, 14);
}

TColWidths FitWidths(const TColWidths& w, int room, int lines)
{
    int total = 0;
    for (int x : w)
        if (x > 0) total += x + lines;
    TColWidths out = w;
    if (total <= 0 || room <= 0) return out;
    const double f = double(room) / total;
    for (int& x : out)
        if (x > 0) x = int(std::lround(x * f));
    return out;
}

TColor TabSelectedColor(TColor back) { return back == kSpecialTabBack ? kSpecialTabSelected : back + kTabSelectedStep; }

int TabIndexOfPosition(const QString& s1, const std::vector<bool>& visible)
{
    int count = -1;
    for (size_t i = 0; i < visible.size(); ++i) {
        // With tabs hidden, shown, shown the count runs -1, 0, 1, so "1" finds index 2.
        if (visible[i]) ++count;
        if (QString::number(count) == s1) return int(i);
    }
    return 0;
}

int TabPositionOf(int i1, const std::vector<bool>& visible)
{
    int n = 0;
    for (int i = 0; i < i1 && i < int(visible.size()); ++i)
        if (visible[size_t(i)]) ++n;
    return n;
}
