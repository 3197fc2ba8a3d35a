/*
 * Edits the certificate and e-key password of one account. Prepare hands in the account,
 * certificate, path and PIN; the two check buttons then write their results straight into the
 * account object, while the accepted certificate stays in Cert for the caller to collect after
 * exec(). UpdateState derives the login label and the enabled buttons from that shared state, so
 * it runs after each change to it. The certificate check goes through frmEKey(), which must exist,
 * and its failures come back as exceptions.
 */
#include "shell/certs/DialogNewEAcc.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include "model/trading/AccDefs.h"
#include "shell/certs/Cert.h"
#include "shell/certs/DialogCertPath.h"
#include "shell/certs/EKeyLogin.h"
#include "common/Errors.h"
#include "shell/certs/FormEKey.h"
#include "shell/mainwindow/Prompts.h"
#include "model/core/QELGlobals.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"

namespace {

// EQelError carries its text as a QString; the what() of other exceptions is read as UTF-8.
QString ErrorText(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQelError*>(&e)) return q->text();
    return QString::fromUtf8(e.what());
}

} // namespace

TdlgNewEAcc::TdlgNewEAcc(QWidget* owner, const QString& caption) : T_FrmBase(owner)
{
    setWindowTitle(caption.isEmpty() ? QStringLiteral("憑證設定") : caption);
    edtAccNo = new QLineEdit(this);
    edtAccNo->setMaxLength(7);
    edtAccNo->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,7}")), edtAccNo));
    edtAccNo->setEnabled(false);
    lbAccName = new QLabel(this);
    lbLogin = new QLabel(this);
    lbPath =
        new QLabel(SignMode() == TSignMode::Control ? QStringLiteral("憑證檔案") : QStringLiteral("憑證路徑"), this);
    edtCertPath = new QLineEdit(this);
    btnSelFile = new QPushButton(QStringLiteral("選取檔案"), this);
    edtPin = new QLineEdit(this);
    edtPin->setEchoMode(QLineEdit::Password);
    btnCheckCert = new QPushButton(QStringLiteral("檢查憑證"), this);
    lbIdNo = new QLabel(this);
    lbSerialNo = new QLabel(this);
    lbValid = new QLabel(this);
    edtpwd = new QLineEdit(this);
    edtpwd->setEchoMode(QLineEdit::Password);
    edtpwd->setMaxLength(20);
    btnLogin = new QPushButton(QStringLiteral("登入檢核"), this);
    btnOK = new QPushButton(QStringLiteral("確定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnDelete = new QPushButton(QStringLiteral("刪除"), this);

    auto* grid = new QGridLayout(this);
    int r = 0;
    grid->addWidget(new QLabel(QStringLiteral("帳號"), this), r, 0);
    grid->addWidget(edtAccNo, r, 1);
    grid->addWidget(lbAccName, r, 2);
    grid->addWidget(lbLogin, r++, 3);
    grid->addWidget(lbPath, r, 0);
    grid->addWidget(edtCertPath, r, 1, 1, 2);
    grid->addWidget(btnSelFile, r++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Pin"), this), r, 0);
    grid->addWidget(edtPin, r, 1, 1, 2);
    grid->addWidget(btnCheckCert, r++, 3);
    grid->addWidget(lbIdNo, r++, 1, 1, 3);
    // Room for the longest serial a certificate may carry (20 bytes in hex),
    // so checking one does not widen the dialog past where it stands.
    lbSerialNo->setMinimumWidth(lbSerialNo->fontMetrics().horizontalAdvance(QString(40, u'D')));
    grid->addWidget(lbSerialNo, r++, 1, 1, 3);
    grid->addWidget(lbValid, r++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("電子密碼"), this), r, 0);
    grid->addWidget(edtpwd, r, 1, 1, 2);
    grid->addWidget(btnLogin, r++, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnDelete);
    grid->addLayout(buttons, r, 0, 1, 4);

    connect(btnSelFile, &QPushButton::clicked, this, &TdlgNewEAcc::btnSelFileClick);
    connect(btnCheckCert, &QPushButton::clicked, this, &TdlgNewEAcc::btnCheckCertClick);
    connect(btnLogin, &QPushButton::clicked, this, &TdlgNewEAcc::btnLoginClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Ends exec() with 3, so the caller can tell a deletion from a plain cancel.
    connect(btnDelete, &QPushButton::clicked, this, [this] { done(AbortResult); });
    connect(edtCertPath, &QLineEdit::textChanged, this, &TdlgNewEAcc::UpdateState);
    connect(edtPin, &QLineEdit::textChanged, this, &TdlgNewEAcc::UpdateState);
    FormCreate();
}

// The slot is given up first, so dlgNewEAcc() does not return a dialog whose members are being
// destroyed.
TdlgNewEAcc::~TdlgNewEAcc() { instanceSlot_.Reset(); }

// The account and certificate are set before the texts: setText fires textChanged, and UpdateState
// then reads both. The certificate labels are cleared because they describe only a check made in
// this session of the dialog.
void TdlgNewEAcc::Prepare(TAccObj* acc, const std::shared_ptr<TCert>& cert, const QString& path, const QString& pin)
{
    AccObj = acc;
    Cert = cert;
    edtCertPath->setText(path);
    edtPin->setText(pin);
    lbIdNo->clear();
    lbSerialNo->clear();
    lbValid->clear();
    FormActivate();
}

void TdlgNewEAcc::FormActivate()
{
    edtAccNo->setText(AccObj ? AccObj->AccNo : QString());
    lbAccName->setText(AccObj ? AccObj->Name() : QString());
    edtpwd->setText(AccObj ? AccObj->epwd : QString());
    edtCertPath->setFocus();
    UpdateState();
}

// Each showing reads the account again, so a password or login state changed since Prepare is
// picked up. Path and PIN are left as they stand.
void TdlgNewEAcc::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    FormActivate();
}

// Checking needs an account, a path and a PIN. OK needs both halves: a certificate without a
// login, or a login without a certificate, leaves it disabled.
void TdlgNewEAcc::UpdateState()
{
    const bool logined = AccObj && AccObj->logined;
    lbLogin->setText(logined ? QStringLiteral("已登入") : QStringLiteral("未登入"));
    btnCheckCert->setEnabled(AccObj && !edtCertPath->text().isEmpty() && !edtPin->text().isEmpty());
    btnOK->setEnabled(Cert && logined);
}

void TdlgNewEAcc::btnSelFileClick()
{
    // The two control modes take a certificate file; library mode takes the folder that holds it.
    if (FSCAPI || DWQFSCAPI) {
        QFileDialog dlgCertFile(this);
        dlgCertFile.setDefaultSuffix(QStringLiteral("pfx"));
        dlgCertFile.setNameFilter(QStringLiteral("PFX (*.pfx *.p12);;* (*)"));
        dlgCertFile.setFileMode(QFileDialog::ExistingFile);
        if (dlgCertFile.exec() == QDialog::Accepted && !dlgCertFile.selectedFiles().isEmpty())
            edtCertPath->setText(dlgCertFile.selectedFiles().first());
        return;
    }
    // Made on first use and kept, so a later opening still stands at the folder chosen last.
    if (!certPath_) certPath_ = std::make_unique<TdlgCertPath>(this);
    if (certPath_->exec() == QDialog::Accepted) edtCertPath->setText(certPath_->SelectedPath());
}

void TdlgNewEAcc::Fail(const QString& text)
{
    QelLog(text);
    // Second-broker mode reports through AddErr and does not stop the person with a message box.
    if (DWQFSCAPI) AddErr(text);
    else Prompts().ShowMessage(text);
}

void TdlgNewEAcc::btnCheckCertClick()
{
    if (!AccObj) return;
    // Dropped before anything can fail, so the mismatch return and the catch both leave OK
    // disabled. Cert is set again only at the end, after the certificate login has passed.
    Cert.reset();
    try {
        auto cert = std::make_shared<TCert>(edtCertPath->text(), edtPin->text(), AccObj->ID);
        lbIdNo->setText(cert->IdNo());
        lbSerialNo->setText(cert->ShortSerialNo());
        lbValid->setText(cert->ValidFrom() + QStringLiteral(" to ") + cert->ValidTo());
        AccObj->CertID = cert->IdNo();
        AccObj->CertDate = cert->ValidTo();
        if (DWQFSCAPI) AccObj->epwd = edtPin->text();
        // Case does not matter here: a certificate for "a123" belongs to the account holder
        // "A123".
        if (cert->IdNo().compare(AccObj->ID, Qt::CaseInsensitive) != 0) {
            const QString text = QStringLiteral("憑證非該帳號所屬 (身份證號不同)!!  ") + AccObj->ID.toUpper()
                                 + QStringLiteral(" <> ") + cert->IdNo().toUpper();
            QelLog(text);
            Prompts().ShowMessage(text);
            edtCertPath->setFocus();
            UpdateState();
            return;
        }
        // Both calls report a refusal by throwing, so the lines after them run only for an
        // accepted certificate. The "login=" prefix also keeps ProcessCA from taking an item off
        // the verification queue.
        if (frmEKey()) {
            if (DWQFSCAPI) frmEKey()->DWQFSCheckCA(AccObj, cert.get());
            else frmEKey()->ProcessCA(QStringLiteral("login=") + AccObj->ID, cert.get(), true);
        } else {
            throw ECertError(QStringLiteral("frmEKey"));
        }
        AccObj->logined = true;
        Cert = std::move(cert);
    } catch (const std::exception& e) {
        Cert.reset();
        Fail(QStringLiteral("憑證檢核失敗!!!") + ErrorText(e));
    }
    UpdateState();
}

// Stores the typed password and puts the account on the gateway's login list without waiting for
// the reply. Only the demo marks it logged in at once; otherwise OK stays disabled until logined
// is set elsewhere and UpdateState runs again.
void TdlgNewEAcc::btnLoginClick()
{
    if (!AccObj) return;
    AccObj->epwd = edtpwd->text();
    if (IEKeyLogin* login = EKeyLogin()) login->AccObjList().AddAcc(AccObj);
    if (IsDemo) AccObj->logined = true;
    UpdateState();
}
