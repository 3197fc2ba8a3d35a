#pragma once
// The account and product part of a price-ladder window: the account combo,
// the product entry and its look-up, the month combo, the margin query with
// its lock, copy and always-on-top, the product buttons and their tabs, and
// the strip of the account's figures above the ladder (QuickTradePanels.cpp,
// QuickTradeTimers.cpp), with what the window keeps of them between events.
// The window holds one; the widgets are its children. Main thread.
#include <QString>
#include "common/Currency.h"
#include "common/DateTime.h"
#include "model/market/QuoteDefs.h"

class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTabBar;
class QTimer;
class QWidget;
class QBoxLayout;
class QColor;
class TStk;
class TXAcc;
class TfrmQuickTrade;

class TQuickTradeAccountPanel {
public:
    explicit TQuickTradeAccountPanel(TfrmQuickTrade& window) : w_(window) {}

    // Product buttons B_00..B_19.
    static constexpr int kButtons = 20;

    // ---- Making the widgets -------------------------------------------------------------------
    // Once, at the window's creation; the window lays them out and connects
    // them. parent is the window.
    // The account combo, the product entry and "查" with its lock timer.
    void BuildBar(QWidget* parent);
    // The month combo, copy and always-on-top; the product look-up's list and completer.
    void BuildMonthAndCopy(QWidget* parent);
    // The panel the account combo moves into, laid out in a row.
    void BuildAccountRow(QWidget* parent);
    // The product buttons, their tabs and the editor's button, added to layout in list.
    void BuildProductList(QWidget* list, QBoxLayout* layout);

    // ---- The figures strip ----------------------------------------------------------------
    // Made at creation, above the ladder.
    void BuildPanels(QBoxLayout* layout);
    // The stock holding text of a stock window.
    void UpdateCanUse();
    // The stock's product message: its long form as the caption, its short
    // form as the hint; empty without a stock.
    void ShowStkInfo(TStk* aStk);
    // The position panel's average cost, and whether its position is
    // positive; false while it shows no cost.
    bool CostPrice(Currency& cost, bool& positive) const;
    // The derivatives position, its average cost and profit and loss, and
    // the zero-position action once the journal is replayed.
    void UpdateXCanUse();
    // The margin window's figures of aXAcc when it is this window's account;
    // chg (or no account) empties them after.
    void UpdateXPL(TXAcc* aXAcc, bool chg);
    void UpdateExXPL(TXAcc* aXAcc, bool chg);
    // The margin panels from the margin window's account, when it has this window's.
    void RefreshXPLFromPanel(bool chg);
    // The derived first bid and ask beside the ladder.
    void UpdateDer();
    void ShowSpotPrice();
    void ShowAvgPrice();
    // The average-price label's text for the window's account and product; empty without figures.
    QString AvgPriceLabel() const;
    // One part of the average-price label: caption, average and colour; empty for no quantity.
    static QString AvgPriceText(const QString& caption, int qty, Currency amount);
    // Writes only what changed.
    static void SetLabel(QLabel* label, const QString& text);
    static void SetColors(QWidget* w, const QColor& back, const QColor& font);
    // The zero-position action's cancel of the window's orders of both sides.
    void CancelOwnXOdrs();

    // ---- The widgets ----------------------------------------------------------------------------
    QComboBox* cbxAccs() const { return cbxAccs_; }
    QWidget* plAcc() const { return plAcc_; }
    QLineEdit* edtStkId() const { return edtStkId_; }
    QStandardItemModel* stkIdLookup() const { return stkIdLookup_; }
    QCompleter* stkIdCompleter() const { return stkIdCompleter_; }
    QComboBox* cbxMFtr() const { return cbxMFtr_; }
    QPushButton* btnXPL() const { return btnXPL_; }
    QTimer* tmrXPL() const { return tmrXPL_; }
    QPushButton* btnCopy() const { return btnCopy_; }
    QPushButton* btnTopQT() const { return btnTopQT_; }
    QTabBar* ts001() const { return ts001_; }
    QPushButton* bList(int i) const { return i >= 0 && i < kButtons ? bList_[i] : nullptr; }
    QPushButton* bEdit() const { return bEdit_; }
    QWidget* PnlXPL00_GB() const { return PnlXPL00_GB_; }
    QLabel* PnlXPL00_Caption() const { return PnlXPL00_Caption_; }
    QLabel* PnlXPL00_Text() const { return PnlXPL00_Text_; }
    QLabel* PnlXPL01_0_Text() const { return PnlXPL01_0_Text_; }
    QLabel* PnlXPL01_1_Text() const { return PnlXPL01_1_Text_; }
    QLabel* PnlXPL02_0_Text() const { return PnlXPL02_0_Text_; }
    QLabel* PnlXPL02_1_Text() const { return PnlXPL02_1_Text_; }
    QLabel* L62() const { return L62_; }
    QLabel* L63() const { return L63_; }
    QLabel* L65() const { return L65_; }
    QLabel* L66() const { return L66_; }
    QWidget* P096() const { return P096_; }
    QLabel* L096() const { return L096_; }
    QWidget* P_CallPrice() const { return P_CallPrice_; }
    QLabel* L_StkPrice() const { return L_StkPrice_; }
    QLabel* lbMPrice() const { return lbMPrice_; }
    QPushButton* b001() const { return b001_; }
    QWidget* pnlStkInfo() const { return pnlStkInfo_; }
    QLabel* lb_StkInfo() const { return lb_StkInfo_; }

    // ---- What the window keeps between events -------------------------------------------------
    TOdrMkt QTLstMkt() const { return qtLstMkt_; }
    void SetQTLstMkt(TOdrMkt market) { qtLstMkt_ = market; }
    // The product id a button binds; empty for none.
    const QString& fIDs(int i) const { return fIDs_[i]; }
    void SetFID(int i, const QString& id) { fIDs_[i] = id; }
    TDateTime Time233() const { return Time233_; }
    void SetTime233(TDateTime at) { Time233_ = at; }
    TDateTime TimeStkPrice() const { return TimeStkPrice_; }
    int PnlXPL01_1_Count() const { return PnlXPL01_1_Count_; }

private:
    // The binding bar.
    QComboBox* cbxAccs_ = nullptr;
    QWidget* plAcc_ = nullptr;
    QLineEdit* edtStkId_ = nullptr;
    QStandardItemModel* stkIdLookup_ = nullptr;
    QCompleter* stkIdCompleter_ = nullptr;
    QComboBox* cbxMFtr_ = nullptr;
    // "查" and the ten seconds it stays locked.
    QPushButton* btnXPL_ = nullptr;
    QTimer* tmrXPL_ = nullptr;
    QPushButton* btnCopy_ = nullptr;
    QPushButton* btnTopQT_ = nullptr;
    // The product list's market. (The account shown before a change is the
    // core's bound account: a refused change shows it again.)
    TOdrMkt qtLstMkt_ = omStk;

    // Product buttons B_00..B_19, their tabs, the editor's button and the ids they bind.
    QTabBar* ts001_ = nullptr;
    QPushButton* bList_[kButtons] = {};
    QPushButton* bEdit_ = nullptr;
    QString fIDs_[kButtons];

    // The figures strip: position, margin, profit and loss, spot price.
    QWidget* PnlXPL00_GB_ = nullptr;
    QLabel* PnlXPL00_Caption_ = nullptr;
    QLabel* PnlXPL00_Text_ = nullptr;
    QLabel* PnlXPL01_0_Text_ = nullptr;
    QLabel* PnlXPL01_1_Text_ = nullptr;
    QLabel* PnlXPL02_0_Text_ = nullptr;
    QLabel* PnlXPL02_1_Text_ = nullptr;
    QLabel* L62_ = nullptr;
    QLabel* L63_ = nullptr;
    QLabel* L65_ = nullptr;
    QLabel* L66_ = nullptr;
    QWidget* P096_ = nullptr;
    QLabel* L096_ = nullptr;
    QWidget* P_CallPrice_ = nullptr;
    QLabel* L_StkPrice_ = nullptr;
    QLabel* lbMPrice_ = nullptr;
    QPushButton* b001_ = nullptr;
    // The stock information of a stock window, below the figures.
    QWidget* pnlStkInfo_ = nullptr;
    QLabel* lb_StkInfo_ = nullptr;
    // When B_001 was last used, and when the spot price was last asked.
    TDateTime Time233_ = 0;
    TDateTime TimeStkPrice_ = 0;
    // How many refreshes in a row left the profit-and-loss text as it was.
    int PnlXPL01_1_Count_ = 0;

    TfrmQuickTrade& w_;
};
