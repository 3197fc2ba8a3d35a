#pragma once
// The order-error popup (dlgQTErr, "委託錯誤窗"): the last failed order a
// quick-trade window placed, shown modally from its error button. Made once
// at start with the quick-trade area and lives to the end. Main thread.
#include "common/InstanceSlot.h"
#include "common/DateTime.h"
#include "common/widgets/FormBase.h"

class QLineEdit;
class TOdrObj;

QEL_INSTANCE_SLOT("quicktrade", TdlgQTErr, dlgQTErr)

class TdlgQTErr : public T_FrmBase {
    Q_OBJECT
public:
    // Sets the global when it is empty.
    explicit TdlgQTErr(QWidget* owner = nullptr);
    ~TdlgQTErr() override;

    // The order shown (a stock or a derivatives order) and when it was shown.
    TOdrObj* ErrOdr = nullptr;
    TDateTime aNow = 0;

    QLineEdit* edtAcc() const { return edtAcc_; }
    QLineEdit* edtStk() const { return edtStk_; }
    QLineEdit* edtBS() const { return edtBS_; }
    QLineEdit* edtPrice() const { return edtPrice_; }
    QLineEdit* edtQtyLeft() const { return edtQtyLeft_; }
    QLineEdit* edtErrMsg() const { return edtErrMsg_; }

    // Fills the boxes from ErrOdr and stamps aNow; showing runs it.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enter or Esc: closes, but not within 100 ms of showing, so the key
    // that opened the popup does not close it. True when the key was one of them.
    bool CloseKey(int key);

    QLineEdit* edtAcc_;
    QLineEdit* edtStk_;
    QLineEdit* edtBS_;
    QLineEdit* edtPrice_;
    QLineEdit* edtQtyLeft_;
    QLineEdit* edtErrMsg_;

private:
    // Holds dlgQTErr() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(dlgQTErrSlot(), this)};
};

// The program's popup; nullptr before the quick-trade area made it.
