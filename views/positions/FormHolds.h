#pragma once
// "證券庫存": the stock inventory of one securities account as the
// holdings keep it (HoldsModel.h). One instance, made on first show and only
// hidden when closed. The holdings mark it dirty (IHoldsView) and its
// two-second timer rebuilds it then. Nothing is queried or sent from here.
// Main thread.
#include <QTimer>
#include "common/widgets/FormBase.h"
#include "model/core/Services.h"
#include "views/positions/HoldsModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QTableView;
class QToolButton;
class TAcc;

class TfrmHolds : public T_FrmBase, public IHoldsView {
    Q_OBJECT
public:
    explicit TfrmHolds(QWidget* owner);
    ~TfrmHolds() override;

    // ---- IHoldsView ---------------------------------------------------------
    bool ShowsAcc(const TAcc* acc) const override;
    void SetHoldsDirty() override;

    void ReloadGridHolds();
    void OnSelectRowsChanged();
    void btnClearHoldClick();
    void SecTimerTimer();

    // The selected account; entry 0 is chosen first when none is.
    TAcc* Acc() const;
    void SetAcc(TAcc* acc);

    bool HoldsDirty = false;
    bool isReloadGridHolds = false;
    // Until an account's figures have been shown once, they show as they land.
    bool awaitFirstFigures_ = true;

    THoldsModel model;
    QTableView* GridHolds = nullptr;
    QToolButton* btnClearHold = nullptr;
    QToolButton* btnF6 = nullptr;
    QComboBox* cbxAccs = nullptr;
    QRadioButton* rbQty = nullptr;    // "單位"
    QRadioButton* rbShares = nullptr; // "股數"
    QCheckBox* cbxShowC = nullptr;
    QCheckBox* cbxShowBC = nullptr;
    QCheckBox* cbxShowBS = nullptr;
    QCheckBox* cbx1000Sep = nullptr;
    QLabel* lbV1 = nullptr;
    QLabel* lbV2 = nullptr;
    QLabel* lbV3 = nullptr;
    QLabel* lbSelectCnt = nullptr;
    QTimer SecTimer;

private:
    THoldsOptions Options() const;
    void UpdateHoldTotals();
    QList<int> SelectedRows() const;
    // A row's remaining shares make at least one lot of a listed stock.
    bool SellableRow(int row) const;
};
