#pragma once
// The account and product part of a price-ladder window: the account combo,
// the product entry and its look-up, the month combo, the margin query with
// its lock, copy and always-on-top, the product buttons and their tabs, and
// the strip of the account's figures above the ladder, with what the window
// keeps of them between events. The window holds one; the widgets are its
// children. Main thread.
#include <QString>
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
class TAccObj;

struct TQuickTradeAccountPanel {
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
};
