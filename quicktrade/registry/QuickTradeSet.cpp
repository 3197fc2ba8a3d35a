// A window set's section as it is read back, its numbers held to what the
// window's controls take. The window writes and applies it itself.
#include "quicktrade/registry/QuickTradeSet.h"

#include <QWidget>
#include <algorithm>
#include "common/WenloIni.h"

const char* const kQTSetColKeys[13] = {"ColBd", "ColBh", "ColBL", "COlBA", "COLBM", "ColBP", "COLP",
                                       "ColSP", "COLSM", "COLSA", "ColSL", "ColSh", "ColSd"};

namespace {

QString Key(const char* k) { return QString::fromLatin1(k); }

// What the window's controls take: the quantity dialog's 9999, the tick
// boxes' 99, a column no wider than a screen is.
constexpr int kMaxSetQty = 9999;
constexpr int kMaxSetTicks = 99;
constexpr int kMaxColumnWidth = 4096;

int Within(int value, int lo, int hi) { return std::clamp(value, lo, hi); }
// A place or size: kept when the window's own is meant.
int PlaceWithin(int value, int lo, int hi) { return value == TQTSetSection::kCurrent ? value : Within(value, lo, hi); }

} // namespace

TQTSetSection TQTSetSection::Read(const TWenloIni& ini, const QString& section)
{
    TQTSetSection s;
    s.Name = section;
    auto str = [&](const char* k) { return ini.ReadString(section, Key(k), QString()); };
    auto num = [&](const char* k, int def) { return ini.ReadInteger(section, Key(k), def); };
    s.OdrMkt = num("OdrMkt", 1);
    // Only the four markets a window serves; anything else is a futures window.
    if (s.OdrMkt < 0 || s.OdrMkt > 3) s.OdrMkt = 1;
    s.StkID = str("StkID");
    s.FtrID = str("FtrID");
    s.OptID = str("OptID");
    s.ExFtrID = str("ExFtrID");
    s.XAcc = str("XAcc");
    s.Qty = Within(num("Qty", 0), 0, kMaxSetQty);
    for (int i = 0; i < 5; ++i) s.QtyCaptions[i] = ini.ReadString(section, QStringLiteral("Qty%1").arg(i + 1), QString());
    s.btnR = Within(num("btnR", 1), 0, 1);
    s.btnU = Within(num("btnU", 0), 0, 1);
    s.Clnt = Within(num("Clnt", 1), 0, 1);
    // Placed on the screens when applied; here only kept from overflowing.
    s.Left = PlaceWithin(num("Left", kCurrent), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    s.Top = PlaceWithin(num("Top", kCurrent), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    s.Height = PlaceWithin(num("Height", kCurrent), 0, QWIDGETSIZE_MAX);
    s.Width = PlaceWithin(num("Width", kCurrent), 0, QWIDGETSIZE_MAX);
    auto column = [&](const char* k, int def) { return Within(num(k, def), 0, kMaxColumnWidth); };
    s.COLP = column("COLP", 0);
    s.COLBL = column("COLBL", 20);
    s.COLBP = column("COLBP", 20);
    s.ColSL = column("ColSL", 20);
    s.ColSP = column("ColSP", 20);
    s.ColdhAM = column("ColdhAM", 20);
    s.rgLaw = num("rgLaw", 0);
    s.TouchMode = num("TouchMode", 0);
    s.StopLossTick = Within(num("StopLossTick", 0), 0, kMaxSetTicks);
    s.StopLossMove = num("StopLossMove", 0);
    s.TakeProfitTick = Within(num("TakeProfitTick", 0), 0, kMaxSetTicks);
    s.TouchDel = num("TouchDel", 0);
    s.OdrLimit = num("OdrLimit", 0);
    s.OpenCode = num("OpenCode", 0);
    s.TouchIndex = num("TouchIndex", 0);
    return s;
}
