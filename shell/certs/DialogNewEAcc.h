#pragma once
// TdlgNewEAcc: one account's certificate and e-key password. The person
// picks the certificate, checks it (it must belong to the account's holder
// and pass the certificate login) and may have the e-key password checked
// by the gateway; OK needs a checked certificate and a logged-in account.
#include "common/InstanceSlot.h"
#include <QString>
#include <memory>
#include "common/widgets/FormBase.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TAccObj;
class TCert;
class TdlgCertPath;
class TdlgNewEAcc;

QEL_INSTANCE_SLOT("shell", TdlgNewEAcc, dlgNewEAcc)

class TdlgNewEAcc : public T_FrmBase {
    Q_OBJECT
public:
    // The result of "刪除" (OK and cancel are Accepted and Rejected).
    static constexpr int AbortResult = 3;

    explicit TdlgNewEAcc(QWidget* owner, const QString& caption = QString());
    ~TdlgNewEAcc() override;

    // Before showing: the account, its certificate (may be null), path and PIN.
    void Prepare(TAccObj* acc, const std::shared_ptr<TCert>& cert, const QString& path, const QString& pin);
    // What activation shows: the account's number, name and e-key password.
    void FormActivate();

    void btnSelFileClick();
    // Loads the certificate of the path and PIN for the account and runs
    // its certificate login; a failure drops it.
    void btnCheckCertClick();
    // The typed e-key password goes to the gateway's e-key login.
    void btnLoginClick();
    // Login state label and what may be pressed.
    void UpdateState();

    TAccObj* AccObj = nullptr;
    std::shared_ptr<TCert> Cert;

    QLineEdit* edtAccNo = nullptr;
    QLabel* lbAccName = nullptr;
    QLabel* lbLogin = nullptr;
    QLabel* lbPath = nullptr;
    QLineEdit* edtCertPath = nullptr;
    QPushButton* btnSelFile = nullptr;
    QLineEdit* edtPin = nullptr;
    QPushButton* btnCheckCert = nullptr;
    QLabel* lbIdNo = nullptr;
    QLabel* lbSerialNo = nullptr;
    QLabel* lbValid = nullptr;
    QLineEdit* edtpwd = nullptr;
    QPushButton* btnLogin = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnDelete = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Fail(const QString& text);
    std::unique_ptr<TdlgCertPath> certPath_;

private:
    // Holds dlgNewEAcc() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(dlgNewEAccSlot(), this)};
};
