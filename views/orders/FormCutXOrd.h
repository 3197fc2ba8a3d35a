#pragma once
// The split-order settings: the most lots one futures order and one options
// order may carry, over "User/CutXOrd.ini". The order entry asks GetQty and
// splits a larger quantity; the quick-trade settings dialog hosts the panel
// plCutXOrd and calls LoadToIni when it opens and SaveToIni on OK. Made once
// after login, owned by the main window. Main thread.
#include "common/InstanceSlot.h"
#include <QString>
#include <memory>
#include "common/widgets/FormBase.h"

class QCheckBox;
class QLineEdit;
class QMenu;
class QTableWidget;
class TQuote;
class TWenloIni;

class TfrmCutXOrd;

QEL_INSTANCE_SLOT("views", TfrmCutXOrd, frmCutXOrd)

class TfrmCutXOrd : public T_FrmBase {
    Q_OBJECT
public:
    static constexpr int kMaxFtrQty = 100;
    static constexpr int kMaxOptQty = 200;

    // file: the settings file; loaded at once.
    TfrmCutXOrd(QWidget* owner, const QString& file);
    ~TfrmCutXOrd() override;

    // The most lots per order of the product; INT_MAX when its orders are
    // not split. From the values last loaded or saved, so edits the dialog
    // has not confirmed never change how orders split.
    int GetQty(TQuote* aQuote) const;
    // The file into the controls.
    void LoadToIni();
    // The controls into the file, only when every check passes; each failed
    // check shows its message. False keeps the dialog open.
    bool SaveToIni();

    // The grid menu's delete: asks, then removes the current row.
    void DeleteRow();

    QWidget* plCutXOrd = nullptr;
    QCheckBox* cbxChkFtr = nullptr;
    QLineEdit* edtFtr = nullptr;
    QCheckBox* cbxChkOpt = nullptr;
    QLineEdit* edtOPT = nullptr;
    // The per-contract rows: kept and saved, never consulted.
    QTableWidget* grid = nullptr;
    QMenu* gridMenu = nullptr;

private:
    // A box or an edit changed; checked: the box that was just checked.
    void ControlChanged(QCheckBox* checked);
    void EnableEdits();

    QString file_;
    std::unique_ptr<TWenloIni> iniCutXOrd;
    int ftrQty_ = 0; // 0: not split
    int optQty_ = 0;
    bool loading_ = false;

private:
    // Holds frmCutXOrd() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmCutXOrdSlot(), this)};
};
