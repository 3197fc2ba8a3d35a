#pragma once
// The three web views over TfrmWebBase: the risk view "E雷達" and the
// domestic and foreign account reconciliations. The program makes them at
// start; they live until the end. Main thread.
#include "common/InstanceSlot.h"
#include "views/web/FormWebBase.h"

class QShowEvent;

// "E雷達": the risk view of a derivatives account ([Params] ERadarurl).
class TfrmWeb_ERadar;

QEL_INSTANCE_SLOT("views", TfrmWeb_ERadar, frmWeb_ERadar)

class TfrmWeb_ERadar : public TfrmWebBase {
    Q_OBJECT
public:
    explicit TfrmWeb_ERadar(QWidget* owner = nullptr);
    ~TfrmWeb_ERadar() override;

    // The account box refilled with aXAcc chosen (the first when nullptr or
    // not listed), the window shown or brought to the front, the page opened.
    void ERadarShow(const TXAcc* aXAcc);
    void ERadarRefresh(QString& aUrl);

private:
    // Holds frmWeb_ERadar() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmWeb_ERadarSlot(), this)};
};

// The reconciliations: shown, they refill the account box, choose its first
// account and open the page; focus coming back from the browser opens
// nothing.
class TfrmWebQry : public TfrmWebBase {
    Q_OBJECT
public:
    using TfrmWebBase::TfrmWebBase;

protected:
    void showEvent(QShowEvent* event) override;
    // The page of the chosen account at base; nothing without one.
    void AccountRefresh(const QString& base, QString& aUrl);
};

// "內期帳務沖銷" ([Params] XQryurl).
class TfrmWeb_XQry;

QEL_INSTANCE_SLOT("views", TfrmWeb_XQry, frmWeb_XQry)

class TfrmWeb_XQry : public TfrmWebQry {
    Q_OBJECT
public:
    explicit TfrmWeb_XQry(QWidget* owner = nullptr);
    ~TfrmWeb_XQry() override;
    void XQryRefresh(QString& aUrl);

private:
    // Holds frmWeb_XQry() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmWeb_XQrySlot(), this)};
};

// "外期帳務沖銷" ([Params] EXQryurl).
class TfrmWeb_EXQry;

QEL_INSTANCE_SLOT("views", TfrmWeb_EXQry, frmWeb_EXQry)

class TfrmWeb_EXQry : public TfrmWebQry {
    Q_OBJECT
public:
    explicit TfrmWeb_EXQry(QWidget* owner = nullptr);
    ~TfrmWeb_EXQry() override;
    void EXQryRefresh(QString& aUrl);

private:
    // Holds frmWeb_EXQry() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmWeb_EXQrySlot(), this)};
};

// Brings a shown view to the front; shows a hidden one.
void ShowWebView(TfrmWebBase* view);
