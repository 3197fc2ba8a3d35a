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
class TAccObj;
class TXAcc;
class TfrmQuickTrade;

struct TQuickTradeAccountPanel {
    explicit TQuickTradeAccountPanel(TfrmQuickTrade& window) : w_(window) {}

    // ---- The figures strip ----------------------------------------------------------------
    // Made at creation, above the ladder.
    void BuildPanels(QBoxLayout* layout);
    // The stock holding text of a stock window.
    void UpdateCanUse();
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

    // The binding bar.
    QComboBox* cbxAccs = nullptr;
    QWidget* plAcc = nullptr;
    QLineEdit* edtStkId = nullptr;
    QStandardItemModel* stkIdLookup = nullptr;
    QCompleter* stkIdCompleter = nullptr;
    QComboBox* cbxMFtr = nullptr;
    // "查" and the ten seconds it stays locked.
    QPushButton* btnXPL = nullptr;
    QTimer* tmrXPL = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnTopQT = nullptr;
    // The account bound before the last change, and the product list's market.
    TAccObj* oldAcc = nullptr;
    TOdrMkt qtLstMkt = omStk;

    // Product buttons B_00..B_19, their tabs, the editor's button and the ids they bind.
    QTabBar* ts001 = nullptr;
    QPushButton* bList[20] = {};
    QPushButton* bEdit = nullptr;
    QString fIDs[20];

    // The figures strip: position, margin, profit and loss, spot price.
    QWidget* PnlXPL00_GB = nullptr;
    QLabel* PnlXPL00_Caption = nullptr;
    QLabel* PnlXPL00_Text = nullptr;
    QLabel* PnlXPL01_0_Text = nullptr;
    QLabel* PnlXPL01_1_Text = nullptr;
    QLabel* PnlXPL02_0_Text = nullptr;
    QLabel* PnlXPL02_1_Text = nullptr;
    QLabel* L62 = nullptr;
    QLabel* L63 = nullptr;
    QLabel* L65 = nullptr;
    QLabel* L66 = nullptr;
    QWidget* P096 = nullptr;
    QLabel* L096 = nullptr;
    QWidget* P_CallPrice = nullptr;
    QLabel* L_StkPrice = nullptr;
    QLabel* lbMPrice = nullptr;
    QPushButton* b001 = nullptr;
    // When B_001 was last used, and when the spot price was last asked.
    TDateTime Time233 = 0;
    TDateTime TimeStkPrice = 0;
    // How many refreshes in a row left the profit-and-loss text as it was.
    int PnlXPL01_1_Count = 0;

private:
    TfrmQuickTrade& w_;
};
