#pragma once
// "內期未平倉查詢": the open domestic futures and options positions of one
// account exactly as the gateway's position query (219) reports them, one
// row per open fill, or merged per instrument (XHoldsModel.h). One
// instance, made on first show (or from "User/iniPos.ini" at login) and
// only hidden when closed; it stays on top. A snapshot: only a query or a
// reply the gateway handlers deliver changes it. While it lives it is the
// futures positions view the fill handling marks (OdrViews().XHolds).
// Main thread.
#include <QString>
#include <QStringList>
#include <functional>
#include "common/InstanceSlot.h"
#include "common/Registration.h"
#include "common/widgets/FormBase.h"
#include "shell/orders/OdrViews.h"
#include "views/positions/XHoldsModel.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QStackedWidget;
class QTableView;
class QToolButton;
class TWenloIni;
class TXAcc;

class TfrmXHolds;

QEL_INSTANCE_SLOT("views", TfrmXHolds, frmXHolds)

class TfrmXHolds : public T_FrmBase, public IXHoldsView {
    Q_OBJECT
public:
    // iniUser: "User/User.ini" [FormXHolds] for the placement and the Show
    // toggle; iniConfig: "User/config.ini" [GXHOLD] for the column widths
    // (either may be nullptr: nothing stored). linkUrl: the page behind the
    // edition-0 link (empty: no link).
    TfrmXHolds(QWidget* owner, TWenloIni* iniUser, TWenloIni* iniConfig = nullptr, const QString& linkUrl = QString());
    ~TfrmXHolds() override;

    // ---- What the gateway's replies reach --------------------------------------
    // The selected account; nullptr when none.
    TXAcc* XAcc() const;
    // Every data row of both grids gone, the update time emptied.
    void ClearXHolds();
    // The rows from 219 lines (decoded text, cut by their code-page bytes);
    // nothing without an account.
    void ReloadGridXHolds(const QStringList& a219List);

    // ---- IXHoldsView ----------------------------------------------------------
    // The fill handling marks the window; each query clears the mark.
    void SetNeedUpdate() override { FNeedUpdate = true; }
    bool NeedUpdate() const { return FNeedUpdate; }

    // Selects the account (when not nullptr and not already selected) and
    // clears both grids.
    void WriteXAcc(TXAcc* Value);
    void SG01Snd();
    // Hides (width 0) the columns the site does not show.
    void loadxholdcolsize();

    void btn219Click();
    void cbxAccsChange();
    void CB_001Change();
    void btnNewFormClick();
    void btnSaveClick();
    void btnAutoSizeClick();
    void pl001Click();
    // [GXHOLD] C0 to C14 from the grid's widths.
    void GridXHoldsEndColumnSize();
    // The 平倉 buttons and "Greeks存檔" send nothing.
    void GridXHoldsButtonClick(int) {}
    void SG01ButtonClick(int) {}
    void btnGreeksClick() {}

    // What the window asks of others; tests put their own. GetXHold sends
    // the position query; Random(n) gives 0 to n - 1 for the demo lines.
    std::function<void(TXAcc*)> GetXHold;
    std::function<int(int)> Random;

    TXHoldsModel model;
    QToolButton* btn219 = nullptr;
    QComboBox* CB_001 = nullptr;
    QComboBox* cbxAccs = nullptr;
    QToolButton* btnGreeks = nullptr;
    QToolButton* btnAutoSize = nullptr;
    QToolButton* btnNewForm = nullptr;
    QToolButton* btnSave = nullptr;
    QLabel* lbUpdateTime = nullptr;
    QLabel* pl001 = nullptr;
    QStackedWidget* NB = nullptr;
    QTableView* GridXHolds = nullptr;
    QTableView* SG01 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AutoSize(QTableView* grid);
    void SumWidths();
    void SavePlacement();
    void HeaderClicked(QTableView* grid, int column);

    TWenloIni* iniUser_;
    TWenloIni* iniConfig_;
    QString linkUrl_;
    bool FNeedUpdate = false;
    // Set while the window sizes columns itself: only the user's resizing is stored.
    bool sizing_ = false;
    bool userResized_ = false;

private:
    // Holds frmXHolds() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmXHoldsSlot(), this)};
};
