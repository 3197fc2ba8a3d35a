#include "quicktrade/settings/QuickTradeKeys.h"

#include <QHash>

namespace {

constexpr const char* QT = kQuickTradeSection;
constexpr const char* CF = kConfigSection;
constexpr TQTKeyType B = TQTKeyType::Bool;
constexpr TQTKeyType I = TQTKeyType::Int;
constexpr TQTKeyType T = TQTKeyType::Text;

} // namespace

const std::vector<TQTKey>& QuickTradeKeys()
{
    static const std::vector<TQTKey> keys = {
        // Order path.
        {CF, "OdrConfirm", B, "0", nullptr, ldShown},
        {CF, "G233Confirm", B, "1", nullptr, ldShown},
        {CF, "QTUpdate", B, "1", nullptr, ldShown},
        {CF, "QTOdrUpdateRealTime", I, "0", nullptr, ldShown},
        {CF, "EnOdrErr", B, "1", nullptr, ldShown},
        // General page: market-price row.
        {QT, "MktOdrLimit", I, "0", nullptr, ldShown},
        {QT, "MktOdr", B, "0", nullptr, ldShown},
        {QT, "MktOdrPrice", I, "0", nullptr, ldShown},
        {QT, "MktPos", I, "0", nullptr, ldShown},
        {QT, "MktEn", I, "1", nullptr, ldShown},
        // Quantity buttons.
        {QT, "Qty1", T, "1", nullptr, ldCreated},
        {QT, "Qty2", T, "5", nullptr, ldCreated},
        {QT, "Qty3", T, "10", nullptr, ldCreated},
        {QT, "Qty4", T, "50", nullptr, ldCreated},
        {QT, "Qty5", T, "100", nullptr, ldCreated},
        {QT, "Qty10", T, "10", nullptr, ldCreated},
        {QT, "Qty11", T, "15", nullptr, ldCreated},
        {QT, "Qty12", T, "20", nullptr, ldCreated},
        {QT, "Qty13", T, "25", nullptr, ldCreated},
        {QT, "Qty14", T, "30", nullptr, ldCreated},
        {QT, "Qty15", T, "35", nullptr, ldCreated},
        {QT, "Qty16", T, "40", nullptr, ldCreated},
        {QT, "Qty17", T, "45", nullptr, ldCreated},
        {QT, "Qty18", T, "50", nullptr, ldCreated},
        {QT, "Qty19", T, "55", nullptr, ldCreated},
        {QT, "QtyC", T, "0", nullptr, ldCreated},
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
        {QT, "QtyPg", I, "1", nullptr, ldShown},
        // Burst alert: loaded at creation as well, so it applies from the start.
        {QT, "EnableAlert", B, "0", nullptr, ldBoth},
        {QT, "AlertSec", I, "3", nullptr, ldBoth},
        {QT, "AlertCnt", I, "20", nullptr, ldBoth},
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
        {QT, "ToolPos", I, "0", nullptr, ldShown},
        {QT, "PricePos", I, "1", "0", ldShown},
        {QT, "DelPos", I, "1", nullptr, ldShown},
        {QT, "TimePos", I, "2", nullptr, ldShown},
        {QT, "MPricePos", I, "1", nullptr, ldShown},
        {QT, "SumPos", I, "0", nullptr, ldShown},
        {QT, "EnDouble", B, "0", nullptr, ldShown},
        {QT, "EnErrBtn", B, "0", nullptr, ldShown},
        {QT, "AllClientSync", B, "0", nullptr, ldShown},
        {QT, "isLimitQty", B, "0", nullptr, ldShown},
        {QT, "MaxQty", T, "9999", nullptr, ldCreated},
        {QT, "DelAllAndTouch", B, "0", nullptr, ldShown},
        {QT, "EnplM002V", B, "1", nullptr, ldShown},
        // Securities page.
        {QT, "DefOdrType", I, "0", nullptr, ldShown},
        {QT, "EnInfo", B, "1", nullptr, ldShown},
        {QT, "EnType9Click", B, "1", nullptr, ldShown},
        {QT, "EnRGOdr", B, "0", nullptr, ldShown},
        {QT, "HoldPos", I, "1", nullptr, ldShown},
        {QT, "OTypePos", I, "0", nullptr, ldShown},
        {QT, "QTStk601", I, "0", nullptr, ldShown},
        {QT, "EnTypeClick", B, "0", nullptr, ldShown},
        {QT, "EnS001", B, "1", nullptr, ldShown},
        // Special page, futures.
        {QT, "DerPos", I, "0", nullptr, ldShown},
        {QT, "Better", T, "1", nullptr, ldCreated},
        {QT, "TickSharesDisp", I, "0", nullptr, ldShown},
        {QT, "EnMFtr", B, "0", nullptr, ldShown},
        {QT, "EnOC", B, "0", nullptr, ldShown},
        {QT, "EnCallPrice", B, "0", nullptr, ldShown},
        {QT, "EnFtrStkID", B, "0", nullptr, ldShown},
        {QT, "EnF001", B, "1", nullptr, ldShown},
        {QT, "CanUsePos", I, "1", nullptr, ldShown},
        {QT, "XPLPos", I, "1", nullptr, ldShown},
        {QT, "XPL2", B, "1", nullptr, ldShown},
        {QT, "QTQtyAlign", I, "0", nullptr, ldShown},
        // Style page.
        {QT, "RowHeight", I, "24", nullptr, ldShown},
        {QT, "WheelIncrement", I, "1", nullptr, ldShown},
        {QT, "Font", TQTKeyType::Font, "Tahoma,9,clBlack,1,0,0,0", nullptr, ldShown},
        {QT, "HighLow", I, "0", nullptr, ldShown},
        {QT, "COLP_Sal_Color", I, "0", nullptr, ldShown},
        {QT, "EnLPClr", B, "0", nullptr, ldShown},
        {QT, "EnNoFrame", B, "0", nullptr, ldShown},
        {QT, "EnBtnImg", B, "0", nullptr, ldShown},
        {QT, "LastWindowsPos", B, "1", nullptr, ldShown},
        {QT, "ShowCostPriceColor", B, "1", nullptr, ldShown},
        {QT, "CustomTitleSize", B, "0", nullptr, ldShown},
        {QT, "CustomTitleFSize", I, "12", nullptr, ldShown},
        {QT, "DrawSalpriceLine", B, "1", nullptr, ldShown},
        // Hotkey page.
        {QT, "EnTouchNum", B, "0", nullptr, ldShown},
        {QT, "EnMQTFocus", B, "0", nullptr, ldShown},
        {QT, "TTimeNum", T, "1000", nullptr, ldShown},
        {QT, "QTFSize", I, "0", nullptr, ldShown},
        {QT, "FastChgPrice", B, "0", nullptr, ldShown},
        {QT, "EnAltChgPrice", B, "1", nullptr, ldShown},
        // Strategy page.
        {QT, "MulOrdsMode", I, "0", nullptr, ldCreated},
        {QT, "StkMulOrds", B, "0", nullptr, ldShown},
        {QT, "StkMulPriceLevels", I, "1", nullptr, ldShown},
        {QT, "StkMulQty", I, "0", nullptr, ldShown},
        {QT, "FtrMulOrds", B, "0", nullptr, ldShown},
        {QT, "FtrMulPriceLevels", I, "1", nullptr, ldShown},
        {QT, "FtrMulQty", I, "0", nullptr, ldShown},
        {QT, "ScopeMulOrds_SP", B, "0", nullptr, ldShown},
        {QT, "EnStopLoss", B, "0", nullptr, ldShown},
        {QT, "StopLossOC", I, "1", "0", ldShown},
        {QT, "EnVRule", B, "0", nullptr, ldShown},
        {QT, "EnLawSync", B, "0", nullptr, ldShown},
        {QT, "EnOCO2", B, "0", nullptr, ldShown},
        // The special multi-order rows.
        {QT, "MOTick0", I, "0", nullptr, ldRows},
        {QT, "MOTick1", I, "0", nullptr, ldRows},
        {QT, "MOTick2", I, "0", nullptr, ldRows},
        {QT, "MOTick3", I, "0", nullptr, ldRows},
        {QT, "MOTick4", I, "0", nullptr, ldRows},
        {QT, "MOQty0", I, "0", nullptr, ldRows},
        {QT, "MOQty1", I, "0", nullptr, ldRows},
        {QT, "MOQty2", I, "0", nullptr, ldRows},
        {QT, "MOQty3", I, "0", nullptr, ldRows},
        {QT, "MOQty4", I, "0", nullptr, ldRows},
    };
    return keys;
}

const TQTKey* FindQuickTradeKey(const QString& key)
{
    static const QHash<QString, const TQTKey*> index = [] {
        QHash<QString, const TQTKey*> out;
        for (const TQTKey& k : QuickTradeKeys()) out.insert(QString::fromLatin1(k.Key), &k);
        return out;
    }();
    return index.value(key, nullptr);
}
