/*
 * Keeps the table of quick-trade settings, finds the row of a key, and holds a value to the range
 * its row gives. The table is built on first use and never changed afterwards; the lookup index
 * stores pointers into it, so it relies on the rows staying where they are. A reader can look up a
 * row by key and pass it, with the value read, to the WithinRange overload for a number or for a
 * text. Both overloads depend on nothing but their arguments, apart from a fixed pattern, and they
 * correct a bad value quietly instead of reporting it.
 */
#include "quicktrade/settings/QuickTradeKeys.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace {

constexpr const char* QT = kQuickTradeSection;
constexpr const char* CF = kConfigSection;
constexpr TQTKeyType B = TQTKeyType::Bool;
constexpr TQTKeyType I = TQTKeyType::Int;
constexpr TQTKeyType T = TQTKeyType::Text;
// The quantity boxes' validator.
constexpr int kMaxQtyBox = 99999;

} // namespace

// Holds a number to its row's range, both ends included. AlertSec has the range 1 to 10, so 0
// becomes 1, 25 becomes 10 and 3 stays 3. The tests run from the special cases to the general one:
// rows without a range, then two-way choices, then the plain clamp.
int WithinRange(const TQTKey& k, int value)
{
    // A row that names no range has Min and Max both 0, so Min >= Max means "no range"; without
    // this test the clamp would turn such a value into 0. Bool and Font rows pass through too.
    // Text rows are let in so that a quantity already read as a number is limited as well: 100000
    // for Qty1 becomes 99999.
    if (k.Min >= k.Max || (k.Type != TQTKeyType::Int && k.Type != TQTKeyType::Text)) return value;
    // Must come before the clamp, which would give another answer below the range: for MktOdrLimit
    // (0 to 1) the value -5 becomes 1 here, where the clamp would make it 0.
    if (k.ZeroOrOther) return value == k.Min ? k.Min : k.Max;
    return std::clamp(value, k.Min, k.Max);
}

// Holds a text to its row's range without disturbing what is not a whole number. For Qty1 (0 to
// 99999) "100000" becomes "99999" and "-3" becomes "0", while "12.5", "abc" and an empty text come
// back as they are. ZeroOrOther plays no part in this overload.
QString WithinRange(const TQTKey& k, const QString& text)
{
    // Only Text rows are limited here; an Int row's value passes through unchanged and has to go
    // through the int overload. Better and TTimeNum are Text rows without a range, so whatever
    // they hold is kept.
    if (k.Type != TQTKeyType::Text || k.Min >= k.Max) return text;
    // Static, so the pattern is set up once and not at each call. It allows blanks at both ends
    // and one sign, and needs at least one digit.
    static const QRegularExpression kWhole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    // This filter also settles what a failed conversion below means: the text is known to be a
    // whole number by then, so failure can only be overflow.
    if (!kWhole.match(text).hasMatch()) return text;
    bool ok = false;
    // Parsed in 64 bits so that a number too large for an int is still compared correctly:
    // "3000000000" for Qty1 gives "99999". A number of thirty digits does not fit even here and
    // leaves ok false.
    const qlonglong n = text.trimmed().toLongLong(&ok);
    // Too many digits for any number: the end of the range it leans to.
    if (!ok) return QString::number(text.trimmed().startsWith(u'-') ? k.Min : k.Max);
    // A number within the range is returned as it was written, so "007" keeps its zeros; only one
    // outside it is rewritten in plain digits.
    return n < k.Min || n > k.Max ? QString::number(std::clamp<qlonglong>(n, k.Min, k.Max)) : text;
}

// Built on the first call and shared by reference, so pointers to its rows hold until the program
// ends. Key names must be unique across both sections, because FindQuickTradeKey looks them up
// without the section.
const std::vector<TQTKey>& QuickTradeKeys()
{
    // Fields left off the end of a row take the struct's initial values: no range, and ZeroOrOther
    // false. The fourth column is the reader's default and the fifth the dialog's, so with
    // PricePos missing a reader gets "1" while the dialog shows "0". The defaults of the ranged
    // rows lie inside their own ranges; a new row should keep to that, or its default would change
    // once it is held to the range.
    static const std::vector<TQTKey> keys = {
        // Order path.
        {CF, "OdrConfirm", B, "0", nullptr, ldShown},
        {CF, "G233Confirm", B, "1", nullptr, ldShown},
        {CF, "QTUpdate", B, "1", nullptr, ldShown},
        {CF, "QTOdrUpdateRealTime", I, "0", nullptr, ldShown, 0, 600000},
        {CF, "EnOdrErr", B, "1", nullptr, ldShown},
        // General page: market-price row.
        {QT, "MktOdrLimit", I, "0", nullptr, ldShown, 0, 1, true},
        {QT, "MktOdr", B, "0", nullptr, ldShown},
        {QT, "MktOdrPrice", I, "0", nullptr, ldShown, -99, 99},
        {QT, "MktPos", I, "0", nullptr, ldShown, 0, 1},
        {QT, "MktEn", I, "1", nullptr, ldShown, 0, 2},
        // Quantity buttons.
        {QT, "Qty1", T, "1", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "Qty2", T, "5", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "Qty3", T, "10", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "Qty4", T, "50", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "Qty5", T, "100", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "Qty10", T, "10", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "Qty11", T, "15", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "Qty12", T, "20", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "Qty13", T, "25", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "Qty14", T, "30", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "Qty15", T, "35", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "Qty16", T, "40", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "Qty17", T, "45", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "Qty18", T, "50", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "Qty19", T, "55", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "QtyC", T, "0", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "CQty1", B, "1", nullptr, ldCreated},
        {QT, "CQty2", B, "1", nullptr, ldCreated},
        {QT, "CQty3", B, "1", nullptr, ldCreated},
        {QT, "CQty4", B, "1", nullptr, ldCreated},
        {QT, "CQty5", B, "0", nullptr, ldCreated},
        {QT, "CQty6", B, "0", nullptr, ldCreated},
        {QT, "CQty10", B, "0", nullptr, ldCreated},
        {QT, "CQty11", B, "0", nullptr, ldCreated},
        {QT, "CQty12", B, "0", nullptr, ldCreated},
        {QT, "CQty13", B, "0", nullptr, ldCreated},
        {QT, "CQty14", B, "0", nullptr, ldCreated},
        {QT, "CQty15", B, "0", nullptr, ldCreated},
        {QT, "CQty16", B, "0", nullptr, ldCreated},
        {QT, "CQty17", B, "0", nullptr, ldCreated},
        {QT, "CQty18", B, "0", nullptr, ldCreated},
        {QT, "CQty19", B, "0", nullptr, ldCreated},
        {QT, "CQtyC", B, "1", nullptr, ldCreated},
        {QT, "EnNoQtyAdd", B, "1", nullptr, ldShown},
        {QT, "QtyPg", I, "1", nullptr, ldShown, 1, 9999},
        // Burst alert: loaded at creation as well, so it applies from the start.
        {QT, "EnableAlert", B, "0", nullptr, ldBoth},
        {QT, "AlertSec", I, "3", nullptr, ldBoth, 1, 10},
        {QT, "AlertCnt", I, "20", nullptr, ldBoth, 1, 9999},
        // Product tabs.
        {QT, "Sel2", B, "0", nullptr, ldShown},
        {QT, "Sel3", B, "0", nullptr, ldShown},
        {QT, "Sel4", B, "0", nullptr, ldShown},
        {QT, "Sel5", B, "0", nullptr, ldShown},
        {QT, "Sel10", B, "0", nullptr, ldShown},
        {QT, "Sel11", B, "0", nullptr, ldShown},
        {QT, "Sel12", B, "0", nullptr, ldShown},
        {QT, "Sel13", B, "0", nullptr, ldShown},
        {QT, "Sel14", B, "0", nullptr, ldShown},
        {QT, "Sel15", B, "0", nullptr, ldShown},
        {QT, "Sel16", B, "0", nullptr, ldShown},
        {QT, "Sel17", B, "0", nullptr, ldShown},
        // General functions.
        {QT, "EnZeroQty", B, "1", nullptr, ldShown},
        {QT, "EnableRDel", B, "0", "1", ldShown},
        {QT, "EnableADel", B, "1", nullptr, ldShown},
        {QT, "EnableLDel", B, "1", "0", ldShown},
        {QT, "EnCF", B, "1", nullptr, ldShown},
        {QT, "EnOdr", B, "0", nullptr, ldShown},
        {QT, "EnQtyDealed", B, "1", nullptr, ldShown},
        {QT, "EnRG", B, "1", nullptr, ldShown},
        {QT, "EnableGDel", B, "0", nullptr, ldShown},
        {QT, "EnPlusLess", B, "0", nullptr, ldShown},
        {QT, "ToolPos", I, "0", nullptr, ldShown, 0, 2},
        {QT, "PricePos", I, "1", "0", ldShown, 0, 2},
        {QT, "DelPos", I, "1", nullptr, ldShown, 0, 2},
        {QT, "TimePos", I, "2", nullptr, ldShown, 0, 2},
        {QT, "MPricePos", I, "1", nullptr, ldShown, 0, 2},
        {QT, "SumPos", I, "0", nullptr, ldShown, 0, 3},
        {QT, "EnDouble", B, "0", nullptr, ldShown},
        {QT, "EnErrBtn", B, "0", nullptr, ldShown},
        {QT, "AllClientSync", B, "0", nullptr, ldShown},
        {QT, "isLimitQty", B, "0", nullptr, ldShown},
        {QT, "MaxQty", T, "9999", nullptr, ldCreated, 0, kMaxQtyBox},
        {QT, "DelAllAndTouch", B, "0", nullptr, ldShown},
        {QT, "EnplM002V", B, "1", nullptr, ldShown},
        // Securities page.
        {QT, "DefOdrType", I, "0", nullptr, ldShown, 0, 99},
        {QT, "EnInfo", B, "1", nullptr, ldShown},
        {QT, "EnType9Click", B, "1", nullptr, ldShown},
        {QT, "EnRGOdr", B, "0", nullptr, ldShown},
        {QT, "HoldPos", I, "1", nullptr, ldShown, 0, 2},
        {QT, "OTypePos", I, "0", nullptr, ldShown, 0, 2},
        {QT, "QTStk601", I, "0", nullptr, ldShown, 0, 2},
        {QT, "EnTypeClick", B, "0", nullptr, ldShown},
        {QT, "EnS001", B, "1", nullptr, ldShown},
        // Special page, futures.
        {QT, "DerPos", I, "0", nullptr, ldShown, 0, 3},
        {QT, "Better", T, "1", nullptr, ldCreated},
        {QT, "TickSharesDisp", I, "0", nullptr, ldShown, 0, 2},
        {QT, "EnMFtr", B, "0", nullptr, ldShown},
        {QT, "EnOC", B, "0", nullptr, ldShown},
        {QT, "EnCallPrice", B, "0", nullptr, ldShown},
        {QT, "EnFtrStkID", B, "0", nullptr, ldShown},
        {QT, "EnF001", B, "1", nullptr, ldShown},
        {QT, "CanUsePos", I, "1", nullptr, ldShown, 0, 2},
        {QT, "XPLPos", I, "1", nullptr, ldShown, 0, 2},
        {QT, "XPL2", B, "1", nullptr, ldShown},
        {QT, "QTQtyAlign", I, "0", nullptr, ldShown, 0, 1},
        // Style page.
        {QT, "RowHeight", I, "24", nullptr, ldShown, 8, 99},
        {QT, "WheelIncrement", I, "1", nullptr, ldShown, 1, 99},
        {QT, "Font", TQTKeyType::Font, "Tahoma,9,clBlack,1,0,0,0", nullptr, ldShown},
        {QT, "HighLow", I, "0", nullptr, ldShown, 0, 1},
        {QT, "COLP_Sal_Color", I, "0", nullptr, ldShown, 0, 2},
        {QT, "EnLPClr", B, "0", nullptr, ldShown},
        {QT, "EnNoFrame", B, "0", nullptr, ldShown},
        {QT, "EnBtnImg", B, "0", nullptr, ldShown},
        {QT, "LastWindowsPos", B, "1", nullptr, ldShown},
        {QT, "ShowCostPriceColor", B, "1", nullptr, ldShown},
        {QT, "CustomTitleSize", B, "0", nullptr, ldShown},
        {QT, "CustomTitleFSize", I, "12", nullptr, ldShown, 6, 72},
        {QT, "DrawSalpriceLine", B, "1", nullptr, ldShown},
        // Hotkey page.
        {QT, "EnTouchNum", B, "0", nullptr, ldShown},
        {QT, "EnMQTFocus", B, "0", nullptr, ldShown},
        {QT, "TTimeNum", T, "1000", nullptr, ldShown},
        {QT, "QTFSize", I, "0", nullptr, ldShown, 0, 2},
        {QT, "FastChgPrice", B, "0", nullptr, ldShown},
        {QT, "EnAltChgPrice", B, "1", nullptr, ldShown},
        // Strategy page.
        {QT, "MulOrdsMode", I, "0", nullptr, ldCreated, 0, 1},
        {QT, "StkMulOrds", B, "0", nullptr, ldShown},
        {QT, "StkMulPriceLevels", I, "1", nullptr, ldShown, 1, 10},
        {QT, "StkMulQty", I, "0", nullptr, ldShown, 0, 10},
        {QT, "FtrMulOrds", B, "0", nullptr, ldShown},
        {QT, "FtrMulPriceLevels", I, "1", nullptr, ldShown, 1, 10},
        {QT, "FtrMulQty", I, "0", nullptr, ldShown, 0, 10},
        {QT, "ScopeMulOrds_SP", B, "0", nullptr, ldShown},
        {QT, "EnStopLoss", B, "0", nullptr, ldShown},
        {QT, "StopLossOC", I, "1", "0", ldShown, 0, 1, true},
        {QT, "EnVRule", B, "0", nullptr, ldShown},
        {QT, "EnLawSync", B, "0", nullptr, ldShown},
        {QT, "EnOCO2", B, "0", nullptr, ldShown},
        // The special multi-order rows.
        {QT, "MOTick0", I, "0", nullptr, ldRows, 0, 99},
        {QT, "MOTick1", I, "0", nullptr, ldRows, 0, 99},
        {QT, "MOTick2", I, "0", nullptr, ldRows, 0, 99},
        {QT, "MOTick3", I, "0", nullptr, ldRows, 0, 99},
        {QT, "MOTick4", I, "0", nullptr, ldRows, 0, 99},
        {QT, "MOQty0", I, "0", nullptr, ldRows, 0, 9999},
        {QT, "MOQty1", I, "0", nullptr, ldRows, 0, 9999},
        {QT, "MOQty2", I, "0", nullptr, ldRows, 0, 9999},
        {QT, "MOQty3", I, "0", nullptr, ldRows, 0, 9999},
        {QT, "MOQty4", I, "0", nullptr, ldRows, 0, 9999},
    };
    return keys;
}

// Matches the exact key name, upper and lower case included, and takes no section: "OdrConfirm"
// finds its row though it belongs to the Config section. The pointer returned refers to the shared
// table and is not the caller's to free.
const TQTKey* FindQuickTradeKey(const QString& key)
{
    // Filled once, on the first call, by running the lambda. It calls QuickTradeKeys, so the table
    // is complete before the index points into it and, being built first, is destroyed after it.
    static const QHash<QString, const TQTKey*> index = [] {
        QHash<QString, const TQTKey*> out;
        // The loop variable must stay a reference: with a copy, &k would point at a local that is
        // gone after each round. Should a key appear twice in the table, insert would let the
        // later row replace the earlier one.
        for (const TQTKey& k : QuickTradeKeys()) out.insert(QString::fromLatin1(k.Key), &k);
        return out;
    }();
    return index.value(key, nullptr);
}
