/*
 * Holds the quick-trade settings in two layers: the configuration, which most of the typed readers
 * consult afresh on each call, and values_, the working copy that the dialog edits. The
 * constructor loads the first part of the working copy, builds the colour lists and starts the
 * order-burst alert; LoadDialogValues refreshes the rest when the dialog is shown. Edits and style
 * presets change the working state only, until SaveINISetting writes it to the configuration and
 * runs the save callback. Hotkeys need one step more: ReloadHotKeyList must follow a save before
 * HKNameToFuncID sees the change.
 */
#include "quicktrade/settings/DialogQuickTradeSettings.h"

#include <algorithm>

#include <iterator>
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "gateway/session/SessionGlobals.h"
#include "model/market/QELDefs.h"
#include "quicktrade/settings/QuickTradeKeys.h"
#include "shell/settings/SiteSettings.h"

namespace {

const QString kQuickTrade = QString::fromLatin1(kQuickTradeSection);
const QString kHotKeys = QString::fromLatin1(kHotKeySection);
const QString kParams = QStringLiteral("Params");
const QString kColorCopyLevel = QStringLiteral("IniCopyLevel_QTColor");
const QString kQTStyleFile = QStringLiteral("QTStyle.Ini");

// The burst alert's texts: the switch, the counters' labels, the group.
const QString kAlertSwitch = QStringLiteral("啟動警示確認");
const QString kAlertSecLabel = QStringLiteral("秒內連續下單");
const QString kAlertCntLabel = QStringLiteral("筆");
const QString kAlertWhere = QStringLiteral(" 可於閃電設定 > 一般 > ");
const QString kAlertGroup = QStringLiteral("防呆警示設定");
const QString kAlertOff = QStringLiteral("關閉此設定!");

// The style presets; the three built-in ones first.
const char* const kStyles[] = {"全預設", "黑底", "經典", "自訂一", "自訂二", "自訂三"};
// The built-in presets' row height.
constexpr int kPresetRowHeight = 20;

// The key must have a row in the key table: Q_ASSERT checks this only in builds with assertions
// on, and the row is dereferenced either way.
const TQTKey& KeyRow(const char* key)
{
    const TQTKey* row = FindQuickTradeKey(QString::fromLatin1(key));
    Q_ASSERT(row);
    return *row;
}

// The one starting font for all keys of type Font; the default text in such a key's row is not
// looked at.
TFont DefaultFont()
{
    TFont font;
    font.Name = QStringLiteral("Tahoma");
    font.Size = 9;
    font.Color = clBlack;
    font.Bold = true;
    return font;
}

// Turns the table's default text into a value of the key's type. The dialog may start from a
// different default than the readers: DialogDefault wins when forDialog is set and the row has
// one. For a Bool any text but "0" counts as true; an Int whose text is not a number becomes 0.
TQTValue DefaultValue(const TQTKey& k, bool forDialog)
{
    const char* text = forDialog && k.DialogDefault ? k.DialogDefault : k.Default;
    switch (k.Type) {
    case TQTKeyType::Bool: return QByteArray(text) != "0";
    case TQTKeyType::Int: return QByteArray(text).toInt();
    case TQTKeyType::Text: return QString::fromLatin1(text);
    case TQTKeyType::Font: return DefaultFont();
    }
    return {};
}

// Reads by the row's type. The std::get calls rely on DefaultValue having returned the alternative
// that belongs to k.Type; a mismatch would throw. Numbers and texts from the file are passed
// through WithinRange, switches and fonts are taken as read.
TQTValue ReadValue(const TWenloIni& ini, const TQTKey& k, bool forDialog)
{
    const QString sec = QString::fromLatin1(k.Section);
    const QString key = QString::fromLatin1(k.Key);
    const TQTValue def = DefaultValue(k, forDialog);
    switch (k.Type) {
    case TQTKeyType::Bool: return ini.ReadBool(sec, key, std::get<bool>(def));
    case TQTKeyType::Int: return WithinRange(k, ini.ReadInteger(sec, key, std::get<int>(def)));
    case TQTKeyType::Text: return WithinRange(k, ini.ReadString(sec, key, std::get<QString>(def)));
    case TQTKeyType::Font: return *ini.ReadFont(sec, key, std::get<TFont>(def));
    }
    return def;
}

// The type written is the one v holds, not the one k.Type names, so a value of the wrong type put
// in by SetDialogValue would be stored as that type. The row gives only the section and the key.
void WriteValue(TWenloIni& ini, const TQTKey& k, const TQTValue& v)
{
    const QString sec = QString::fromLatin1(k.Section);
    const QString key = QString::fromLatin1(k.Key);
    if (const bool* b = std::get_if<bool>(&v)) ini.WriteBool(sec, key, *b);
    else if (const int* i = std::get_if<int>(&v)) ini.WriteInteger(sec, key, *i);
    else if (const QString* s = std::get_if<QString>(&v)) ini.WriteString(sec, key, *s);
    else if (const TFont* f = std::get_if<TFont>(&v)) ini.WriteFont(sec, key, *f);
}

// Colours are stored as plain integers, and no range is applied when they are read.
TColor ReadColor(const TWenloIni& ini, const QString& sec, const QString& key, TColor def)
{
    return TColor(ini.ReadInteger(sec, key, int(def)));
}

void WriteColor(TWenloIni& ini, const QString& sec, const QString& key, TColor value)
{
    ini.WriteInteger(sec, key, int(value));
}

// Position in kStyles, or -1 for an unknown name. The names are compared in their DispStr form, so
// the caller must pass the text as displayed. LoadQTStyle, SaveQTStyle and QTStyleSection depend
// on these positions, so reordering kStyles changes what each of them does.
int StyleIndex(const QString& style)
{
    for (int i = 0; i < int(std::size(kStyles)); ++i)
        if (DispStr(QString::fromUtf8(kStyles[i])) == style) return i;
    return -1;
}

} // namespace

// qel is read only during construction, as the source of the one-time colour copy in
// BuildColorTables. saveFiles may be empty; saving then stops at the configuration object.
TdlgQuickTradeSettings::TdlgQuickTradeSettings(TWenloIni& config, const TWenloIni& qel, const QString& exeDir,
                                               std::function<void()> saveFiles)
    : config_(config),
      exeDir_(exeDir),
      saveFiles_(std::move(saveFiles))
{
    // Must come before StartAlertPeriod, so that the alert's switch and seconds can be taken from
    // the working copy where they are loaded at creation.
    LoadValues(ldCreated);
    // The key table must hold a MOTick and a MOQty row for each slot, numbered from 0 (MOTick0,
    // MOQty0 and so on), because the lookup result is dereferenced unchecked.
    for (int i = 0; i < int(MulOrdsSPs.size()); ++i) {
        const QString tick = QStringLiteral("MOTick") + QString::number(i), qty = QStringLiteral("MOQty") + QString::number(i);
        MulOrdsSPs[i].TickEdit = WithinRange(*FindQuickTradeKey(tick), config_.ReadInteger(kQuickTrade, tick, 0));
        MulOrdsSPs[i].QtyEdit = WithinRange(*FindQuickTradeKey(qty), config_.ReadInteger(kQuickTrade, qty, 0));
    }
    BuildColorTables(qel);
    // The stored alert applies from the start, not only once the dialog was shown.
    StartAlertPeriod();
}

// Gives up the instance slot before the members go, so that a lookup during destruction does not
// reach a partly destroyed object.
TdlgQuickTradeSettings::~TdlgQuickTradeSettings() { instanceSlot_.Reset(); }

// ---- Readers ---------------------------------------------------------------------

bool TdlgQuickTradeSettings::ReadBool(const char* key) const
{
    // Goes to the configuration, not to values_, so an edit in the dialog has no effect here until
    // it is saved. A missing key gives the row's Default and not its DialogDefault, so until the
    // first save the dialog can show something other than what this returns.
    const TQTKey& k = KeyRow(key);
    return config_.ReadBool(QString::fromLatin1(k.Section), QString::fromLatin1(key), QByteArray(k.Default) != "0");
}

int TdlgQuickTradeSettings::ReadInt(const char* key) const
{
    // Same source and same default rule as ReadBool, with the stored number passed through
    // WithinRange, so a hand-edited file cannot hand callers a number that the key's row rules
    // out.
    const TQTKey& k = KeyRow(key);
    return WithinRange(
        k, config_.ReadInteger(QString::fromLatin1(k.Section), QString::fromLatin1(key), QByteArray(k.Default).toInt()));
}

bool TdlgQuickTradeSettings::OdrConfirm() const { return ReadBool("OdrConfirm"); }
bool TdlgQuickTradeSettings::G233Confirm() const { return ReadBool("G233Confirm"); }
bool TdlgQuickTradeSettings::QTUpdate() const { return ReadBool("QTUpdate"); }
bool TdlgQuickTradeSettings::EnOdrErr() const { return ReadBool("EnOdrErr"); }
int TdlgQuickTradeSettings::QTOdrUpdateRealTime() const { return ReadInt("QTOdrUpdateRealTime"); }
int TdlgQuickTradeSettings::MktPos() const { return ReadInt("MktPos"); }
int TdlgQuickTradeSettings::MktEn() const { return ReadInt("MktEn"); }
int TdlgQuickTradeSettings::ToolPos() const { return ReadInt("ToolPos"); }
int TdlgQuickTradeSettings::HighLow() const { return ReadInt("HighLow"); }
int TdlgQuickTradeSettings::DelPos() const { return ReadInt("DelPos"); }
int TdlgQuickTradeSettings::MPricePos() const { return ReadInt("MPricePos"); }
int TdlgQuickTradeSettings::PricePos() const { return ReadInt("PricePos"); }
int TdlgQuickTradeSettings::TimePos() const { return ReadInt("TimePos"); }
int TdlgQuickTradeSettings::HoldPos() const { return ReadInt("HoldPos"); }
// While EnQTStk601 is off this is 0 whatever is stored; the stored choice stays and counts again
// once the flag is on.
int TdlgQuickTradeSettings::QTStk601() const { return EnQTStk601 ? ReadInt("QTStk601") : 0; }
int TdlgQuickTradeSettings::DefOdrType() const { return ReadInt("DefOdrType"); }
int TdlgQuickTradeSettings::CanUsePos() const { return ReadInt("CanUsePos"); }
int TdlgQuickTradeSettings::SumPos() const { return ReadInt("SumPos"); }
int TdlgQuickTradeSettings::XPLPos() const { return ReadInt("XPLPos"); }
int TdlgQuickTradeSettings::DerPos() const { return ReadInt("DerPos"); }
int TdlgQuickTradeSettings::QTFSize() const { return ReadInt("QTFSize"); }
int TdlgQuickTradeSettings::TickSharesDisp() const { return ReadInt("TickSharesDisp"); }
int TdlgQuickTradeSettings::StkMulPriceLevels() const { return ReadInt("StkMulPriceLevels"); }
int TdlgQuickTradeSettings::FtrMulPriceLevels() const { return ReadInt("FtrMulPriceLevels"); }
int TdlgQuickTradeSettings::StkMulQty() const { return ReadInt("StkMulQty"); }
int TdlgQuickTradeSettings::FtrMulQty() const { return ReadInt("FtrMulQty"); }
int TdlgQuickTradeSettings::StopLossOC() const { return ReadInt("StopLossOC"); }
int TdlgQuickTradeSettings::MktOdrPrice() const { return ReadInt("MktOdrPrice"); }
int TdlgQuickTradeSettings::QtyPg() const { return ReadInt("QtyPg"); }
int TdlgQuickTradeSettings::TTimeNum() const { return ReadInt("TTimeNum"); }
int TdlgQuickTradeSettings::COLP_Sal_Color() const { return ReadInt("COLP_Sal_Color"); }
int TdlgQuickTradeSettings::QTQtyAlign() const { return ReadInt("QTQtyAlign"); }
bool TdlgQuickTradeSettings::FastChgPrice() const { return ReadBool("FastChgPrice"); }
// Only a stored 0 means IOC; any other number gives FOK.
TOdrLimit TdlgQuickTradeSettings::MktOdrLimit() const { return ReadInt("MktOdrLimit") != 0 ? olFOK : olIOC; }

bool TdlgQuickTradeSettings::isLimitQty() const { return ReadBool("isLimitQty"); }

void TdlgQuickTradeSettings::SetisLimitQty(bool value)
{
    // Both layers are set: the configuration so that isLimitQty() sees the change at once, and
    // values_ so that a later SaveINISetting does not write the old choice back. The save callback
    // is not run here.
    values_.insert(QStringLiteral("isLimitQty"), value);
    config_.WriteBool(kQuickTrade, QStringLiteral("isLimitQty"), value);
}

int TdlgQuickTradeSettings::Better() const
{
    // Kept as text and read from the working copy, so an unsaved edit already counts, unlike in
    // the ReadInt readers. Text that is not a number gives 0.
    bool ok = false;
    const int n = DialogText(QStringLiteral("Better")).toInt(&ok);
    // The dialog's box takes 0 to 99.
    return ok ? std::clamp(n, 0, 99) : 0;
}

void TdlgQuickTradeSettings::SetBetter(int value)
{
    // The number is stored as given and limited only on reading: after SetBetter(150) both layers
    // hold "150" and Better() returns 99.
    const QString text = QString::number(value);
    values_.insert(QStringLiteral("Better"), text);
    config_.WriteString(kQuickTrade, QStringLiteral("Better"), text);
}

bool TdlgQuickTradeSettings::GetMktOdr() const { return ReadBool("MktOdr"); }
bool TdlgQuickTradeSettings::GetCQty1() const { return ReadBool("CQty1"); }
bool TdlgQuickTradeSettings::GetCQty2() const { return ReadBool("CQty2"); }
bool TdlgQuickTradeSettings::GetCQty3() const { return ReadBool("CQty3"); }
bool TdlgQuickTradeSettings::GetCQty4() const { return ReadBool("CQty4"); }
bool TdlgQuickTradeSettings::GetCQty5() const { return ReadBool("CQty5"); }
bool TdlgQuickTradeSettings::GetCQty6() const { return ReadBool("CQty6"); }
bool TdlgQuickTradeSettings::GetCQty10() const { return ReadBool("CQty10"); }
bool TdlgQuickTradeSettings::GetCQty11() const { return ReadBool("CQty11"); }
bool TdlgQuickTradeSettings::GetCQty12() const { return ReadBool("CQty12"); }
bool TdlgQuickTradeSettings::GetCQty13() const { return ReadBool("CQty13"); }
bool TdlgQuickTradeSettings::GetCQty14() const { return ReadBool("CQty14"); }
bool TdlgQuickTradeSettings::GetCQty15() const { return ReadBool("CQty15"); }
bool TdlgQuickTradeSettings::GetCQty16() const { return ReadBool("CQty16"); }
bool TdlgQuickTradeSettings::GetCQty17() const { return ReadBool("CQty17"); }
bool TdlgQuickTradeSettings::GetCQty18() const { return ReadBool("CQty18"); }
bool TdlgQuickTradeSettings::GetCQty19() const { return ReadBool("CQty19"); }
bool TdlgQuickTradeSettings::GetCQtyC() const { return ReadBool("CQtyC"); }
bool TdlgQuickTradeSettings::GetEnNoQtyAdd() const { return ReadBool("EnNoQtyAdd"); }
bool TdlgQuickTradeSettings::GetSel2() const { return ReadBool("Sel2"); }
bool TdlgQuickTradeSettings::GetSel3() const { return ReadBool("Sel3"); }
bool TdlgQuickTradeSettings::GetSel4() const { return ReadBool("Sel4"); }
bool TdlgQuickTradeSettings::GetSel5() const { return ReadBool("Sel5"); }
bool TdlgQuickTradeSettings::GetSel11() const { return ReadBool("Sel11"); }
bool TdlgQuickTradeSettings::GetSel13() const { return ReadBool("Sel13"); }
bool TdlgQuickTradeSettings::GetEnZeroQty() const { return ReadBool("EnZeroQty"); }
bool TdlgQuickTradeSettings::GetEnableRDel() const { return ReadBool("EnableRDel"); }
bool TdlgQuickTradeSettings::GetEnableADel() const { return ReadBool("EnableADel"); }
bool TdlgQuickTradeSettings::GetEnableLDel() const { return ReadBool("EnableLDel"); }
bool TdlgQuickTradeSettings::GetEnCF() const { return ReadBool("EnCF"); }
bool TdlgQuickTradeSettings::GetEnOdr() const { return ReadBool("EnOdr"); }
bool TdlgQuickTradeSettings::GetEnQtyDealed() const { return ReadBool("EnQtyDealed"); }
bool TdlgQuickTradeSettings::GetEnRG() const { return ReadBool("EnRG"); }
bool TdlgQuickTradeSettings::GetEnableGDel() const { return ReadBool("EnableGDel"); }
bool TdlgQuickTradeSettings::GetEnPlusLess() const { return ReadBool("EnPlusLess"); }
bool TdlgQuickTradeSettings::GetEnDouble() const { return ReadBool("EnDouble"); }
// Switching on EnOdrErr implies this one, even when EnErrBtn itself is stored as off.
bool TdlgQuickTradeSettings::GetEnErrBtn() const { return EnOdrErr() || ReadBool("EnErrBtn"); }
bool TdlgQuickTradeSettings::GetAllClientSync() const { return ReadBool("AllClientSync"); }
int TdlgQuickTradeSettings::GetMaxQty() const { return ReadInt("MaxQty"); }
bool TdlgQuickTradeSettings::GetDelAllAndTouch() const { return ReadBool("DelAllAndTouch"); }
bool TdlgQuickTradeSettings::GetEnplM002V() const { return ReadBool("EnplM002V"); }
bool TdlgQuickTradeSettings::GetEnInfo() const { return ReadBool("EnInfo"); }
bool TdlgQuickTradeSettings::GetEnType9Click() const { return ReadBool("EnType9Click"); }
bool TdlgQuickTradeSettings::GetEnRGOdr() const { return ReadBool("EnRGOdr"); }
bool TdlgQuickTradeSettings::GetEnTypeClick() const { return ReadBool("EnTypeClick"); }
bool TdlgQuickTradeSettings::GetEnS001() const { return ReadBool("EnS001"); }
bool TdlgQuickTradeSettings::GetEnMFtr() const { return ReadBool("EnMFtr"); }
bool TdlgQuickTradeSettings::GetEnOC() const { return ReadBool("EnOC"); }
bool TdlgQuickTradeSettings::GetEnCallPrice() const { return ReadBool("EnCallPrice"); }
bool TdlgQuickTradeSettings::GetEnFtrStkID() const { return ReadBool("EnFtrStkID"); }
// Off in this edition regardless of the stored switch, which is then not even read.
bool TdlgQuickTradeSettings::GetEnF001() const { return !IsRolkEdition() && ReadBool("EnF001"); }
bool TdlgQuickTradeSettings::GetXPL2() const { return ReadBool("XPL2"); }
bool TdlgQuickTradeSettings::GetEnLPClr() const { return ReadBool("EnLPClr"); }
bool TdlgQuickTradeSettings::GetEnNoFrame() const { return ReadBool("EnNoFrame"); }
bool TdlgQuickTradeSettings::GetEnBtnImg() const { return ReadBool("EnBtnImg"); }
bool TdlgQuickTradeSettings::GetLastWindowsPos() const { return ReadBool("LastWindowsPos"); }
bool TdlgQuickTradeSettings::GetShowCostPriceColor() const { return ReadBool("ShowCostPriceColor"); }
bool TdlgQuickTradeSettings::GetCustomTitleSize() const { return ReadBool("CustomTitleSize"); }
int TdlgQuickTradeSettings::GetCustomTitleFSize() const { return ReadInt("CustomTitleFSize"); }
bool TdlgQuickTradeSettings::GetDrawSalpriceLine() const { return ReadBool("DrawSalpriceLine"); }
bool TdlgQuickTradeSettings::GetEnTouchNum() const { return ReadBool("EnTouchNum"); }
bool TdlgQuickTradeSettings::GetEnMQTFocus() const { return ReadBool("EnMQTFocus"); }
bool TdlgQuickTradeSettings::GetEnAltChgPrice() const { return ReadBool("EnAltChgPrice"); }
// Taken from the working copy, unlike its neighbours, so a mode picked in the dialog applies
// before it is saved.
int TdlgQuickTradeSettings::GetMulOrdsMode() const { return DialogInt(QStringLiteral("MulOrdsMode")); }
// Needs both the permission flag and the person's own switch. The stored switch is left alone
// while the permission is missing, so it takes effect again when the permission comes.
bool TdlgQuickTradeSettings::GetStkMulOrds() const { return StkMulOrdsAllowed && ReadBool("StkMulOrds"); }
bool TdlgQuickTradeSettings::GetFtrMulOrds() const { return FtrMulOrdsAllowed && ReadBool("FtrMulOrds"); }
bool TdlgQuickTradeSettings::GetScopeMulOrds_SP() const { return ReadBool("ScopeMulOrds_SP"); }
bool TdlgQuickTradeSettings::GetEnStopLoss() const { return ReadBool("EnStopLoss"); }
bool TdlgQuickTradeSettings::GetEnVRule() const { return ReadBool("EnVRule"); }
bool TdlgQuickTradeSettings::GetEnLawSync() const { return ReadBool("EnLawSync"); }
bool TdlgQuickTradeSettings::GetEnOCO2() const { return ReadBool("EnOCO2"); }

// ---- Other operations --------------------------------------------------------------

void TdlgQuickTradeSettings::StartAlertPeriod()
{
    // Read from the working copy. A period of 0 means the alert is off, which AlertTicks tests
    // before it divides. The seconds are widened to 64 bits before the multiplication so that a
    // large number cannot overflow an int: 5 seconds become 5000 ms. The order count itself is not
    // reset here.
    const bool on = DialogBool(QStringLiteral("EnableAlert"));
    alertPeriodMs_ = on ? int64_t(DialogInt(QStringLiteral("AlertSec"))) * 1000 : 0;
    alertStartMs_ = UtcNowMs();
    alertTicksSeen_ = 0;
}

void TdlgQuickTradeSettings::AlertTicks()
{
    // Does the work of a repeating timer without one: the periods that have passed are worked out
    // when an order comes in. A zero period must leave here, as it is the divisor below.
    if (alertPeriodMs_ <= 0) return;
    const int64_t now = UtcNowMs();
    if (now < alertStartMs_) {
        // The clock went back: the period starts again from now.
        alertStartMs_ = now;
        alertTicksSeen_ = 0;
        return;
    }
    // Periods are fixed blocks counted from alertStartMs_, not a window sliding with each order.
    // With a period of 5000 ms, orders at 4900 and 5100 ms fall into blocks 0 and 1, so the second
    // one starts a new count though only 200 ms lie between them.
    const int64_t ticks = (now - alertStartMs_) / alertPeriodMs_;
    if (ticks == alertTicksSeen_) return;
    // The count is dropped only while below the limit. If AlertCnt was lowered from 5 to 3 with 4
    // orders counted, the 4 stays and the next order raises the alert.
    alertTicksSeen_ = ticks;
    // What each tick of the period does; ticks without an order between
    // them do it once.
    if (FOdrCnt < DialogInt(QStringLiteral("AlertCnt"))) FOdrCnt = 0;
}

// Counts one order and returns false when it completes a burst. With AlertCnt 3 the first two
// orders in a period return true and the third returns false with a message; a limit of 1 or less
// makes each order return false. With the alert switched off nothing is counted.
bool TdlgQuickTradeSettings::CheckNewOdr()
{
    if (!DialogBool(QStringLiteral("EnableAlert"))) return true;
    // Before the increment, so that a count left from an earlier period is dropped before this
    // order is added to it.
    AlertTicks();
    const int count = DialogInt(QStringLiteral("AlertCnt"));
    if (++FOdrCnt < count) return true;
    // Starting again from 0 lets the next order through instead of repeating the message for each
    // one that follows.
    FOdrCnt = 0;
    const QString text = kAlertSwitch + u' ' + QString::number(DialogInt(QStringLiteral("AlertSec"))) + u' '
                         + kAlertSecLabel + u' ' + QString::number(count) + u' ' + kAlertCntLabel + u' ' + kAlertWhere
                         + kAlertGroup + kAlertOff;
    AddErr(DispStr(text));
    return false;
}

// True when at least one of the switches CQty10 to CQty19 is on. It reads the configuration, so
// unsaved edits do not count.
bool TdlgQuickTradeSettings::ChkQty2() const
{
    return GetCQty10() || GetCQty11() || GetCQty12() || GetCQty13() || GetCQty14() || GetCQty15() || GetCQty16()
           || GetCQty17() || GetCQty18() || GetCQty19();
}

// Only two codes come out: a stored 0 gives "0", any other choice, 1 included, gives "2".
QString TdlgQuickTradeSettings::GetQTStopLossOC() const
{
    return StopLossOC() == 0 ? QStringLiteral("0") : QStringLiteral("2");
}

void TdlgQuickTradeSettings::SaveINISetting()
{
    // Writes each key even if it was not changed or not loaded; DialogValue then supplies the
    // stored value or the dialog's default, so after a save the defaults stand in the
    // configuration explicitly and the readers agree with the dialog. Rows marked only ldRows are
    // left out of this pass.
    for (const TQTKey& k : QuickTradeKeys())
        if (k.Load != ldRows) WriteValue(config_, k, DialogValue(QString::fromLatin1(k.Key)));
    for (int i = 0; i < int(MulOrdsSPs.size()); ++i) {
        config_.WriteInteger(kQuickTrade, QStringLiteral("MOTick") + QString::number(i), MulOrdsSPs[i].TickEdit);
        config_.WriteInteger(kQuickTrade, QStringLiteral("MOQty") + QString::number(i), MulOrdsSPs[i].QtyEdit);
    }
    // Only QTColors holds the colours in use. The other two lists serve LoadQTStyle as a source of
    // preset defaults and are not written.
    for (const TQTColor* item : QTColors.Items()) {
        WriteColor(config_, kQuickTrade, BClrKey(item->Id()), item->BColor);
        WriteColor(config_, kQuickTrade, FClrKey(item->Id()), item->FColor);
    }
    // Makes a changed switch or number of seconds apply at once, with a new period starting now.
    StartAlertPeriod();
    // Row 0 is skipped, as in the other loops over the hotkey rows. Each function has two keys:
    // its name holds the key code and "En" plus the name holds the switch.
    for (int r = 1; r < kHotKeyCount; ++r) {
        const QString& name = HotKeyItems()[r].FuncName;
        config_.WriteString(kHotKeys, name, HotKeyRows[r].Code);
        config_.WriteInteger(kHotKeys, QStringLiteral("En") + name, HotKeyRows[r].Enabled ? 1 : 0);
    }
    // Last, so that the callback finds all the changes above in the configuration.
    if (saveFiles_) saveFiles_();
}

// ---- Hotkeys ------------------------------------------------------------------------

void TdlgQuickTradeSettings::ReloadHotKeyList()
{
    // Built from the configuration and not from HotKeyRows, so rows edited in the dialog count
    // only after SaveINISetting and then this call. Disabled functions are left out of the list,
    // which keeps the lookup free of any check for the switch.
    HotKeyList.clear();
    for (int r = 1; r < kHotKeyCount; ++r) {
        const THotKeyItemRec& item = HotKeyItems()[r];
        if (!config_.ReadBool(kHotKeys, QStringLiteral("En") + item.FuncName, false)) continue;
        HotKeyList.append({config_.ReadString(kHotKeys, item.FuncName, QString()), item});
    }
}

// The first entry with the code wins, in the order of HotKeyItems(), when two enabled functions
// share one. A code that is unassigned or belongs to a disabled function gives HKNone.
TFuncID TdlgQuickTradeSettings::HKNameToFuncID(const QString& code) const
{
    for (const THotKeyEntry& entry : HotKeyList)
        if (entry.Code == code) return entry.Item.FuncID;
    return HKNone;
}

// ---- Colours and style presets ----------------------------------------------------

void TdlgQuickTradeSettings::BuildColorTables(const TWenloIni& qel)
{
    // The colours are copied over from qel once. The level written at the end is what stops a
    // later start from copying again and overwriting colours chosen since then.
    const bool copyOld = config_.ReadInteger(kParams, kColorCopyLevel, 0) < 1;
    TQTColors* lists[] = {&QTColors, &QTColors1, &QTColors2};
    for (const TQTColorDefaults& row : QTColorTable()) {
        const QString id = QString::fromLatin1(row.Id);
        const QString b = BClrKey(id);
        const QString f = FClrKey(id);
        if (copyOld) {
            // A colour missing in qel is written with the csAll default, so after the copy each
            // colour of the table has a stored value.
            WriteColor(config_, kQuickTrade, b, ReadColor(qel, kQuickTrade, b, row.Back[csAll]));
            WriteColor(config_, kQuickTrade, f, ReadColor(qel, kQuickTrade, f, row.Font[csAll]));
        }
        // The set number indexes the row's colours and lists alike, so csAll to csClassic must be
        // 0 to 2 in the order of lists. The lists read BColor and FColor from the same keys; what
        // sets them apart is BDColor and FDColor, the preset's own colours that LoadQTStyle
        // copies.
        for (int set = csAll; set <= csClassic; ++set) {
            auto item = std::make_unique<TQTColor>(id, QString::fromUtf8(row.Caption));
            item->BDColor = row.Back[set];
            item->FDColor = row.Font[set];
            item->BColor = ReadColor(config_, kQuickTrade, b, item->BDColor);
            item->FColor = ReadColor(config_, kQuickTrade, f, item->FDColor);
            lists[set]->AddQTColor(std::move(item));
        }
    }
    config_.WriteInteger(kParams, kColorCopyLevel, 1);
}

TColor TdlgQuickTradeSettings::GetQTColor(const QString& id, const QString& kind) const
{
    // The item serves only to check the id and to supply the default; the colour comes from the
    // configuration, so a preset loaded but not saved does not show here. An unknown id gives
    // black, for a background too, and any kind other than "F" means the background.
    const TQTColor* item = QTColors.GetQTColorsByID(id);
    if (!item) return clBlack;
    if (kind == u"F") return ReadColor(config_, kQuickTrade, FClrKey(id), item->FDColor);
    return ReadColor(config_, kQuickTrade, BClrKey(id), item->BDColor);
}

QStringList TdlgQuickTradeSettings::QTStyleNames()
{
    QStringList out;
    for (const char* name : kStyles) out.append(QString::fromUtf8(name));
    return out;
}

QString TdlgQuickTradeSettings::QTStyleSection(const QString& style)
{
    // The section numbers do not follow the names: Style01 belongs to the second built-in preset,
    // so the first custom style is Style02 and the third is Style04. The remaining built-in
    // presets and unknown names give Def.
    switch (StyleIndex(style)) {
    case 1: return QStringLiteral("Style01");
    case 3: return QStringLiteral("Style02");
    case 4: return QStringLiteral("Style03");
    case 5: return QStringLiteral("Style04");
    default: break;
    }
    // This name is not in kStyles, so StyleIndex gives -1 and it has to be tested apart.
    // LoadQTStyle turns it away for the same reason.
    if (style == DispStr(QStringLiteral("鐵灰"))) return QStringLiteral("IronGrey");
    return QStringLiteral("Def");
}

// Changes the current colours in memory only; SaveINISetting makes them last. An unknown name
// changes nothing.
void TdlgQuickTradeSettings::LoadQTStyle(const QString& style)
{
    const int index = StyleIndex(style);
    if (index < 0) return;
    const std::vector<TQTColor*> current = QTColors.Items();
    if (index <= 2) {
        const TQTColors& source = index == 0 ? QTColors : index == 1 ? QTColors1 : QTColors2;
        const std::vector<TQTColor*> defaults = source.Items();
        // Colours are paired by position, which relies on BuildColorTables adding the same ids to
        // all three lists in the same order. For the first preset source is QTColors itself, so
        // each item goes back to its own default. Only BColor and FColor are overwritten, so a
        // preset can be applied any number of times.
        for (size_t i = 0; i < current.size() && i < defaults.size(); ++i) {
            current[i]->BColor = defaults[i]->BDColor;
            current[i]->FColor = defaults[i]->FDColor;
        }
        // The built-in presets also set the row height, in the working copy; the custom ones leave
        // it as it is.
        SetDialogValue(QStringLiteral("RowHeight"), kPresetRowHeight);
        return;
    }
    // Read at each load: the file may have been fetched since the last one.
    ReadQTStyle(TWenloIni(exeDir_ + kQTStyleFile), QTStyleSection(style));
}

// A colour missing from the section falls back to the default in QTColors, not to the colour in
// use, so a custom style that was not saved yet loads as the all-default look.
void TdlgQuickTradeSettings::ReadQTStyle(const TWenloIni& presets, const QString& section)
{
    for (TQTColor* item : QTColors.Items()) {
        item->BColor = ReadColor(presets, section, BClrKey(item->Id()), item->BDColor);
        item->FColor = ReadColor(presets, section, FClrKey(item->Id()), item->FDColor);
    }
}

// Stores the colours as they stand now, including ones not yet saved to the configuration. The
// caller has to save presets to its file.
void TdlgQuickTradeSettings::WriteQTStyle(TWenloIni& presets, const QString& section) const
{
    for (const TQTColor* item : QTColors.Items()) {
        WriteColor(presets, section, BClrKey(item->Id()), item->BColor);
        WriteColor(presets, section, FClrKey(item->Id()), item->FColor);
    }
}

bool TdlgQuickTradeSettings::SaveQTStyle(const QString& style)
{
    // Refuses the built-in presets (0 to 2) and unknown names (-1); only the three custom styles,
    // 3 to 5, can be overwritten.
    if (StyleIndex(style) < 3) return false;
    TWenloIni presets(exeDir_ + kQTStyleFile);
    WriteQTStyle(presets, QTStyleSection(style));
    presets.SaveToFile();
    return true;
}

// ---- The dialog's values ------------------------------------------------------------

void TdlgQuickTradeSettings::LoadValues(unsigned when)
{
    // Load is a set of bits, so a key may be loaded at more than one moment. Loading replaces the
    // working value, and with it any edit of that key not yet saved.
    for (const TQTKey& k : QuickTradeKeys())
        if (k.Load & when) values_.insert(QString::fromLatin1(k.Key), ReadValue(config_, k, true));
}

void TdlgQuickTradeSettings::LoadDialogValues()
{
    // Called for a fresh showing: unsaved edits to the ldShown keys and the hotkey rows are
    // dropped. Keys without that bit, the colours and MulOrdsSPs keep their working state.
    LoadValues(ldShown);
    for (int r = 1; r < kHotKeyCount; ++r) {
        const QString& name = HotKeyItems()[r].FuncName;
        HotKeyRows[r].Code = config_.ReadString(kHotKeys, name, QString());
        HotKeyRows[r].Enabled = config_.ReadBool(kHotKeys, QStringLiteral("En") + name, false);
    }
}

TQTValue TdlgQuickTradeSettings::DialogValue(const QString& key) const
{
    // The fallback is not stored in values_, so such a key goes on following the configuration
    // until it is loaded or set. A key without a table row gives a default value, which the typed
    // readers below turn into false, 0 or an empty text.
    if (const auto it = values_.constFind(key); it != values_.cend()) return *it;
    // Not loaded yet: what the dialog would show now.
    const TQTKey* k = FindQuickTradeKey(key);
    return k ? ReadValue(config_, *k, true) : TQTValue();
}

// Neither type nor range is checked here. The value should hold the key's own type, since
// SaveINISetting writes it by the type it holds.
void TdlgQuickTradeSettings::SetDialogValue(const QString& key, const TQTValue& value) { values_.insert(key, value); }

bool TdlgQuickTradeSettings::DialogBool(const QString& key) const
{
    // Held in a local because get_if returns a pointer into it. A value of another type gives
    // false instead of an exception.
    const TQTValue v = DialogValue(key);
    const bool* b = std::get_if<bool>(&v);
    return b && *b;
}

int TdlgQuickTradeSettings::DialogInt(const QString& key) const
{
    // No conversion from text: a number kept as text, as SetBetter stores it, gives 0 here, which
    // is why Better() goes through DialogText.
    const TQTValue v = DialogValue(key);
    const int* i = std::get_if<int>(&v);
    return i ? *i : 0;
}

QString TdlgQuickTradeSettings::DialogText(const QString& key) const
{
    // The counterpart of that rule: a value held as a number or a switch gives an empty text, not
    // its digits.
    const TQTValue v = DialogValue(key);
    const QString* s = std::get_if<QString>(&v);
    return s ? *s : QString();
}
