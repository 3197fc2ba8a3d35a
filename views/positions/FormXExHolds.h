#pragma once
// "外期未平倉": the open foreign-futures records of one derivatives account,
// one row each or one row per product (XExHoldsModel.h), with a live price,
// the difference and the floating P&L that a one-second timer keeps
// current, and the account's three foreign margin figures. The records
// come from the foreign-account query, which every show and account change
// sends; its reply reaches the window through XExHoldsAcc and
// ReloadGridXExHolds. One instance, made at login (or on first show) and
// only hidden when closed; it stays on top. Main thread.
#include <QTimer>
#include <functional>
#include "common/InstanceSlot.h"
#include "common/widgets/FormBase.h"
#include "views/ViewParts.h"
#include "shell/orders/OdrViews.h"
#include "views/positions/XExHoldsModel.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;
class QToolButton;
class TWenloIni;
class TXAcc;

class TfrmXExHolds;

QEL_INSTANCE_SLOT("views", TfrmXExHolds, frmXExHolds)

class TfrmXExHolds : public T_FrmBase, public IXExHoldsView {
    Q_OBJECT
public:
    // iniClient: "User/Client.ini" [FormXHolds], the placement; iniConfig:
    // "User/config.ini" [GEXHOLD] and [GEXHOLD_1], the column widths;
    // exeDir: the program folder, ending in "/". Either store may be
    // nullptr: nothing read or stored.
    TfrmXExHolds(QWidget* owner, TWenloIni* iniClient, TWenloIni* iniConfig, const QString& exeDir);
    ~TfrmXExHolds() override;

    // ---- What the foreign-account reply asks -------------------------------
    // The account the window shows (nullptr when there is none).
    TXAcc* XExHoldsAcc() const { return XAcc(); }
    // Both grids, the margin figures and the update time from the account's
    // records; nothing while the window is hidden.
    void ReloadGridXExHolds();

    // ---- IXExHoldsView ------------------------------------------------------
    // A foreign-futures order changed: the summary again.
    void UpdateXOdr(TXOdr* aXOdr) override;

    TXAcc* XAcc() const;
    // Selects the account (nothing when Value is nullptr) and empties the grids.
    void WriteXAcc(TXAcc* Value);
    void SG01Snd();
    void ClearXHolds();
    // The column widths into "User/config.ini"; also what the program
    // saves at exit.
    void SaveGridIni();
    void LoadGridIni();
    // The hidden detail columns; grid nullptr: both grids.
    void AfterGridSize(QTableView* grid);

    void btn862Click();
    void cbxAccsChange();
    void CB_001Change();
    void btnSaveClick();
    void btnAutoSizeClick();
    // The 閃電 button of a data row of either grid.
    void GridXHoldsButtonClick(QTableView* grid, int row);
    // The one-second step on the grid in view.
    void tmr_ExHoldSalPriceTimer();

    // What the window asks of others; tests put their own.
    std::function<void(TXAcc*)> QueryExHold;
    // A foreign-account reply read from a file, taken for the account.
    std::function<void(const QByteArray&, TXAcc*)> LoadExHoldReply;

    TXExHoldsModel detail;
    TXExSumModel summary;
    QComboBox* cbxAccs = nullptr;
    QComboBox* CB_001 = nullptr; // "顯示全部明細" / "同商品併單"
    QToolButton* btnXPLRefresh = nullptr;
    QLineEdit* ed_XPL_mrnet = nullptr;
    QLineEdit* ed_XPL_balnord = nullptr;
    QLineEdit* ed_XPL_baln = nullptr;
    QToolButton* btnAutoSize = nullptr;
    QToolButton* btnSave = nullptr;
    QLabel* lbUpdateTime = nullptr;
    QLabel* pl001 = nullptr;
    QStackedWidget* NB = nullptr;
    QTableView* GridXHolds = nullptr;
    QTableView* SG01 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    QTimer tmr_ExHoldSalPrice;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void InitSG01Headers();
    void ApplyRowLayout(QTableView* grid);
    // Toggles Show and writes the placement to the window store.
    void btnNewFormClick();
    void WritePlacement();
    void SaveClientIni();
    QTableView* VisibleGrid() const;
    TXExGridModel* ModelOf(QTableView* grid);

    TWenloIni* iniClient_;
    TFiguresBar figures_;
    TWenloIni* iniConfig_;
    QString exeDir_;

    // Holds frmXExHolds() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmXExHoldsSlot(), this)};
};
