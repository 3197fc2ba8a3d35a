#pragma once
// The quick-trade settings (dlgQuickTradeSettings): what every price-ladder
// window, the order path and the shell ask about how the windows look and
// behave. The readers go to "User/config.ini" at each call and keep nothing,
// so what the dialog writes is seen by the next read. A few values are the
// dialog's own (quantity texts, Better, the quantity-button switches, the
// special multi-order rows, the multi-order mode, the burst alert): they are
// loaded when the object is made and read from it. Also here: the burst
// alert, the hotkey lookup list, the colour tables and the style presets.
// Made once at start, lives to the end. Main thread.
#include "common/InstanceSlot.h"
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include "common/WenloIni.h"
#include "model/market/QuoteDefs.h" // TOdrMkt
#include "model/trading/OdrDefs.h"  // TOdrLimit
#include "quicktrade/settings/HotKeys.h"
#include "quicktrade/settings/QTColors.h"

class QWidget;
class TXAcc;
class TFtr;
class TOpt;

// One value of the dialog, typed as its key (QuickTradeKeys.h).
using TQTValue = std::variant<bool, int, QString, TFont>;

// One row of the special multi-order table; used only when valid
// (IsMulOrdsSPRowValid).
struct TMulOrdsSPRow {
    int TickEdit = 0;
    int QtyEdit = 0;
};

// One enabled hotkey: its code and a copy of its record.
struct THotKeyEntry {
    QString Code;
    THotKeyItemRec Item;
};

QEL_INSTANCE_SLOT("quicktrade", TdlgQuickTradeSettings, dlgQuickTradeSettings)

class TdlgQuickTradeSettings {
public:
    // config: "User/config.ini"; qel: "QEL.ini", the older program's, from
    // which the colours are copied once; exeDir: the program folder with its
    // trailing "/" ("QTStyle.Ini" lies there); saveFiles writes the settings
    // files to disk (the main window's SaveiniQEL). Found through dlgQuickTradeSettings() while it lives.
    TdlgQuickTradeSettings(TWenloIni& config, const TWenloIni& qel, const QString& exeDir,
                           std::function<void()> saveFiles);
    ~TdlgQuickTradeSettings();
    TdlgQuickTradeSettings(const TdlgQuickTradeSettings&) = delete;
    TdlgQuickTradeSettings& operator=(const TdlgQuickTradeSettings&) = delete;
    // "User/config.ini", for the keys other quick-trade windows keep there.
    TWenloIni& ConfigIni() const { return config_; }

    // The program folder, with its trailing "/".
    const QString& ExeDir() const { return exeDir_; }

    // ---- Read-only properties -------------------------------------------------
    bool OdrConfirm() const;
    bool G233Confirm() const;
    bool QTUpdate() const;
    bool EnOdrErr() const;
    int QTOdrUpdateRealTime() const;
    int MktPos() const;
    int MktEn() const;
    int ToolPos() const;
    int HighLow() const;
    int DelPos() const;
    int MPricePos() const;
    int PricePos() const;
    int TimePos() const;
    int HoldPos() const;
    // 0 unless the site's EnQTStk601 is on.
    int QTStk601() const;
    int DefOdrType() const;
    int CanUsePos() const;
    int SumPos() const;
    int XPLPos() const;
    int DerPos() const;
    int QTFSize() const;
    int TickSharesDisp() const;
    int StkMulPriceLevels() const;
    int FtrMulPriceLevels() const;
    int StkMulQty() const;
    int FtrMulQty() const;
    int StopLossOC() const;
    int MktOdrPrice() const;
    int QtyPg() const;
    // 1000 when the stored text is no number.
    int TTimeNum() const;
    int COLP_Sal_Color() const;
    int QTQtyAlign() const;
    bool FastChgPrice() const;
    // olFOK when the stored number is not 0, else olIOC.
    TOdrLimit MktOdrLimit() const;

    // ---- Read-write properties ------------------------------------------------
    bool isLimitQty() const;
    // Sets the dialog's switch and stores the key at once.
    void SetisLimitQty(bool value);
    // The dialog's Better text as a number, 0 when it is none.
    int Better() const;
    // Sets the dialog's text and stores it at once.
    void SetBetter(int value);

    // ---- Readers: the stored value or the table's default -----------------------
    bool GetMktOdr() const;
    bool GetCQty1() const;
    bool GetCQty2() const;
    bool GetCQty3() const;
    bool GetCQty4() const;
    bool GetCQty5() const;
    bool GetCQty6() const;
    bool GetCQty10() const;
    bool GetCQty11() const;
    bool GetCQty12() const;
    bool GetCQty13() const;
    bool GetCQty14() const;
    bool GetCQty15() const;
    bool GetCQty16() const;
    bool GetCQty17() const;
    bool GetCQty18() const;
    bool GetCQty19() const;
    bool GetCQtyC() const;
    bool GetEnNoQtyAdd() const;
    bool GetSel2() const;
    bool GetSel3() const;
    bool GetSel4() const;
    bool GetSel5() const;
    bool GetSel11() const;
    bool GetSel13() const;
    // The hidden tabs: always false.
    bool GetSel10() const { return false; }
    bool GetSel12() const { return false; }
    bool GetSel14() const { return false; }
    bool GetSel15() const { return false; }
    bool GetSel16() const { return false; }
    bool GetSel17() const { return false; }
    bool GetEnZeroQty() const;
    bool GetEnableRDel() const;
    bool GetEnableADel() const;
    bool GetEnableLDel() const;
    bool GetEnCF() const;
    bool GetEnOdr() const;
    bool GetEnQtyDealed() const;
    bool GetEnRG() const;
    bool GetEnableGDel() const;
    bool GetEnPlusLess() const;
    bool GetEnDouble() const;
    // True whenever EnOdrErr is.
    bool GetEnErrBtn() const;
    bool GetAllClientSync() const;
    // 9999 when the stored text is no number.
    int GetMaxQty() const;
    bool GetDelAllAndTouch() const;
    bool GetEnplM002V() const;
    bool GetEnInfo() const;
    bool GetEnType9Click() const;
    bool GetEnRGOdr() const;
    bool GetEnTypeClick() const;
    bool GetEnS001() const;
    bool GetEnMFtr() const;
    bool GetEnOC() const;
    bool GetEnCallPrice() const;
    bool GetEnFtrStkID() const;
    // False in the main edition (edition 0).
    bool GetEnF001() const;
    bool GetXPL2() const;
    bool GetEnLPClr() const;
    bool GetEnNoFrame() const;
    bool GetEnBtnImg() const;
    bool GetLastWindowsPos() const;
    bool GetShowCostPriceColor() const;
    bool GetCustomTitleSize() const;
    int GetCustomTitleFSize() const;
    bool GetDrawSalpriceLine() const;
    bool GetEnTouchNum() const;
    bool GetEnMQTFocus() const;
    bool GetEnAltChgPrice() const;
    // The dialog's multi-order mode.
    int GetMulOrdsMode() const;
    // False until the gateway's 077 configuration has been applied.
    bool GetStkMulOrds() const;
    bool GetFtrMulOrds() const;
    bool GetScopeMulOrds_SP() const;
    bool GetEnStopLoss() const;
    bool GetEnVRule() const;
    bool GetEnLawSync() const;
    bool GetEnOCO2() const;

    // ---- Other operations -------------------------------------------------------
    // The burst alert, before each order a user action places: false (and
    // the error list told) for the AlertCnt-th order within one period of
    // AlertSec seconds on the program clock; true when the alert is off.
    bool CheckNewOdr();
    // Any of the second row of quantity buttons (CQty10-19) is shown.
    bool ChkQty2() const;
    // The open/close code of stop-loss orders: "0" when StopLossOC is 0, else "2".
    QString GetQTStopLossOC() const;
    static bool IsMulOrdsSPRowValid(const TMulOrdsSPRow& row) { return row.TickEdit > 0 && row.QtyEdit > 0; }
    // Writes every key of the dialog, the current colours and the hotkeys,
    // restarts the alert period, then has the files written to disk.
    void SaveINISetting();

    // ---- Hotkeys ----------------------------------------------------------------
    // Rebuilds HotKeyList from the file: the enabled bindings in table order.
    void ReloadHotKeyList();
    // The command of an enabled binding; HKNone when the code has none.
    TFuncID HKNameToFuncID(const QString& code) const;
    QList<THotKeyEntry> HotKeyList;

    // ---- Colours and style presets ----------------------------------------------
    // The id's stored font colour (kind "F") or background (any other kind),
    // read from the file with the item's default as fallback; black for an
    // id the table does not have.
    TColor GetQTColor(const QString& id, const QString& kind) const;
    TQTColors QTColors;  // current colours; defaults "全預設"
    TQTColors QTColors1; // defaults of "黑底"
    TQTColors QTColors2; // defaults of "經典"
    // "全預設", "黑底", "經典", "自訂一", "自訂二", "自訂三".
    static QStringList QTStyleNames();
    // The section of "QTStyle.Ini" of a style text (compared as displayed).
    static QString QTStyleSection(const QString& style);
    // Sets the current colours from a preset, in memory only: the three
    // built-in ones from their defaults (and the dialog's RowHeight to 20),
    // a custom one from its section of "QTStyle.Ini" as the file is now.
    void LoadQTStyle(const QString& style);
    // A custom preset's colours from the presets file's sections, and into
    // them (what LoadQTStyle and SaveQTStyle read and write).
    void ReadQTStyle(const TWenloIni& presets, const QString& section);
    void WriteQTStyle(TWenloIni& presets, const QString& section) const;
    // Writes the current colours into a custom preset's section of
    // "QTStyle.Ini" and the file; false for the other styles.
    bool SaveQTStyle(const QString& style);

    // ---- The dialog's values ----------------------------------------------------
    // Every key of QuickTradeKeys.h but the multi-order rows, as the dialog
    // holds it. Loads what the dialog loads each time it is shown (those
    // loaded at creation stay): the keys, with the dialog's defaults, and
    // the hotkey rows.
    void LoadDialogValues();
    TQTValue DialogValue(const QString& key) const;
    void SetDialogValue(const QString& key, const TQTValue& value);
    bool DialogBool(const QString& key) const;
    int DialogInt(const QString& key) const;
    QString DialogText(const QString& key) const;
    // The hotkey page: row = FuncID (row 0 unused).
    std::array<THotKeyBinding, kHotKeyCount> HotKeyRows;
    std::array<TMulOrdsSPRow, 5> MulOrdsSPs;

    // ---- Fields -----------------------------------------------------------------
    // Orders counted for the burst alert since the last reset.
    int32_t FOdrCnt = 0;
    // The window that opened the dialog and its account and product; null
    // when it was opened from the main menu.
    QWidget* FQuickTradeForm = nullptr;
    TXAcc* XAcc = nullptr;
    TFtr* Ftr = nullptr;
    TOpt* Opt = nullptr;
    // An initial-quantity edit changed since the dialog was filled.
    bool ChkQTY = false;

private:
    bool ReadBool(const char* key) const;
    int ReadInt(const char* key) const;
    void LoadValues(unsigned when);
    void BuildColorTables(const TWenloIni& qel);
    void StartAlertPeriod();
    // The alert period's ticks since it started, each resetting the count
    // while it is below AlertCnt.
    void AlertTicks();

    TWenloIni& config_;
    QString exeDir_;
    std::function<void()> saveFiles_;
    QHash<QString, TQTValue> values_;
    // The burst alert's period on the program clock; 0 when the alert is off.
    int64_t alertPeriodMs_ = 0;
    int64_t alertStartMs_ = 0;
    int64_t alertTicksSeen_ = 0;

private:
    // Holds dlgQuickTradeSettings() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(dlgQuickTradeSettingsSlot(), this)};
};
