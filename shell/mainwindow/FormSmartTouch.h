#pragma once
// The conditional-order test window: shows the XML of a sample server-side
// conditional order.
#include "common/InstanceSlot.h"
#include "common/widgets/FormBase.h"

class QPushButton;

class TfrmSmartTouch;

// The sample: an "ord" element and six "priceitem" conditions.
QString SmartTouchSampleXml();

QEL_INSTANCE_SLOT("shell", TfrmSmartTouch, frmSmartTouch)

class TfrmSmartTouch : public T_FrmBase {
    Q_OBJECT
public:
    explicit TfrmSmartTouch(QWidget* owner = nullptr);
    ~TfrmSmartTouch() override;

    // Shows the sample's XML text.
    void btn_testClick();

    QPushButton* btn_test = nullptr;

private:
    // Holds frmSmartTouch() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmSmartTouchSlot(), this)};
};
