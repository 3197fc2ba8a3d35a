#pragma once
// The tests' look inside a price-ladder window: its widgets and the objects
// it is made of, by name. The window hands none of them out to the program.
#include <memory>
#include "quicktrade/orders/CancelAllRetries.h"
#include "quicktrade/orders/QuickTradeVols.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/HoverFrames.h"
#include "quicktrade/window/QuickTradeDrag.h"

class TQuickTradeTestView {
public:
    explicit TQuickTradeTestView(TfrmQuickTrade& form) : f_(form) {}
    explicit TQuickTradeTestView(TfrmQuickTrade* form) : f_(*form) {}

    // ---- Widgets and state -----------------------------------------------------------
    TLadderView* gridX() const { return f_.gridX_; }
    QTableView* SG01() const { return f_.sg01_; }
    QComboBox* cbxAccs() const { return f_.cbxAccs_; }
    QLineEdit* edtStkId() const { return f_.edtStkId_; }
    QPushButton* btnXPL() const { return f_.btnXPL_; }
    QPushButton* btnQTDemo() const { return f_.btnQTDemo_; }
    QTimer* SecTimer() const { return f_.secTimer_; }
    QTimer* tmrXPL() const { return f_.tmrXPL_; }
    QPushButton* bSetup() const { return f_.bSetup_; }
    // The look-up list's display texts and values, in list order.
    QStandardItemModel* StkIdLookup() const { return f_.stkIdLookup_; }
    QComboBox* cbxMFtr() const { return f_.cbxMFtr_; }
    QPushButton* btnCopy() const { return f_.btnCopy_; }
    QPushButton* btnTopQT() const { return f_.btnTopQT_; }
    QLineEdit* edtQty() const { return f_.edtQty_; }
    QLineEdit* EPrc() const { return f_.ePrc_; }
    QLabel* PQty() const { return f_.pQty_; }
    QCheckBox* cbPrc() const { return f_.cbPrc_; }
    QWidget* plRPanel() const { return f_.plRPanel_; }
    QLabel* P089() const { return f_.p089_; }
    QLabel* Ll14() const { return f_.ll14_; }
    TRadioGroup* rgOdrLimit() const { return f_.rgOdrLimit_; }
    TRadioGroup* rgOpenCode() const { return f_.rgOpenCode_; }
    TRadioGroup* rg_OType() const { return f_.rgOType_; }
    TRadioGroup* rgLaw() const { return f_.rgLaw_; }
    TRadioGroup* rgTouchDel() const { return f_.rgTouchDel_; }
    TRadioGroup* rgTouchMode() const { return f_.rgTouchMode_; }
    TRadioGroup* rgStopLossMove() const { return f_.rgStopLossMove_; }
    QCheckBox* CBxStopLoss() const { return f_.cbxStopLoss_; }
    QCheckBox* CBxTakeProfit() const { return f_.cbxTakeProfit_; }
    QCheckBox* cb_OCO() const { return f_.cbOCO_; }
    QCheckBox* cb_OCO2() const { return f_.cbOCO2_; }
    QSpinBox* sedtStopLossTick() const { return f_.sedtStopLossTick_; }
    QSpinBox* sedtTakeProfitTick() const { return f_.sedtTakeProfitTick_; }
    QSpinBox* sedtStopLossTick2() const { return f_.sedtStopLossTick2_; }
    QSpinBox* sedtTakeProfitTick2() const { return f_.sedtTakeProfitTick2_; }
    QPushButton* btnTouchDelB() const { return f_.btnTouchDelB_; }
    QPushButton* btnDelB() const { return f_.btnDelB_; }
    QPushButton* btnDelAll() const { return f_.btnDelAll_; }
    QPushButton* btnDelS() const { return f_.btnDelS_; }
    QPushButton* btnTouchDelS() const { return f_.btnTouchDelS_; }
    QPushButton* btnMktBuy() const { return f_.btnMktBuy_; }
    QPushButton* btnMktSell() const { return f_.btnMktSell_; }
    QPushButton* plb43() const { return f_.plb43_; }
    QPushButton* plb45() const { return f_.plb45_; }
    QPushButton* btn_PriceTouchBuy() const { return f_.btnPriceTouchBuy_; }
    QPushButton* btn_PriceTouchSell() const { return f_.btnPriceTouchSell_; }
    QCheckBox* CBxMulOrds() const { return f_.cbxMulOrds_; }
    QComboBox* sedtMulPriceLevels() const { return f_.sedtMulPriceLevels_; }
    QComboBox* sedtMulQty() const { return f_.sedtMulQty_; }
    // The strip's text labels by their names ("PnlXPL00_Text", "L096", ...).
    QLabel* PanelLabel(const QString& name) const { return f_.PanelLabel(name); }
    QPushButton* B_001() const { return f_.b001_; }
    TDateTime& Time233() const { return f_.Time233; }
    TDateTime& TimeStkPrice() const { return f_.TimeStkPrice; }
    int& AutoWheel() const { return f_.AutoWheel; }
    int& PnlXPL01_1_Count() const { return f_.PnlXPL01_1_Count; }
    // btnQty1..5 (index 0..4) and btnQty10..19 (index 10..19); nullptr for others.
    QPushButton* btnQty(int n) const { return f_.btnQty(n); }
    QPushButton* btnQty6() const { return f_.btnQty6_; }
    QPushButton* btnQtyC() const { return f_.btnQtyC_; }
    QMenu* pmQty() const { return f_.pmQty_; }
    QPushButton* btnAllDel() const { return f_.btnAllDel_; }
    QPushButton* btn_LawSync() const { return f_.btnLawSync_; }
    QPushButton* btnUpPanel() const { return f_.btnUpPanel_; }
    QWidget* plAcc() const { return f_.plAcc_; }
    QTimer* Timer1() const { return f_.timer1_; }
    int& FOldTouchIndex() const { return f_.FOldTouchIndex; }
    QTabBar* ts001() const { return f_.ts001_; }
    QPushButton* B_(int index) const { return index >= 0 && index < 20 ? f_.bList_[index] : nullptr; }
    QPushButton* B_Edit() const { return f_.bEdit_; }
    // A panel, row or control of the layout by its name ("P093", "pl21", "ts001").
    QWidget* LayoutPanel(const QString& name) const { return f_.LayoutPanel(name); }
    // The rows stacked above and below the ladder, from the top, shown or not.
    QList<QWidget*> RowsAboveLadder() const { return f_.RowsAboveLadder(); }
    QList<QWidget*> RowsBelowLadder() const { return f_.RowsBelowLadder(); }
    QPushButton* btnFtrOpt() const { return f_.btnFtrOpt_; }
    QPushButton* plClient() const { return f_.plClient_; }

    // ---- Parts ------------------------------------------------------------------------
    TQuickTradeVols& Vols() const { return *f_.vols_; }
    TCancelAllRetries& Retries() const { return *f_.retries_; }
    THoverFrames& Hover() const { return *f_.hover_; }
    TQuickTradeDrag& Drag() const { return *f_.drag_; }

private:
    TfrmQuickTrade& f_;
};

inline TQuickTradeTestView QTView(TfrmQuickTrade* form) { return TQuickTradeTestView(form); }
inline TQuickTradeTestView QTView(TfrmQuickTrade& form) { return TQuickTradeTestView(form); }
inline TQuickTradeTestView QTView(const std::unique_ptr<TfrmQuickTrade>& form) { return TQuickTradeTestView(*form); }
