#pragma once
// "委託成交回報": the order list window. One instance, made on first show
// and only hidden when closed; it stays on top. The rows live in the list
// model (XOdrsModel.h); the window holds the grid, the filter bar and the
// actions that follow the selection, and registers itself as the order
// list the order hub and the report handlers push to. Main thread.
#include <QString>
#include "common/Registration.h"
#include "common/widgets/FormBase.h"
#include "shell/orders/OdrViews.h"
#include "views/XOdrsModel.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QTableView;
class QToolButton;
class QWidget;
class TAcc;
class TAccObj;
class TWenloIni;
class TXAcc;

class TfrmXOdrs;
inline TfrmXOdrs* frmXOdrs = nullptr;

class TfrmXOdrs : public T_FrmBase, public IXOdrsView {
    Q_OBJECT
public:
    // iniUser: "User/User.ini" for the placement (may be nullptr).
    TfrmXOdrs(QWidget* owner, TWenloIni* iniUser);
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
    QAction *actF3 = nullptr, *actF4 = nullptr, *actF5 = nullptr, *actF6 = nullptr, *actF7 = nullptr, *actF8 = nullptr,
            *actF11 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetAccObj(TAccObj* obj);
    void ApplyRowHeights(int first, int last);
    void HeaderClicked(int section);

    TWenloIni* iniUser_ = nullptr;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool placed_ = false;
};
