#pragma once
// "內期未平倉": for one derivatives account and its sub-accounts, every
// instrument held or traded today with yesterday's position, working
// orders, today's fills, the position, the valuation price, the average
// cost and the floating profit and loss (RTXHoldsModel.h). One instance,
// made on first show and only hidden when closed; it stays on top. The
// trading records mark it dirty (IRTXHoldsView) and its 1.5-second timer
// rebuilds it then, else refreshes the prices. Main thread.
#include <QTimer>
#include <functional>
#include "common/DateTime.h"
#include "common/widgets/FormBase.h"
#include "views/ViewParts.h"
#include "model/core/Services.h"
#include "views/positions/RTXHoldsModel.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class QWidget;
class TWenloIni;
class TXAcc;

// The margin window as this window asks it: the account it shows.
class IXPLWindow {
public:
    virtual ~IXPLWindow() = default;
    virtual TXAcc* XPLAcc() const = 0;
};

class TfrmRTXHolds : public T_FrmBase, public IRTXHoldsView {
    Q_OBJECT
public:
    // iniUser: "User/User.ini" [FormRTXHolds]; iniConfig: "User/config.ini"
    // [GRTXHOLD] (either may be nullptr: nothing read or stored).
    TfrmRTXHolds(QWidget* owner, TWenloIni* iniUser, TWenloIni* iniConfig = nullptr);
    ~TfrmRTXHolds() override;

    // ---- IRTXHoldsView ------------------------------------------------------
    TXAcc* XAcc() const override;
    void SetDirty(bool dirty) override { FDirty = dirty; }
    bool Dirty() const { return FDirty; }

    // Selects the account's entry and rebuilds; then the margin figures.
    void WriteXAcc(TXAcc* Value);
    void ReloadAll();
    void RefreshPrices();
    void ApplyDispMode();
    // The summary boxes from the account's margin figures; chg empties them.
    void UpdateXPL(TXAcc* aXAcc, bool chg);

    void Timer1Timer();
    void btnXPLRefreshClick();
    void LMDSpeedButton3Click();
    void LMDSpeedButton2Click();
    void Zoom(int step);
    void btnExportClick();
    // The 閃電 action of a data row.
    void gridButtonClick(int row);
    // The diagnostic of the right-hand panel's double click.
    void LMDSimplePanel3DblClick();

    // What the window asks of others; tests put their own.
    std::function<void(TXAcc*, TDateTime)> GetXPL;
    std::function<void(TXAcc*)> GetXHold;
    std::function<bool()> Logined;
    // The margin window once it exists.
    IXPLWindow* XPLWindow = nullptr;

    bool BoolWidths = false;
    TRTXHoldsModel model;
    QComboBox* cbxAccs = nullptr;
    QComboBox* cbxDisp = nullptr;
    QCheckBox* CB_001 = nullptr; // "已出清庫存"
    QCheckBox* CB_002 = nullptr; // "不顯結算到期"
    QLineEdit* ed_XPL1 = nullptr;
    QLineEdit* ed_XPL2 = nullptr;
    QLineEdit* ed_XPL3 = nullptr;
    QToolButton* btnXPLRefresh = nullptr;
    QToolButton* LMDSpeedButton2 = nullptr; // "E雷達"
    QToolButton* btnZoomIn = nullptr;
    QToolButton* btmZoomOut = nullptr;
    QToolButton* btnExport = nullptr;
    QToolButton* LMDSpeedButton1 = nullptr; // "欄寬"
    QWidget* LMDSimplePanel3 = nullptr;
    QTableView* grid = nullptr;
    QLabel* stsbar1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    QTimer Timer1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitGridHeaders();
    void LoadColWidths();
    void SaveColWidths();
    void SavePlacement();
    void ApplyRows();
    void ApplyFont(int size, int rowHeight);
    TRTXOptions Options() const;

    TWenloIni* iniUser_;
    TFiguresBar figures_;
    TWenloIni* iniConfig_;
    bool FDirty = false;
    int fontSize_ = 10;
    int rowHeight_ = 20;
};
