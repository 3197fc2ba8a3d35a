#pragma once
// "保證金查詢": the margin and profit-and-loss statement of one derivatives
// account, one currency at a time (XPLStatement.h), in a standard grid and
// a compact one. Queries on "查詢" and on a chosen period, takes the replies
// queued by the gateway one per 100 ms tick, stores the account's figures
// and hands them to the quick-trade windows and "內期未平倉"; "一鍵最佳化"
// sends the one-key combination. One instance, made at login and only
// hidden when closed; it stays on top. Main thread.
#include <QTimer>
#include <functional>
#include "common/DateTime.h"
#include "common/InstanceSlot.h"
#include "common/widgets/FormBase.h"
#include "views/positions/FormRTXHolds.h"
#include "views/margin/XPLGridModel.h"
#include "views/margin/XPLStatement.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;
class QTableView;
class QToolButton;
class TWenloIni;
class TXAcc;

class TfrmXPL;

QEL_INSTANCE_SLOT("views", TfrmXPL, frmXPL)

class TfrmXPL : public T_FrmBase, public IXPLWindow {
    Q_OBJECT
public:
    // iniClient: "User/Client.ini" [frmXPL], [FormXPL] (nullptr: nothing
    // read or stored). plFile: "損益.ini" of the login, rolled to today;
    // empty for none.
    TfrmXPL(QWidget* owner, TWenloIni* iniClient, const QString& plFile);
    ~TfrmXPL() override;

    TXAcc* XAcc() const { return FXAcc; }
    TXAcc* XPLAcc() const override { return FXAcc; }
    void WriteXAcc(TXAcc* Value);

    // One reply of the gateway: AccNo6, U+F8F8, the lines (CR LF apart).
    void AddXPL(const QString& entry);
    void ReloadGridXPL(const QStringList& lines);
    void ClearXPL();
    void InitGridXPL();
    void cbxCurrencyChange();
    void CBxLockChange();
    void cbReQueryChange();
    void cbxDispChange();
    // +1 "放大", -1 "縮小" (not below 8 points).
    void Zoom(int step);
    void btn218Click();
    void btn233Click();
    void Timer1Timer();
    void tmr_AutoXPLTimer();
    void FillSummaryGrid();

    // The day roll of "損益.ini": yesterday's figure kept when the day
    // changed. False when the file could not be written.
    static bool RollPLDay(const QString& plFile, TDateTime now);

    // What the window asks of others; tests put their own.
    std::function<void(TXAcc*, TDateTime)> GetXPL;
    std::function<void(TXAcc*)> Get233;
    std::function<bool()> Logined;
    // Orders of the accounts need their certificates.
    std::function<bool()> CertRequired;
    // The one-key combination's text to sign with the account's certificate.
    std::function<void(TXAcc*, const QString&)> SignCA;
    std::function<QString()> CompanyID;
    // The main bar's clock text.
    std::function<QString()> ClockText;

    // [Params] of "QELGlobals.ini".
    int Delay233 = 3;
    QString AutoXPLID;
    // The program folder, for the demo statement file.
    QString ExeDir;

    TPLTable Table = TPLTable::B1;
    QList<QByteArray> FList;
    TDateTime Time233 = 0;
    TDateTime TimeReQuery = 0;
    QStringList XPLLists;
    bool LockLoad = false;

    TXPLGridModel gridModel;
    TXPLGridModel sumModel;
    QToolButton* btn218 = nullptr;
    QLabel* lbCurrency = nullptr;
    QToolButton* btnNewForm = nullptr;
    QToolButton* btn233 = nullptr;
    QLabel* LReQuery = nullptr;
    QToolButton* btmZoomOut = nullptr; // "放大"
    QToolButton* btnZoomIn = nullptr;  // "縮小"
    QLabel* lbXPLName = nullptr;
    QComboBox* cbxCurrency = nullptr;
    QCheckBox* CBxLock = nullptr;
    QComboBox* cbReQuery = nullptr;
    QComboBox* cbxDisp = nullptr;
    QLabel* lbUpdateTime = nullptr;
    QStackedWidget* NB = nullptr;
    QTableView* GridXPL = nullptr;
    QTableView* SG01 = nullptr;
    QTimer Timer1;
    QTimer tmr_AutoXPL;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TPLOptions Options() const;
    void InitSummaryGrid();
    void SizeGrid(QTableView* grid);
    void ApplyFont(QTableView* grid, TXPLGridModel& model, const QFont& font, int rowHeight);
    void SavePlacement();

    TWenloIni* iniClient_;
    TXAcc* FXAcc = nullptr;
    QString lastCountdown_;

    // Holds frmXPL() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmXPLSlot(), this)};
};
