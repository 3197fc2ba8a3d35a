#pragma once
// The order part of a price-ladder window: quantity box and buttons, price
// input, the order settings (limit, open code, order type, strategy, touch
// mode and cancel, stop-loss and take-profit, OCO, multi-order), the cancel
// and market buttons, with what the window keeps of them between events.
// The window holds one; the widgets are its children, and what the order
// settings say is read here. Main thread.
#include <QString>
#include "common/DateTime.h"
#include "model/trading/OdrDefs.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTimer;
class QWidget;
class TRadioGroup;

// The order settings of a window as one value: what a copy of the window
// takes, what "同步" hands the other windows and what a window set holds.
// Indexes are the radio groups' (-1: none checked).
struct TOrderSettings {
    // The radio groups' indexes (-1: none checked): order limit, open code,
    // the strategy (rgLaw: 0 plain, 1 touch, 2 OCO), the touch price mode,
    // what goes when no position is left, and the trailing stop.
    int OdrLimit = 0, OpenCode = 0, Law = 0, TouchMode = 0, TouchDel = 0, StopLossMove = 0;
    // Stop-loss, take-profit, OCO, second OCO and multi-order switched on.
    bool StopLoss = false, TakeProfit = false, OCO = false, OCO2 = false, MulOrds = false;
    // The tick boxes (1 to 99).
    int StopLossTick = 1, TakeProfitTick = 1, StopLossTick2 = 1, TakeProfitTick2 = 1;

    bool operator==(const TOrderSettings&) const = default;
};

class TQuickTradeOrderControls {
public:
    // ---- The order settings as one value ------------------------------------------------
    TOrderSettings Settings() const;
    // Every setting but the strategy, which changes only through the
    // window's accept step (TfrmQuickTrade::SetStrategy).
    void Apply(const TOrderSettings& s);

    // ---- What the order settings say ----------------------------------------------------
    // The strategy (rgLaw): 0 plain, 1 touch, 2 OCO; -1 none picked.
    int GetTouchIndex() const;
    void SetTouchIndex(int index);
    int GetTouchDel() const;
    TMktPriceType GetTouchMode() const;
    bool GetStopLoss() const;
    bool GetTakeProfit() const;
    int GetStopLossTick() const;
    int GetTakeProfitTick() const;
    int GetStopLossTick2() const;
    int GetTakeProfitTick2() const;
    // 1 trailing.
    int GetStopLossMove() const;
    // cb_OCO and cb_OCO2 exclude each other.
    void cb_OCOClick(QCheckBox* sender);
    // "0" auto, "1" open, "2" close, "3" day trade.
    QString GetOpenCode() const;
    TOdrLimit GetOdrLmt() const;
    // The strategy is touch or OCO; any but plain.
    bool IsTouchLaw() const;

    // ---- Making the widgets -------------------------------------------------------------------
    // Once, at the window's creation, in this order: the order of making is
    // the order of the window's tab chain. The window lays them out and
    // connects them; parent is the window, panel its right panel.
    // The quantity and price entry and the order settings of the right panel.
    void BuildEntry(QWidget* panel);
    // The market, price and price-touch buttons and the multi-order choice.
    void BuildOrderButtons(QWidget* parent);
    void BuildCancelButtons(QWidget* parent);
    void BuildSetupButton(QWidget* parent);
    // The two quantity bars with their quantity buttons, added to layout;
    // the quantity menu; the first bar's window buttons; the strategy timer.
    void BuildQtyBars(QWidget* parent, QBoxLayout* layout);

    // ---- The widgets ----------------------------------------------------------------------------
    // btnQty's slots: btnQty1..5 at 0..4, btnQty10..19 at 10..19; the rest are empty.
    static constexpr int kQtyButtons = 20;
    QLineEdit* edtQty() const { return edtQty_; }
    QLineEdit* ePrc() const { return ePrc_; }
    QLabel* pQty() const { return pQty_; }
    QCheckBox* cbPrc() const { return cbPrc_; }
    QLabel* p089() const { return p089_; }
    TRadioGroup* rgOdrLimit() const { return rgOdrLimit_; }
    TRadioGroup* rgOpenCode() const { return rgOpenCode_; }
    TRadioGroup* rgOType() const { return rgOType_; }
    TRadioGroup* rgLaw() const { return rgLaw_; }
    TRadioGroup* rgTouchDel() const { return rgTouchDel_; }
    TRadioGroup* rgTouchMode() const { return rgTouchMode_; }
    TRadioGroup* rgStopLossMove() const { return rgStopLossMove_; }
    QCheckBox* cbxStopLoss() const { return cbxStopLoss_; }
    QCheckBox* cbxTakeProfit() const { return cbxTakeProfit_; }
    QCheckBox* cbOCO() const { return cbOCO_; }
    QCheckBox* cbOCO2() const { return cbOCO2_; }
    QSpinBox* sedtStopLossTick() const { return sedtStopLossTick_; }
    QSpinBox* sedtTakeProfitTick() const { return sedtTakeProfitTick_; }
    QSpinBox* sedtStopLossTick2() const { return sedtStopLossTick2_; }
    QSpinBox* sedtTakeProfitTick2() const { return sedtTakeProfitTick2_; }
    QCheckBox* cbxMulOrds() const { return cbxMulOrds_; }
    QComboBox* sedtMulPriceLevels() const { return sedtMulPriceLevels_; }
    QComboBox* sedtMulQty() const { return sedtMulQty_; }
    QPushButton* btnTouchDelB() const { return btnTouchDelB_; }
    QPushButton* btnDelB() const { return btnDelB_; }
    QPushButton* btnDelAll() const { return btnDelAll_; }
    QPushButton* btnDelS() const { return btnDelS_; }
    QPushButton* btnTouchDelS() const { return btnTouchDelS_; }
    QPushButton* btnMktBuy() const { return btnMktBuy_; }
    QPushButton* btnMktSell() const { return btnMktSell_; }
    QPushButton* plb43() const { return plb43_; }
    QPushButton* plb45() const { return plb45_; }
    QPushButton* btnPriceTouchBuy() const { return btnPriceTouchBuy_; }
    QPushButton* btnPriceTouchSell() const { return btnPriceTouchSell_; }
    QWidget* plM003() const { return plM003_; }
    QWidget* plM004() const { return plM004_; }
    QPushButton* btnQty(int i) const { return i >= 0 && i < kQtyButtons ? btnQty_[i] : nullptr; }
    QPushButton* btnQty6() const { return btnQty6_; }
    QPushButton* btnQtyC() const { return btnQtyC_; }
    QPushButton* btnAllDel() const { return btnAllDel_; }
    QPushButton* btnLawSync() const { return btnLawSync_; }
    QPushButton* btnUpPanel() const { return btnUpPanel_; }
    QPushButton* bSetup() const { return bSetup_; }
    QMenu* pmQty() const { return pmQty_; }
    QPushButton* pmQtyButton() const { return pmQtyButton_; }
    QTimer* timer1() const { return timer1_; }
    void SetQtyMenuButton(QPushButton* b) { pmQtyButton_ = b; }

    // ---- What the window keeps between events -------------------------------------------------
    // The window is writing the quantity box, not a person: its edit
    // handlers leave it be. The setter gives the old value back to restore.
    bool QtyChanging() const { return qtyChanging_; }
    bool SetQtyChanging(bool on)
    {
        const bool was = qtyChanging_;
        qtyChanging_ = on;
        return was;
    }
    // The wheel over the price column or the limit-down label: 1, -1 or 0 (off).
    int AutoWheel() const { return AutoWheel_; }
    void SetAutoWheel(int direction) { AutoWheel_ = direction; }
    TDateTime LastQtyDigit() const { return DelayTNum_; }
    void NoteQtyDigit(TDateTime at) { DelayTNum_ = at; }
    // The strategy last let through; a refused switch returns to it.
    int OldTouchIndex() const { return FOldTouchIndex_; }
    void AcceptTouchIndex() { FOldTouchIndex_ = GetTouchIndex(); }
    void RestoreTouchIndex() { SetTouchIndex(FOldTouchIndex_); }

private:
    // Quantity and price.
    QLineEdit* edtQty_ = nullptr;
    QLineEdit* ePrc_ = nullptr;
    QLabel* pQty_ = nullptr;
    QCheckBox* cbPrc_ = nullptr;
    QLabel* p089_ = nullptr;
    // The order settings.
    TRadioGroup* rgOdrLimit_ = nullptr;
    TRadioGroup* rgOpenCode_ = nullptr;
    TRadioGroup* rgOType_ = nullptr;
    TRadioGroup* rgLaw_ = nullptr;
    TRadioGroup* rgTouchDel_ = nullptr;
    TRadioGroup* rgTouchMode_ = nullptr;
    TRadioGroup* rgStopLossMove_ = nullptr;
    QCheckBox* cbxStopLoss_ = nullptr;
    QCheckBox* cbxTakeProfit_ = nullptr;
    QCheckBox* cbOCO_ = nullptr;
    QCheckBox* cbOCO2_ = nullptr;
    QSpinBox* sedtStopLossTick_ = nullptr;
    QSpinBox* sedtTakeProfitTick_ = nullptr;
    QSpinBox* sedtStopLossTick2_ = nullptr;
    QSpinBox* sedtTakeProfitTick2_ = nullptr;
    QCheckBox* cbxMulOrds_ = nullptr;
    QComboBox* sedtMulPriceLevels_ = nullptr;
    QComboBox* sedtMulQty_ = nullptr;
    // Cancel, market and price-input buttons.
    QPushButton* btnTouchDelB_ = nullptr;
    QPushButton* btnDelB_ = nullptr;
    QPushButton* btnDelAll_ = nullptr;
    QPushButton* btnDelS_ = nullptr;
    QPushButton* btnTouchDelS_ = nullptr;
    QPushButton* btnMktBuy_ = nullptr;
    QPushButton* btnMktSell_ = nullptr;
    QPushButton* plb43_ = nullptr;
    QPushButton* plb45_ = nullptr;
    QPushButton* btnPriceTouchBuy_ = nullptr;
    QPushButton* btnPriceTouchSell_ = nullptr;
    // The quantity bars and the window's buttons.
    QWidget* plM003_ = nullptr;
    QWidget* plM004_ = nullptr;
    QPushButton* btnQty_[kQtyButtons] = {};
    QPushButton* btnQty6_ = nullptr;
    QPushButton* btnQtyC_ = nullptr;
    QPushButton* btnAllDel_ = nullptr;
    QPushButton* btnLawSync_ = nullptr;
    QPushButton* btnUpPanel_ = nullptr;
    QPushButton* bSetup_ = nullptr;
    // pmQty and the button it was opened under.
    QMenu* pmQty_ = nullptr;
    QPushButton* pmQtyButton_ = nullptr;
    // Undoes a refused strategy switch.
    QTimer* timer1_ = nullptr;
    bool qtyChanging_ = false;
    int AutoWheel_ = 0;
    // When the last typed quantity digit came (program clock).
    TDateTime DelayTNum_ = 0;
    // The strategy index before the last accepted switch.
    int FOldTouchIndex_ = 0;
};
