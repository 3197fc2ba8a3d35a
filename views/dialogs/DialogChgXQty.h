#pragma once
// The reduce-quantity dialog of the order list: the caller sets the two
// texts and the quantity left, runs it modally and reads sedtQty's text.
// It only warns above the quantity left. One instance, owned by the views
// module. Main thread.
#include <QString>
#include "common/widgets/FormBase.h"

class QLabel;
class QPushButton;
class QSpinBox;

// "注意取消數量 已大於 可取消數量( " + text + " > " + left + ")" when the
// entered number (0 when unreadable) is above left; else empty.
QString ChgXQtyWarning(const QString& text, int qtyXLeft);

class TdlgChgXQty : public T_FrmBase {
    Q_OBJECT
public:
    explicit TdlgChgXQty(QWidget* owner = nullptr);

    int QtyXLeft = 0;
    QLabel* lbChgMsg = nullptr;
    QLabel* lbChgQty = nullptr;
    QSpinBox* sedtQty = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* LMDButton2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
