#pragma once
// The quantity dialog of the quick-trade quantity buttons ("Quick Trade
// 委託數量設定"): one spin edit of 1 to 9999 and OK / Cancel. Made once with
// the quick-trade area at start and lives to the end. Main thread.
#include "common/InstanceSlot.h"
#include "common/widgets/FormBase.h"

class QSpinBox;

QEL_INSTANCE_SLOT("quicktrade", TdlgQuickTradeQty, dlgQuickTradeQty)

class TdlgQuickTradeQty : public T_FrmBase {
    Q_OBJECT
public:
    explicit TdlgQuickTradeQty(QWidget* owner = nullptr);
    ~TdlgQuickTradeQty() override;

    QSpinBox* sedtQty() const { return sedtQty_; }

    // Shown modally starting at start (kept within 1..9999); true with the
    // number chosen when the person confirmed.
    bool Execute(int start, int& chosen);

private:
    QSpinBox* sedtQty_;

private:
    // Holds dlgQuickTradeQty() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(dlgQuickTradeQtySlot(), this)};
};
