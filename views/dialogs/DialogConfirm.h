#pragma once
// The shared confirmation: the order list's cancel question and the order
// confirmation the settings ask for. The caller fills the caption, lbMsg
// and, for an order, the detail fields, then runs it modally. One instance,
// owned by the views module. Main thread.
#include <QString>
#include "common/widgets/FormBase.h"
#include "model/trading/OdrDefs.h"

class QLabel;
class QPushButton;
class QWidget;
class TAccObj;
class TQuote;

// The detail texts of an order: account, product, side, quantity, price
// and type lines as the dialog shows them.
struct TConfirmDetail {
    QString Acc, Product, Side, Qty, Price, Type;
    bool operator==(const TConfirmDetail&) const = default;
};
// Empty product text (no detail panel) unless the object is a stock, a
// future or an option.
TConfirmDetail ConfirmDetail(const TAccObj* acc, const TQuote* obj, TBS bs, const QString& qty, const QString& price,
                             const QString& type);

class TdlgConfirm : public T_FrmBase {
    Q_OBJECT
public:
    explicit TdlgConfirm(QWidget* owner = nullptr);

    // Cleared on every close.
    bool EnHotKey = false;
    TAccObj* AccObj = nullptr;
    // A stock, future or option shows the detail panel; anything else not.
    TQuote* Obj = nullptr;
    TBS BS = bsBuy;
    QString Qty, Price, FType;

    QWidget* pl001 = nullptr;
    QWidget* pl002 = nullptr;
    QWidget* pl003 = nullptr;
    QLabel* lbMsg = nullptr;
    QLabel* bsc = nullptr;
    QLabel *lb000 = nullptr, *lb001 = nullptr, *lb002 = nullptr, *lb003 = nullptr, *lb004 = nullptr, *lb005 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
