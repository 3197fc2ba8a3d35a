#pragma once
// "委託成交回報": the order list window. One instance, made on first show
// and only hidden when closed; it stays on top. The rows live in the list
// model (XOdrsModel.h); the window holds the grid, the filter bar, the
// column layout over "User/config.ini" [GridXOdrs] with its column and
// filter menu, the zoom, the export and the actions that follow the
// selection, and registers itself as the order list the order hub and the
// report handlers push to. Main thread.
#include "common/InstanceSlot.h"
#include <QString>
#include <functional>
#include "common/DateTime.h"
#include "common/Registration.h"
#include "common/widgets/FormBase.h"
#include "model/trading/AccDefs.h"
#include "shell/orders/OdrViews.h"
#include "views/orders/XOdrsModel.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QMenu;
class QPoint;
class QRadioButton;
class QSpinBox;
class QTableView;
class QTimer;
class QToolButton;
class QWidget;
class TAcc;
class TAccObj;
class TWenloIni;
class TXAcc;

class TfrmXOdrs;

struct TOdrDialogs;

QEL_INSTANCE_SLOT("views", TfrmXOdrs, frmXOdrs)

class TfrmXOdrs : public T_FrmBase, public IXOdrsView {
    Q_OBJECT
public:
    // iniUser: "User/User.ini" for the placement, zoom and check boxes;
    // iniConfig: "User/config.ini" for the column layout (either may be
    // nullptr: nothing read or stored).
    TfrmXOdrs(QWidget* owner, TWenloIni* iniUser, TWenloIni* iniConfig = nullptr);
    ~TfrmXOdrs() override;

    // ---- The order list as the hub and the reports reach it ----------------
    bool FShowing() const override;
    void UpdateOdr(TOdr* aOdr) override { model.UpdateOdr(aOdr); }
    void UpdateXOdr(TXOdr* aXOdr) override { model.UpdateXOdr(aXOdr); }
    bool InsertTopXOdr(TXOdr* aXOdr) override { return model.InsertTopXOdr(aXOdr); }
    bool RemoveRow(TXOdr* aXOdr) override { return model.RemoveRow(aXOdr); }
    void InsertTopRow(TXOdr* aXOdr) override { model.InsertTopRow(aXOdr); }

    // ---- The list -----------------------------------------------------------
    void ReloadGridXOdrs(bool KeepSelection) { model.ReloadGridXOdrs(KeepSelection); }
    // Time of the reload in L002, every column filter cleared, all reloaded.
    void ShowAllXOdrs();
    // The actions that follow the selection.
    void OnSelectRowsChanged();
    // The quick filters as the filter bar has them, then ShowAllXOdrs.
    void QuickFilterChanged();

    // After the settings dialog and on show: "整戶全刪" as the settings say,
    // the row heights.
    void InitGridXOdrs();

    // ---- Column layout ------------------------------------------------------
    // [GridXOdrs] in key order, or every kind in kind order when def or
    // nothing is stored (then sized to content); a stored layout empties
    // the list. Every filter value goes with the old columns.
    void LoadGridXOdrsCols(bool def);
    // [GridXOdrs] rewritten: each column in display order with its width.
    void SaveGridXOdrsCols();
    void ResetGridXOdrs();
    // Every column to its content plus 10; then saved.
    void AutoSizeCol();
    // "隱藏" is checked and one account chosen.
    bool isHideAcc() const;

    // ---- Menus and clicks ---------------------------------------------------
    // A right press on a column (model column) opens its menu at globalPos.
    void GridXOdrsMouseDown(Qt::MouseButton button, int column, const QPoint& globalPos);
    // A value item of the filter menu (its data: the column kind).
    void MenuFilterClick(QAction* item);
    void HideColumn(int column);
    // A column of the kind before model column `column`.
    void InsertColumn(int column, TXOdrColItem kind);
    void GridXOdrsDblClickCell(int row, int column);
    void GridXOdrsButtonClick(int row, int column);
    // "放大" (+1) and "縮小" (-1).
    void Zoom(int step);
    // "明細 F2": the fills window shown or hidden.
    void ToggleXMats();
    // The grid saved under the name made to end ".xlsx"; false on failure.
    bool ExportGridXOdrs(const QString& fileName);

    // The order of the one selected row, else nullptr.
    TXOdr* SelectedXOdr() const;
    TOdr* SelectedOdr() const;
    // The chosen account entry's object (nullptr for "全部帳戶").
    TAccObj* AccObj() const;
    TAcc* Acc() const;
    TXAcc* XAcc() const;
    // Chooses the entry holding the account; nullptr is ignored.
    void SetAcc(TAcc* acc);
    void SetXAcc(TXAcc* xacc);

    TXOdrsModel model;
    QTableView* GridXOdrs = nullptr;
    QComboBox* cbxAccs = nullptr;
    QRadioButton *rb101 = nullptr, *rb102 = nullptr, *rb103 = nullptr, *rb104 = nullptr, *rb105 = nullptr;
    QCheckBox *cb001 = nullptr, *cb002 = nullptr;
    QWidget* pnl_ordmkt = nullptr;
    QCheckBox *cb_Stk = nullptr, *cb_Ftr = nullptr, *cb_Opt = nullptr, *cb_ExFtr = nullptr;
    QCheckBox *cb301 = nullptr, *cb302 = nullptr;
    QToolButton* btnSelAll = nullptr;
    QToolButton* btnAllShow = nullptr;
    QToolButton* btnOdrMkt = nullptr;
    QToolButton* btnReloadOdrs = nullptr;
    QToolButton *btnHideErr = nullptr, *btnHideCanceled = nullptr, *btnHideNonSA = nullptr, *btnHideDealed = nullptr;
    QLabel* L002 = nullptr;
    QAction *actF2 = nullptr, *actF3 = nullptr, *actF4 = nullptr, *actF5 = nullptr, *actF6 = nullptr, *actF7 = nullptr,
            *actF8 = nullptr, *actF11 = nullptr;
    QToolButton* btnAllDel = nullptr;
    QToolButton *btnCancelXOdr = nullptr, *LMDSpeedButton2 = nullptr, *LMDSpeedButton5 = nullptr, *btnF2 = nullptr;
    QToolButton *btnZoomIn = nullptr, *btmZoomOut = nullptr, *LMDSpeedButton3 = nullptr, *btnExport = nullptr,
                *btnAutoSize = nullptr;
    QCheckBox* cb003 = nullptr;
    // The auto-refresh: kept hidden and inert.
    QWidget* pnlUpdate = nullptr;
    QCheckBox* cb201 = nullptr;
    QSpinBox* sedtDefUpdate = nullptr;
    QLabel* L001 = nullptr;
    QTimer* UpdateTimer = nullptr;
    int DefUpdateCnt = 0;
    QFileDialog* SaveDialog1 = nullptr;

    // The column menu; pmFilterTag is the model column it was opened on.
    QMenu* pmFilter = nullptr;
    QAction* miHideCol = nullptr;
    QMenu* miInsertCol = nullptr;
    QAction* R1 = nullptr;
    int pmFilterTag = 0;
    // The day lists of the value items; nothing fills them.
    TTodayList TodayAccs, TodayIds, TodayNames, TodayBSs, TodaySources;
    // The error detail of an "E48" order; by default the gateway's 308.
    std::function<void(TXOdr*)> Get308;

    // ---- Order actions (FormXOdrsActions.cpp) ----------------------------------
    // "刪單 F4": every selected cancellable order; "改價 F5" and "改量 F8":
    // the one selected order. Each request takes its own sequence number.
    void actF4Execute();
    void actF5Execute();
    void actF8Execute();
    // "整戶全刪" as [Config] SAllDel says: -1 the chosen account, 0 all.
    void btnAllDelClick();
    void AllDel(TXAcc* aXAcc);
    void AllDel();
    // The mass cancels of the hidden buttons.
    void btnCancelAllNoDealedClick();
    void btnCancelAllAClick();
    void CancelAllBClick();
    void CancelAllTClick();
    // The dialogs the actions show (the views module's); none: no action asks.
    TOdrDialogs* Dialogs = nullptr;
    // The program clock at the last accepted F4 (0 before the first).
    TDateTime LastCancelTime = 0;
    QToolButton *btnCancelAllNoDealed = nullptr, *btnCancelAllA = nullptr, *CancelAllB = nullptr, *CancelAllT = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The actions' handlers and the hidden buttons (FormXOdrsActions.cpp).
    void ConnectActions();
    void SetAccObj(TAccObj* obj);
    void ApplyColumnWidths();
    void ApplyGridFont(const QFont& font, int rowHeight);
    void BuildFilterMenu(TXOdrCol& col);
    void WritePlacement();
    void ColumnMoved(int logical, int oldVisual, int newVisual);
    void ApplyRowHeights(int first, int last);
    // The account and product columns widen to a text of the rows that does not fit.
    void FitTextColumns(int first, int last);
    void HeaderClicked(int section);

    TWenloIni* iniUser_ = nullptr;
    TWenloIni* iniConfig_ = nullptr;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool placed_ = false;
    bool arranging_ = false; // the window moves columns itself

private:
    // Holds frmXOdrs() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmXOdrsSlot(), this)};
};
