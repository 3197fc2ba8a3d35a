#pragma once
// The tests' look inside a price-ladder window: its widgets, its core and the
// objects it is made of, by name. The window hands none of them out to the
// program (its core only to read).
#include <QLabel>
#include <memory>
#include "quicktrade/orders/CancelAllRetries.h"
#include "quicktrade/orders/QuickTradeVols.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/parts/HoverFrames.h"
#include "quicktrade/parts/QuickTradeDrag.h"

class TQuickTradeTestView {
public:
    explicit TQuickTradeTestView(TfrmQuickTrade& form) : f_(form) {}
    explicit TQuickTradeTestView(TfrmQuickTrade* form) : f_(*form) {}

    // ---- Widgets and state -----------------------------------------------------------
    TLadderView* gridX() const { return f_.gridX_; }
    QTableView* SG01() const { return f_.sg01_; }
    QComboBox* cbxAccs() const { return f_.acct_.cbxAccs(); }
    QLineEdit* edtStkId() const { return f_.acct_.edtStkId(); }
    QPushButton* btnXPL() const { return f_.acct_.btnXPL(); }
    QPushButton* btnQTDemo() const { return f_.btnQTDemo_; }
    QTimer* SecTimer() const { return f_.secTimer_; }
    QTimer* tmrXPL() const { return f_.acct_.tmrXPL(); }
    QPushButton* bSetup() const { return f_.ctl_.bSetup(); }
    // The look-up list's display texts and values, in list order.
    QStandardItemModel* StkIdLookup() const { return f_.acct_.stkIdLookup(); }
    QComboBox* cbxMFtr() const { return f_.acct_.cbxMFtr(); }
    QPushButton* btnCopy() const { return f_.acct_.btnCopy(); }
    QPushButton* btnTopQT() const { return f_.acct_.btnTopQT(); }
    QLineEdit* edtQty() const { return f_.ctl_.edtQty(); }
    QLineEdit* EPrc() const { return f_.ctl_.ePrc(); }
    QLabel* PQty() const { return f_.ctl_.pQty(); }
    QCheckBox* cbPrc() const { return f_.ctl_.cbPrc(); }
    QWidget* plRPanel() const { return f_.lay_.plRPanel(); }
    QLabel* Ll14() const { return f_.lay_.ll14(); }
    TRadioGroup* rgOdrLimit() const { return f_.ctl_.rgOdrLimit(); }
    TRadioGroup* rgOpenCode() const { return f_.ctl_.rgOpenCode(); }
    TRadioGroup* rg_OType() const { return f_.ctl_.rgOType(); }
    TRadioGroup* rgLaw() const { return f_.ctl_.rgLaw(); }
    TRadioGroup* rgTouchDel() const { return f_.ctl_.rgTouchDel(); }
    TRadioGroup* rgTouchMode() const { return f_.ctl_.rgTouchMode(); }
    TRadioGroup* rgStopLossMove() const { return f_.ctl_.rgStopLossMove(); }
    QCheckBox* CBxStopLoss() const { return f_.ctl_.cbxStopLoss(); }
    QCheckBox* CBxTakeProfit() const { return f_.ctl_.cbxTakeProfit(); }
    QCheckBox* cb_OCO() const { return f_.ctl_.cbOCO(); }
    QCheckBox* cb_OCO2() const { return f_.ctl_.cbOCO2(); }
    QSpinBox* sedtStopLossTick() const { return f_.ctl_.sedtStopLossTick(); }
    QSpinBox* sedtTakeProfitTick() const { return f_.ctl_.sedtTakeProfitTick(); }
    QSpinBox* sedtStopLossTick2() const { return f_.ctl_.sedtStopLossTick2(); }
    QSpinBox* sedtTakeProfitTick2() const { return f_.ctl_.sedtTakeProfitTick2(); }
    QPushButton* btnDelB() const { return f_.ctl_.btnDelB(); }
    QPushButton* btnDelAll() const { return f_.ctl_.btnDelAll(); }
    QPushButton* btnDelS() const { return f_.ctl_.btnDelS(); }
    QPushButton* btnMktBuy() const { return f_.ctl_.btnMktBuy(); }
    QPushButton* btn_PriceTouchBuy() const { return f_.ctl_.btnPriceTouchBuy(); }
    QPushButton* btn_PriceTouchSell() const { return f_.ctl_.btnPriceTouchSell(); }
    QCheckBox* CBxMulOrds() const { return f_.ctl_.cbxMulOrds(); }
    QComboBox* sedtMulPriceLevels() const { return f_.ctl_.sedtMulPriceLevels(); }
    QComboBox* sedtMulQty() const { return f_.ctl_.sedtMulQty(); }
    // The strip's text labels by their names ("PnlXPL00_Text", "L096", ...).
    QLabel* PanelLabel(const QString& name) const { return f_.findChild<QLabel*>(name); }
    QPushButton* B_001() const { return f_.acct_.b001(); }
    void SetTime233(TDateTime at) const { f_.acct_.SetTime233(at); }
    TDateTime TimeStkPrice() const { return f_.acct_.TimeStkPrice(); }
    int AutoWheel() const { return f_.ctl_.AutoWheel(); }
    int PnlXPL01_1_Count() const { return f_.acct_.PnlXPL01_1_Count(); }
    // btnQty1..5 (index 0..4) and btnQty10..19 (index 10..19); nullptr for others.
    QPushButton* btnQty(int n) const { return f_.ctl_.btnQty(n); }
    QPushButton* btnQtyC() const { return f_.ctl_.btnQtyC(); }
    QMenu* pmQty() const { return f_.ctl_.pmQty(); }
    QPushButton* btnAllDel() const { return f_.ctl_.btnAllDel(); }
    QPushButton* btn_LawSync() const { return f_.ctl_.btnLawSync(); }
    QPushButton* btnUpPanel() const { return f_.ctl_.btnUpPanel(); }
    QWidget* plAcc() const { return f_.acct_.plAcc(); }
    int FOldTouchIndex() const { return f_.ctl_.OldTouchIndex(); }
    QTabBar* ts001() const { return f_.acct_.ts001(); }
    QPushButton* B_(int index) const { return f_.acct_.bList(index); }
    QPushButton* B_Edit() const { return f_.acct_.bEdit(); }
    // A panel, row or control of the layout by its name ("P093", "pl21", "ts001").
    QWidget* LayoutPanel(const QString& name) const
    {
        if (f_.objectName() == name) return &f_;
        if (f_.lay_.Built() && name == u"ts001") return f_.acct_.ts001();
        return f_.findChild<QWidget*>(name);
    }
    // The rows stacked above and below the ladder, from the top, shown or not.
    QList<QWidget*> RowsAboveLadder() const { return f_.lay_.Built() ? f_.lay_.AboveRows() : QList<QWidget*>(); }
    QList<QWidget*> RowsBelowLadder() const { return f_.lay_.Built() ? f_.lay_.BelowRows() : QList<QWidget*>(); }
    QPushButton* btnFtrOpt() const { return f_.lay_.btnFtrOpt(); }
    QPushButton* plClient() const { return f_.lay_.plClient(); }

    // ---- Parts ------------------------------------------------------------------------
    // The core to change as the window's own code does.
    TQuickTradeCore& Core() const { return f_.core_; }
    // The order controls and what they say (GetOpenCode, GetStopLoss, ...).
    TQuickTradeOrderControls& Controls() const { return f_.ctl_; }
    // The layout's parts and its own commands (SetWidth, GetWidth, btnRPanelClick, ...).
    TQuickTradeLayout& Layout() const { return f_.lay_; }
    TQuickTradeVols& Vols() const { return *f_.vols_; }
    TCancelAllRetries& Retries() const { return *f_.retries_; }
    THoverFrames& Hover() const { return *f_.hover_; }
    TQuickTradeDrag& Drag() const { return *f_.drag_; }

    // ---- The window's own handlers and commands ------------------------------------------
    // Account and product.
    void SetcbxAccs(TOdrMkt aMarket) const { f_.SetcbxAccs(aMarket); }
    void SetAcc(TAcc* aAcc) const { f_.SetAcc(aAcc); }
    void cbxAccsChange(int index) const { f_.cbxAccsChange(index); }
    void edtStkIdChange(const QString& text) const { f_.edtStkIdChange(text); }
    void btnXPLClick() const { f_.btnXPLClick(); }
    // Binding, product look-up, months, copy and top display.
    // The product list's market; the list itself comes with the product buttons.
    void WriteQTLstMkt(TOdrMkt aMarket) const { f_.acct_.SetQTLstMkt(aMarket); }
    TOType* GetOType(TQuote* aQuote, TBS aBS) const { return f_.GetOType(aQuote, aBS); }
    void edtStkIdLookupIndexSelect(int index) const { f_.edtStkIdLookupIndexSelect(index); }
    void cbxMFtrChange(int index) const { f_.cbxMFtrChange(index); }
    TfrmQuickTrade* btnCopyClick() const { return f_.btnCopyClick(); }
    void btnTopQTClick() const { f_.btnTopQTClick(); }
    // Touch columns and order settings.
    void UpdateAccTouch(TAcc* aAcc, TStk* aStk) const { f_.UpdateAccTouch(aAcc, aStk); }
    void UpdateXAccTouch(TXAcc* aXAcc, TFtrOpt* aFtrOpt) const { f_.UpdateXAccTouch(aXAcc, aFtrOpt); }
    int GetTouchIndex() const { return f_.GetTouchIndex(); }
    static void ClearAllNormal(TCellGrid& grid, int aCol, int bCol, bool clearObj)
    {
        TfrmQuickTrade::ClearAllNormal(grid, aCol, bCol, clearObj);
    }
    // Cancellation and pre-order checks.
    void CancelOdrs(TBS aBS, Currency aPrice) const { f_.CancelOdrs(aBS, aPrice); }
    void CancelXOdrs(TBS aBS, Currency aPrice) const { f_.CancelXOdrs(aBS, aPrice); }
    void CancelAllOdrs(TBS aBS) const { f_.CancelAllOdrs(aBS); }
    bool CancelAllXOdrs(TBS aBS, bool aChktime) const { return f_.CancelAllXOdrs(aBS, aChktime); }
    bool ChkCanOrder(TBS aBS, const QString& aPrice, bool isTouch) const
    {
        return f_.ChkCanOrder(aBS, aPrice, isTouch);
    }
    QString GetAccNoText() const { return f_.GetAccNoText(); }
    void pl01Click(QPushButton* sender) const { f_.pl01Click(sender); }
    // Order placement.
    void QTClick(Currency aPrice, bool isTouch, int aCol, int aRow, TBS aBS, const QString& aOpenCode,
                 TOdrLimit aOdrLmt) const
    {
        f_.QTClick(aPrice, isTouch, aCol, aRow, aBS, aOpenCode, aOdrLmt);
    }
    void btnMktPriceBuyClick(QPushButton* sender) const { f_.btnMktPriceBuyClick(sender); }
    // The account's figures and the summary grid.
    void UpdateCanUse() const { f_.UpdateCanUse(); }
    void UpdateXCanUse() const { f_.UpdateXCanUse(); }
    void SG01DblClick() const { f_.SG01DblClick(); }
    // Hotkeys, keys, quantity and window buttons.
    void ExecHotKeyFunc(TFuncID aFuncID) const { f_.ExecHotKeyFunc(aFuncID); }
    static QString NumKeyToChar(uint16_t key) { return TfrmQuickTrade::NumKeyToChar(key); }
    void btnQty1MouseDown(QPushButton* sender) const { f_.btnQty1MouseDown(sender); }
    void btnTouchClick() const { f_.btnTouchClick(); }
    void btnUpPanelClick(bool clicked) const { f_.btnUpPanelClick(clicked); }
    // Product buttons.
    void ts001Change(int tabIndex) const { f_.ts001Change(tabIndex); }
    void B_01Click(int index) const { f_.B_01Click(index); }
    const QString& FIDs(int index) const { return f_.acct_.fIDs(index); }
    // Mouse commands and hover.
    void gridXMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos,
                        bool dbl = false) const
    {
        f_.gridXMouseDown(sender, button, shift, pos, dbl);
    }
    static bool gridXCanEditCell(int row, int col) { return TfrmQuickTrade::gridXCanEditCell(row, col); }
    void gridXMouseMove(QPoint pos) const { f_.gridXMouseMove(pos); }
    QString gridXGridHint(int row, int col) const { return f_.gridXGridHint(row, col); }
    static QString GetldTick(Currency aRange, Currency aDprice, Currency aMaxdPrice, Currency aBetterPrice,
                             const QString& aBs)
    {
        return TfrmQuickTrade::GetldTick(aRange, aDprice, aMaxdPrice, aBetterPrice, aBs);
    }
    void Ll14MouseEnter() const { f_.Ll14MouseEnter(); }
    void Ll14MouseExit() const { f_.Ll14MouseExit(); }
    void Ll14Click() const { f_.Ll14Click(); }

private:
    TfrmQuickTrade& f_;
};

inline TQuickTradeTestView QTView(TfrmQuickTrade* form) { return TQuickTradeTestView(form); }
inline TQuickTradeTestView QTView(TfrmQuickTrade& form) { return TQuickTradeTestView(form); }
inline TQuickTradeTestView QTView(const std::unique_ptr<TfrmQuickTrade>& form) { return TQuickTradeTestView(*form); }

// A window of the market on the product, its account combo filled for the
// market (the first account bound), as the tests' windows start.
inline std::unique_ptr<TfrmQuickTrade> NewBoundWindow(TOdrMkt market, TQuote* q)
{
    auto w = std::make_unique<TfrmQuickTrade>(market);
    QTView(w).SetcbxAccs(market);
    QTView(w).Core().WriteQuote(q);
    return w;
}

