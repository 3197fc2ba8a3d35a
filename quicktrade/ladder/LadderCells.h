#pragma once
// How a ladder cell looks: its colours (gridX1GetCellColor) and alignment
// (gridX1GetAlignment), plain functions of the window's model and settings,
// so the view only paints what they answer.
#include <Qt>
#include "common/WenloIni.h" // TColor

class TQuickTradeCore;

struct TCellColors {
    TColor Back = clWhite;
    TColor Font = clBlack;
    bool operator==(const TCellColors&) const = default;
};

TCellColors gridX1GetCellColor(const TQuickTradeCore& w, int col, int row);
Qt::Alignment gridX1GetAlignment(const TQuickTradeCore& w, int col, int row);
