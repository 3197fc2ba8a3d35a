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

struct TQuickTradeOrderControls {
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
    bool IsLawOn() const;

    // Quantity and price.
    QLineEdit* edtQty = nullptr;
    QLineEdit* ePrc = nullptr;
    QLabel* pQty = nullptr;
    QCheckBox* cbPrc = nullptr;
    QLabel* p089 = nullptr;
    // The order settings.
    TRadioGroup* rgOdrLimit = nullptr;
    TRadioGroup* rgOpenCode = nullptr;
    TRadioGroup* rgOType = nullptr;
    TRadioGroup* rgLaw = nullptr;
    TRadioGroup* rgTouchDel = nullptr;
    TRadioGroup* rgTouchMode = nullptr;
    TRadioGroup* rgStopLossMove = nullptr;
    QCheckBox* cbxStopLoss = nullptr;
    QCheckBox* cbxTakeProfit = nullptr;
    QCheckBox* cbOCO = nullptr;
    QCheckBox* cbOCO2 = nullptr;
    QSpinBox* sedtStopLossTick = nullptr;
    QSpinBox* sedtTakeProfitTick = nullptr;
    QSpinBox* sedtStopLossTick2 = nullptr;
    QSpinBox* sedtTakeProfitTick2 = nullptr;
    QCheckBox* cbxMulOrds = nullptr;
    QComboBox* sedtMulPriceLevels = nullptr;
    QComboBox* sedtMulQty = nullptr;
    // Cancel, market and price-input buttons.
    QPushButton* btnTouchDelB = nullptr;
    QPushButton* btnDelB = nullptr;
    QPushButton* btnDelAll = nullptr;
    QPushButton* btnDelS = nullptr;
    QPushButton* btnTouchDelS = nullptr;
    QPushButton* btnMktBuy = nullptr;
    QPushButton* btnMktSell = nullptr;
    QPushButton* plb43 = nullptr;
    QPushButton* plb45 = nullptr;
    QPushButton* btnPriceTouchBuy = nullptr;
    QPushButton* btnPriceTouchSell = nullptr;
    // The quantity bars and the window's buttons.
    QWidget* plM003 = nullptr;
    QWidget* plM004 = nullptr;
    QPushButton* btnQty[20] = {};
    QPushButton* btnQty6 = nullptr;
    QPushButton* btnQtyC = nullptr;
    QPushButton* btnAllDel = nullptr;
    QPushButton* btnLawSync = nullptr;
    QPushButton* btnUpPanel = nullptr;
    QPushButton* bSetup = nullptr;
    // pmQty and the button it was opened under.
    QMenu* pmQty = nullptr;
    QPushButton* pmQtyButton = nullptr;
    // Undoes a refused strategy switch.
    QTimer* timer1 = nullptr;
    bool qtyChanging = false;
    int AutoWheel = 0;
    // When the last typed quantity digit came (program clock).
    TDateTime DelayTNum = 0;
    // The strategy index before the last accepted switch.
    int FOldTouchIndex = 0;
};
