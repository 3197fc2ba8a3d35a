#pragma once
// What the layout's files (parts/QuickTradeLayout*.cpp) and the window's
// layout methods (window/FormQuickTradeLayout.cpp) share: the sizes and
// captions of the arrangement and the small helpers over the settings,
// colours, fonts and widths. Not for other callers.
#include <QColor>
#include <QFont>
#include <QIcon>
#include "quicktrade/ladder/QuickTradeLayoutCalc.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"

class QFontMetrics;
class QTableView;
class QWidget;
class TQuickTradeCore;

namespace qtlayout {

inline constexpr int kRPanelWidth = 170;
inline constexpr int kToolRowHeight = 26;
inline constexpr int kAccRowHeight = 30;
inline constexpr int kSummaryHeight = 40;
inline constexpr int kQtyBarHeight = 25;
inline constexpr int kQtyBarWide = 264;
inline constexpr int kQtyBarNarrow = 265;
inline constexpr int kQtyButtonWide = 31;
inline constexpr int kQtyCButtonWide = 26;
inline constexpr int kQtyLabelWide = 82;
inline constexpr int kQtyLabelNarrow = 40;
inline constexpr int kAccComboWide = 143;
inline constexpr int kMulOrdsSpecialHeight = 24;
inline constexpr int kMulOrdsHeight = 73;
inline constexpr int kStopLossHeight = 44;
inline constexpr int kWideAccPanel = 300;
inline constexpr int kSG01TickCol = 3;
inline constexpr int kSG01ChangeCol = 5;
inline constexpr int kSG01TickWidth = 40;
inline constexpr int kSG01ChangeWidth = 50;
// Rows get positions from here on so the bottom stack keeps its order.
inline constexpr int kBottomOrderBase = 100000;
// Picture 99: captions instead of pictures.
inline constexpr int kNoPicture = 99;

// The product tabs: 1-5, 選1-選5, 庫, 庫2, 暫.
inline constexpr int kTabCount = 13;

inline constexpr const char* kTimeSubtotal = "小計";
inline constexpr const char* kCentreOn = "√置中";
inline constexpr const char* kCentreOff = "ㄨ置中";
inline constexpr const char* kBuyHeader = "委買";
inline constexpr const char* kSellHeader = "委賣";
inline constexpr const char* kBuyDelHeader = "委買(刪)";
inline constexpr const char* kSellDelHeader = "委賣(刪)";
inline constexpr const char* kMulOrdsSpecial = "特殊鋪價下單";
inline constexpr const char* kMulOrdsPlain = "啟用鋪價下單";
inline constexpr const char* kTouchDel = "觸全刪";
inline constexpr const char* kDelAll = "全刪";

inline TdlgQuickTradeSettings* Settings() { return dlgQuickTradeSettings(); }
// The session is logged in.
bool Logined();
// A colour of the settings' colour table (id "16", kind "B" or "F").
QColor QTColor(const char* id, const char* kind);
void SetBack(QWidget* w, const QColor& c);
void SetFontColor(QWidget* w, const QColor& c);
void SetFontSize(QWidget* w, int points);
QFont FromStored(const TFont& t);
// Our own pictures of the button image list: 0 cancel, 1 market buy,
// 2 market sell, 3 range buy, 4 range sell; also 2 and 3 for the right
// panel's switch (panel hidden, shown).
QIcon ButtonPicture(int index);
// Each ladder column's widest text with its margin and line, and the
// longest price (in characters) of the rungs.
TColWidths CellTextWidths(const TQuickTradeCore& core, const QFontMetrics& fm, int& longestPrice);
// The ladder's scroll bar: none while centring.
int ScrollBarWidth(const QTableView* grid, bool centring);

} // namespace qtlayout
