/*
 * Keeps the table of accounts with their certificates, and runs the verifications that use them.
 * FormCreate builds the rows from the account lists; LoadFromIni then fills them from the login's
 * own ini file and the secret store, and SaveToIni writes them back. Order texts wait in OdrQue,
 * which ProcessFirstCA works off one at a time, while ProcessCA verifies directly. Certificates
 * are shared between rows, queue items and the edit dialog; verifying_ counts the exchanges in
 * progress, and retired_ holds replaced certificates until that count is zero.
 */
#include "shell/certs/FormEKey.h"

#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include "model/trading/AccDefs.h"
#include "common/AnsiCodec.h"
#include "common/Base64.h"
#include "shell/certs/Cert.h"
#include "shell/login/DialogLogin.h"
#include "shell/certs/DialogNewEAcc.h"
#include "shell/certs/EKeyLogin.h"
#include "common/Errors.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/Prompts.h"
#include "shell/orders/OdrTransport.h"
#include "model/core/ProgramState.h"
#include "model/market/QELDefs.h"
#include "model/core/QELGlobals.h"
#include "common/SecretStore.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"

namespace {

const QString kCertPath = QStringLiteral("CertPath");
const QString kPin = QStringLiteral("Pin");
// In the file this key holds Base64 and epwd holds plain text; in the secret store the password
// has only this name.
const QString kEKeyPwd = QStringLiteral("ekeypwd");
const QString kOldPwd = QStringLiteral("epwd");
const QString kOK = QStringLiteral("OK");
const QString kLoginPrefix = QStringLiteral("login");
const QString kCheckFailed = QStringLiteral(" 憑證檢核失敗!!!");
const QString kStockKind = QStringLiteral("證券");
const QString kFutureKind = QStringLiteral("期貨");

// The order must match the header labels set in FormCreate.
enum TCol { colNo, colAcc, colStatus, colPath, colPin, colKind, colSet, colCount };

QString ErrorText(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQelError*>(&e)) return q->text();
    return QString::fromUtf8(e.what());
}

// The keys of a section's secret lines: the e-key password, older or newer, and the PIN.
bool IsPwdKey(const QString& key)
{
    return key.compare(kOldPwd, Qt::CaseInsensitive) == 0 || key.compare(kEKeyPwd, Qt::CaseInsensitive) == 0;
}
bool IsPinKey(const QString& key) { return key.compare(kPin, Qt::CaseInsensitive) == 0; }

// A null account matches no ID, so callers may pass a row's account unchecked.
bool SameID(const TAccObj* a, const QString& id) { return a && a->ID.compare(id, Qt::CaseInsensitive) == 0; }

TfrmEKey::TSetup SetupFromMain()
{
    TfrmEKey::TSetup s;
    if (FrmMain()) {
        TMainState& state = FrmMain()->State();
        s.ExeDir = state.ExeDir;
        s.Globals = state.iniQELGlobals.get();
        if (state.iniQEL) s.EKeyUrl = TCAServer::EKeyVerifyUrl(*state.iniQEL, state.Settings.shttps);
    }
    if (dlgLogin()) s.LoginID = dlgLogin()->LoginID();
    return s;
}

} // namespace

TfrmEKey::TfrmEKey(QWidget* owner, const QString& caption) : TfrmEKey(owner, caption, SetupFromMain()) {}

TfrmEKey::TfrmEKey(QWidget* owner, const QString& caption, const TSetup& setup) : T_FrmBase(owner)
{
    if (!caption.isEmpty()) setWindowTitle(caption);
    FormCreate(setup);
    T_FrmBase::FormCreate();
}

TfrmEKey::~TfrmEKey()
{
    // An exchange still out is cancelled; its answer would find nobody.
    FCAServer.reset();
    eKeysReg_.Reset();
    instanceSlot_.Reset();
}

void TfrmEKey::FormCreate(const TSetup& setup)
{
    // Each login has its own file: LoginID "A1" gives "EKeys_A1.ini" in ExeDir.
    EKeyFile =
        std::make_unique<TWenloIni>(setup.ExeDir + QStringLiteral("EKeys_") + setup.LoginID + QStringLiteral(".ini"));
    // It may still hold the secret lines of an older version.
    EKeyFile->OwnerOnly = true;
    const TWenloIni* globals = setup.Globals;
    if (!globals) {
        ownGlobals_ = std::make_unique<TWenloIni>(setup.ExeDir + QStringLiteral("QELGlobals.ini"));
        globals = ownGlobals_.get();
    }
    FCAServer = std::make_unique<TCAServer>(this, *globals, setup.EKeyUrl);

    plEKey = new QWidget(this);
    gridEKeys = new QTableWidget(0, colCount, plEKey);
    gridEKeys->setHorizontalHeaderLabels({QString(), QStringLiteral("帳號"), QStringLiteral("狀態"),
                                          QStringLiteral("憑證路徑"), QStringLiteral("Pin"), QString(),
                                          QStringLiteral("設定")});
    gridEKeys->verticalHeader()->hide();
    gridEKeys->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridEKeys->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(gridEKeys, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { gridEKeysDblClickCell(row); });
    auto* inner = new QVBoxLayout(plEKey);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(gridEKeys);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(plEKey);

    FillRows();
    RefreshGrid();
    if (IEKeyLogin* login = EKeyLogin()) login->EnableAutoQry001();
    // Registered last, so whoever finds the table through ShellServices finds its rows and
    // verifier ready.
    if (!eKeysReg_.Active()) eKeysReg_ = TRegistration(ShellServices().EKeys, this);
}

// Stock accounts come first, then futures accounts. One person may hold both, giving two rows with
// the same ID, which is why many methods below work by ID and not by row.
void TfrmEKey::FillRows()
{
    rows_.clear();
    if (TAccList* list = AccList())
        for (qsizetype i = 0; i < list->count(); ++i) {
            TEKeyRow row;
            row.Acc = list->GetAcc(i);
            row.Kind = kStockKind;
            rows_.push_back(std::move(row));
        }
    if (TXAccList* list = XAccList())
        for (qsizetype i = 0; i < list->count(); ++i) {
            TEKeyRow row;
            row.Acc = list->GetXAcc(i);
            row.Kind = kFutureKind;
            rows_.push_back(std::move(row));
        }
}

// Can be called as often as needed: existing items and buttons are reused and only the texts
// change.
void TfrmEKey::RefreshGrid()
{
    gridEKeys->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r) {
        const TEKeyRow& row = rows_[std::size_t(r)];
        const auto set = [&](int col, const QString& text) {
            auto* item = gridEKeys->item(r, col);
            if (!item) gridEKeys->setItem(r, col, item = new QTableWidgetItem);
            item->setText(text);
        };
        set(colNo, QString::number(r + 1));
        set(colAcc, row.Acc ? row.Acc->AccNoName() : QString());
        set(colStatus, row.Status);
        set(colPath, row.CertPath);
        // The PIN stays out of the widgets; the column is hidden anyway.
        set(colPin, QString());
        set(colKind, row.Kind);
        // Created once per row, or each refresh would connect another button. It captures the row
        // number, not a reference, so it stays usable when rows_ changes; the handler checks the
        // range.
        if (!gridEKeys->cellWidget(r, colSet)) {
            auto* button = new QPushButton(QStringLiteral("設定"), gridEKeys);
            connect(button, &QPushButton::clicked, this, [this, r] { gridEKeysDblClickCell(r); });
            gridEKeys->setCellWidget(r, colSet, button);
        }
    }
    gridEKeys->resizeColumnsToContents();
    gridEKeys->setColumnHidden(colPin, true);
    gridEKeys->setColumnHidden(colKind, true);
}

const QString& TfrmEKey::EKeyFileName() const { return EKeyFile->FileName(); }

// The file name is part of the secret's name, so two logins holding the same account do not share
// a PIN or password.
QString TfrmEKey::SecretName(const QString& section, const QString& key) const
{
    return SecretKey(EKeyFile->FileName(), section, key);
}

// A null account gives -1 even when a row has no account, so LoadSection may pass either of its
// two lookups unchecked.
int TfrmEKey::RowOf(const TAccObj* acc) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (acc && rows_[i].Acc == acc) return int(i);
    return -1;
}

// The pointer is borrowed from the row. It is good until the row's certificate is dropped and no
// verification is running.
TCert* TfrmEKey::AccCert(const TAccObj* aAcc) const
{
    const int r = RowOf(aAcc);
    return r < 0 ? nullptr : rows_[std::size_t(r)].Cert.get();
}

// Finds the shared owner behind a plain pointer. Retired certificates are searched too, because a
// caller may still hold one that was replaced during a verification.
std::shared_ptr<TCert> TfrmEKey::SharedCert(const TCert* cert) const
{
    if (!cert) return nullptr;
    for (const TEKeyRow& row : rows_)
        if (row.Cert.get() == cert) return row.Cert;
    for (const auto& c : retired_)
        if (c.get() == cert) return c;
    return nullptr;
}

// Empties the row but does not destroy the certificate while verifying_ is above zero. With one
// verification running the certificate waits in retired_; with none it is released here, unless a
// queue item, another row or the dialog still shares it.
void TfrmEKey::DropCert(TEKeyRow& row)
{
    // A verification may still be using it: it goes once that returns.
    if (row.Cert) retired_.push_back(std::move(row.Cert));
    row.Cert.reset();
    if (verifying_ == 0) retired_.clear();
}

// Runs f with the count raised, so that no retired certificate goes away under it. The count is
// lowered in a destructor and thus also when f throws. Calls may nest: the count goes 1, 2, 1, 0,
// and only the outermost one clears retired_.
template <typename F>
void TfrmEKey::Verifying(F&& f)
{
    ++verifying_;
    struct TLeave {
        TfrmEKey* t;
        ~TLeave()
        {
            if (--t->verifying_ == 0) t->retired_.clear();
        }
    } leave{this};
    f();
}

// Fails each row of this ID, stock and futures alike, and puts the message in the status column.
// The PIN is cleared before saving because WriteRow removes an empty secret from the store.
void TfrmEKey::FailCertRows(const QString& aID, const QString& aMsg)
{
    for (TEKeyRow& row : rows_) {
        if (!SameID(row.Acc, aID)) continue;
        DropCert(row);
        row.Status = aMsg;
        row.CertPath.clear();
        row.Pin.clear();
    }
    SaveToIni();
    RefreshGrid();
}

// A failed save is logged and goes no further, so callers carry on with what is in memory.
void TfrmEKey::SaveEKeyFile()
{
    try {
        EKeyFile->SaveToFile();
    } catch (const std::exception& e) {
        QelLog(QStringLiteral("frmEKey.SaveEKeyFile ") + ErrorText(e));
    }
}

// ---- The verification queue --------------------------------------------------------

void TfrmEKey::NewCAOdr(const QString& aCAText, TCert* aCert)
{
    QelLog(QStringLiteral("---NewCAOdr---"));
    if (!aCert) return;
    std::shared_ptr<TCert> cert = SharedCert(aCert);
    if (!cert) {
        // Only certificates the table holds can wait in the queue.
        QelLog(QStringLiteral("NewCAOdr: certificate not in the table"));
        return;
    }
    // The item shares ownership, so the certificate still exists at its turn even if its row was
    // given another one meanwhile.
    OdrQue.push_back({aCAText, std::move(cert), nullptr});
}

void TfrmEKey::NewCAOdr(const QString& aCAText, TXAcc* aXAcc)
{
    QelLog(QStringLiteral("---NewCAOdr---"));
    // The account is queued as a plain pointer and must outlive the item.
    if (aXAcc) OdrQue.push_back({aCAText, nullptr, aXAcc});
}

// Returns whether a verification was started, not whether it passed; the outcome arrives later
// through CAEnded.
bool TfrmEKey::ProcessFirstCA()
{
    // One verification of the queue at a time: the items behind it wait
    // their turn in their order.
    if (OdrQue.empty() || queueVerifying_) return false;
    // Copied now, because the move below takes the text out of the front item.
    const QString text = OdrQue.front().Text;
    QelLog(QStringLiteral("TfrmEKey.ProcessCA ") + text);
    // The item leaves the queue now but keeps its certificate until the end.
    auto taken = std::make_shared<TCAItem>(std::move(OdrQue.front()));
    OdrQue.pop_front();
    // This points into the taken item without owning the certificate. The callback holds the item,
    // which keeps the certificate alive until the answer has been handled.
    const TCAObj obj = taken->Cert ? TCAObj(taken->Cert.get()) : TCAObj(taken->XAcc);
    // Both are set before the exchange starts, so the callback can undo them whenever it comes.
    // The count is managed by hand here because the exchange outlasts this method, which Verifying
    // could not cover.
    queueVerifying_ = true;
    ++verifying_;
    // Remembered so that CAEnded can tell whether anything reported an error while the
    // verification ran.
    const unsigned errsBefore = AddErrCount();
    FCAServer->VerifyAsync(obj, text, [this, taken, errsBefore](std::exception_ptr failure) {
        // Cleared before ChkPThread is called, so that a ProcessFirstCA made from there is not
        // turned away as busy.
        queueVerifying_ = false;
        CAEnded(taken->Text, failure, errsBefore);
        if (--verifying_ == 0) retired_.clear();
        // The next item's turn.
        if (!OdrQue.empty())
            if (IOdrTransport* t = OdrTransport()) t->ChkPThread();
    });
    return true;
}

// Logs the outcome and returns true for success. With errsBefore at 3 and the count still 3,
// nobody has reported the failure and AddErr does so; at 4 it has been reported and is only
// logged.
bool TfrmEKey::CAEnded(const QString& aCAText, std::exception_ptr failure, unsigned errsBefore)
{
    if (!failure) {
        QelLog(QStringLiteral("CA OK - TEXT= ") + aCAText);
        return true;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("CA FAIL -") + ErrorText(e) + QStringLiteral(" TEXT= ") + aCAText;
        QelLog(text);
        // A refused order text must not pass unseen; the server's own
        // refusal may already have said so.
        if (AddErrCount() == errsBefore) AddErr(text);
    } catch (...) {
        QelLog(QStringLiteral("CA FAIL - TEXT= ") + aCAText);
    }
    return false;
}

// Verifies before returning. With ShowErr a failure is thrown as ECertError and the caller must
// tell the person; without it CAEnded reports the failure and the result is false.
bool TfrmEKey::ProcessCA(const QString& aCAText, const TCAObj& aObj, bool ShowErr)
{
    QelLog(QStringLiteral("TfrmEKey.ProcessCA ") + aCAText);
    // The item leaves the queue now but keeps its certificate until the end.
    TCAItem taken;
    // A text such as "login=A123" leaves the queue alone. For other texts the front item is taken
    // without comparing its text, so the caller must pass the text of the front item.
    if (!aCAText.startsWith(kLoginPrefix) && !OdrQue.empty()) {
        taken = std::move(OdrQue.front());
        OdrQue.pop_front();
    }
    const unsigned errsBefore = AddErrCount();
    try {
        Verifying([&] { FCAServer->Verify(aObj, aCAText); });
        QelLog(QStringLiteral("CA OK - TEXT= ") + aCAText);
        return true;
    } catch (const std::exception& e) {
        if (!ShowErr) return CAEnded(aCAText, std::current_exception(), errsBefore);
        const QString text = QStringLiteral("CA FAIL -") + ErrorText(e) + QStringLiteral(" TEXT= ") + aCAText;
        QelLog(text);
        throw ECertError(text);
    }
}

// Failures of the check leave here as exceptions, with the verification count already lowered
// again.
void TfrmEKey::DWQFSCheckCA(TAccObj* aObj, TCert* aCert)
{
    Verifying([&] { FCAServer->DWQFSCheckCA(aObj, aCert); });
}

// ---- The file ---------------------------------------------------------------------

void TfrmEKey::ReadSecrets(const QString& section, QString& pin, QString& pwd)
{
    QStringList keys;
    EKeyFile->ReadSection(section, &keys);
    const auto has = [&](const QString& key) {
        return std::any_of(keys.begin(), keys.end(),
                           [&](const QString& k) { return k.compare(key, Qt::CaseInsensitive) == 0; });
    };
    const bool oldPwd = has(kOldPwd), newPwd = has(kEKeyPwd), filePin = has(kPin);
    if (oldPwd) pwd = EKeyFile->ReadString(section, kOldPwd, QString());
    else if (newPwd) pwd = DecodeBase64(EKeyFile->ReadString(section, kEKeyPwd, QString()).toLatin1());
    if (filePin) pin = EKeyFile->ReadString(section, kPin, QString());

    ISecretStore& store = SecretStore();
    // Forgets what an earlier load kept, or WriteRow could bring back lines that no longer apply.
    oldLines_.erase(section);
    if (oldPwd || newPwd || filePin) {
        // Older files held them: into the keychain, and out of the file only
        // once the keychain has them, or the next start would have lost them.
        const bool pwdTaken = !(oldPwd || newPwd) || pwd.isEmpty() || store.Write(SecretName(section, kEKeyPwd), pwd);
        // An absent or empty line counts as taken without a write, since dropping it loses
        // nothing.
        const bool pinTaken = !filePin || pin.isEmpty() || store.Write(SecretName(section, kPin), pin);
        TOldLines kept;
        QStringList values;
        EKeyFile->ReadSectionValues(section, &values);
        for (const QString& line : values) {
            // Only the first "=" separates: "Pin=12=3" has the key "Pin" and the value "12=3".
            // Without one, indexOf gives -1 and left(-1) returns the whole line as the key.
            const QString key = line.left(line.indexOf(u'='));
            const bool isPwd = IsPwdKey(key), isPin = IsPinKey(key);
            if (isPwd && !pwdTaken) kept.PwdLines << line;
            if (isPin && !pinTaken) kept.PinLines << line;
        }
        if (!pwdTaken) kept.Pwd = pwd;
        if (!pinTaken) kept.Pin = pin;
        if (pwdTaken || pinTaken) {
            // The section is rebuilt from the lines read above. If the password was taken but the
            // PIN refused, the password lines are left out and CertPath and Pin are written back.
            EKeyFile->EraseSection(section);
            for (const QString& line : values) {
                const qsizetype eq = line.indexOf(u'=');
                const QString key = line.left(eq);
                if ((IsPwdKey(key) && pwdTaken) || (IsPinKey(key) && pinTaken)) continue;
                EKeyFile->WriteString(section, key, eq < 0 ? QString() : line.mid(eq + 1));
            }
            SaveEKeyFile();
        }
        if (pwdTaken && pinTaken)
            QelLog(QStringLiteral("frmEKey.LoadFromIni ") + section + QStringLiteral(" secrets moved to the keychain"));
        else {
            QelLog(QStringLiteral("frmEKey.LoadFromIni ") + section
                   + QStringLiteral(" the keychain did not take the secrets; the file keeps them"));
            // SaveToIni erases each section, so WriteRow needs this copy to put the refused lines
            // back.
            oldLines_[section] = kept;
        }
    }
    // The store is asked only for what the file lacked; a secret found in neither place becomes an
    // empty string.
    if (!oldPwd && !newPwd) pwd = store.Read(SecretName(section, kEKeyPwd)).value_or(QString());
    if (!filePin) pin = store.Read(SecretName(section, kPin)).value_or(QString());
}

// One login per ID is enough: the stock and futures accounts of one person are queued once.
// Without a gateway session nothing is queued.
void TfrmEKey::QueueEKeyLogin(TAccObj* acc)
{
    IEKeyLogin* login = EKeyLogin();
    if (!acc || !login) return;
    TAccObjList& list = login->AccObjList();
    for (qsizetype i = 0; i < list.count(); ++i)
        if (TAccObj* queued = list.GetAcc(i); queued && queued->ID == acc->ID) return;
    list.AddAcc(acc);
}

// Applies one section of the file to the accounts it names, which may be a stock account, a
// futures account or both. The password reaches the accounts even when no certificate can be
// loaded. A failure is reported here and does not stop LoadFromIni from going on to the next
// section.
void TfrmEKey::LoadSection(const QString& S)
{
    // Stock accounts are looked up by the first six characters: section "1234567" searches for
    // "123456".
    TAcc* acc = AccList() ? AccList()->FindAccNo6(S.left(6)) : nullptr;
    TXAcc* xacc = nullptr;
    if (TXAccList* xaccs = XAccList())
        xacc = IsMoskEdition() ? xaccs->FindAccNo7(ToAccNo7(S)) : xaccs->FindXAcc(FtrBranchId, S);
    if (!acc && !xacc) {
        QelLog(QStringLiteral("frmEKey.LoadFromIni proc ") + S + QStringLiteral(" not Assigned"));
        return;
    }
    QString pin, pwd;
    ReadSecrets(S, pin, pwd);
    // Assigned even when empty, so that no earlier password lingers in the accounts.
    for (TAccObj* a : {static_cast<TAccObj*>(acc), static_cast<TAccObj*>(xacc)})
        if (a) a->epwd = pwd;

    if (!pwd.isEmpty()) {
        if (IsRolkEdition()) {
            QueueEKeyLogin(acc);
            QueueEKeyLogin(xacc);
        }
        if (IsDemo)
            for (TAccObj* a : {static_cast<TAccObj*>(acc), static_cast<TAccObj*>(xacc)})
                if (a) a->logined = true;
    }

    const QString path = EKeyFile->ReadString(S, kCertPath, QString());
    // The futures account, if found, gives the ID for loading the certificate and the name in
    // messages; the row is looked up by the stock account first.
    TAccObj* shown = xacc ? static_cast<TAccObj*>(xacc) : acc;
    int r = RowOf(acc);
    if (r < 0) r = RowOf(xacc);
    if (path.isEmpty() || r < 0) return;
    TEKeyRow& row = rows_[std::size_t(r)];
    try {
        if (pin.isEmpty()) {
            // Nothing to log in with: the person sets it again in the dialog.
            QelLog(QStringLiteral("frmEKey.LoadFromIni ") + S + QStringLiteral(" no Pin"));
        } else if (!IsDemo) {
            // Held locally until each account found has passed. If one is refused, the exception
            // skips the replacement below and the row keeps the certificate it had.
            auto cert = std::make_shared<TCert>(path, pin, shown->ID);
            for (TAccObj* a : {static_cast<TAccObj*>(acc), static_cast<TAccObj*>(xacc)}) {
                if (!a) continue;
                if (IsMoskEdition()) DWQFSCheckCA(a, cert.get());
                else ProcessCA(QStringLiteral("login=") + a->ID, cert.get(), true);
                a->CertDate = cert->ValidTo();
                a->CertID = cert->IdNo();
            }
            DropCert(row);
            row.Cert = std::move(cert);
        }
        // Loading a certificate does not by itself mark the row OK: one of the accounts must be
        // logged in. In this method only the demo branch sets that flag directly.
        for (TAccObj* a : {static_cast<TAccObj*>(acc), static_cast<TAccObj*>(xacc)}) {
            if (!a || !a->logined) continue;
            row.Status = kOK;
            a->ekeyed = true;
        }
        if (row.Status != kOK) QelLog(QStringLiteral("NG = ") + shown->AccNoName());
        // Also set when there was no PIN, so the path is still shown and is kept at the next save.
        row.CertPath = path;
        row.Pin = pin;
    } catch (const std::exception& e) {
        const QString text = kCheckFailed + ErrorText(e);
        if (IsMoskEdition()) row.Status = text;
        const QString shownText = QStringLiteral("證券帳號:") + shown->AccNo + u' ' + shown->Name() + u' ' + text;
        QelLog(shownText);
        if (!IsDemo2) {
            if (IsMoskEdition()) AddErr(shownText);
            else Prompts().ShowMessage(shownText);
        }
        for (TAccObj* a : {static_cast<TAccObj*>(acc), static_cast<TAccObj*>(xacc)})
            if (a) a->ekeyed = false;
    }
}

// The grid is refreshed once, after all sections have been applied to rows_.
void TfrmEKey::LoadFromIni()
{
    QelLog(QStringLiteral("frmEKey.LoadFromIni Start"));
    QStringList sections;
    EKeyFile->ReadSections(&sections);
    for (const QString& S : sections) LoadSection(S);
    RefreshGrid();
    QelLog(QStringLiteral("frmEKey.LoadFromIni End"));
}

// Writes one row under its account number: the path to the file, the PIN and password to the
// secret store. row.Acc must not be null; both SaveToIni methods check this first.
void TfrmEKey::WriteRow(const TEKeyRow& row)
{
    const QString section = row.Acc->AccNo;
    EKeyFile->WriteString(section, kCertPath, row.CertPath);
    ISecretStore& store = SecretStore();
    auto old = oldLines_.find(section);
    // A secret the keychain refused stays in the file only in the lines an
    // older version wrote there, and only while it is still that secret: a
    // new one is never written in the clear.
    const auto keep = [&](const QString& key, const QString& secret, QString* was, QStringList* lines) {
        // An empty secret is removed from the store, so clearing a field also deletes what was
        // saved.
        const bool taken = secret.isEmpty() ? store.Remove(SecretName(section, key))
                                            : store.Write(SecretName(section, key), secret);
        if (!was || lines->isEmpty()) return;
        // If the kept PIN was "1111" and the store now refuses "2222", the old lines are forgotten
        // and neither value goes to the file. If it refuses "1111" again, the old lines are
        // written back.
        if (taken || secret != *was) {
            lines->clear();
            was->clear();
            return;
        }
        for (const QString& line : *lines) {
            const qsizetype eq = line.indexOf(u'=');
            EKeyFile->WriteString(section, line.left(eq), eq < 0 ? QString() : line.mid(eq + 1));
        }
    };
    // Points into oldLines_, so the entry may be erased only after both secrets have been handled.
    TOldLines* o = old == oldLines_.end() ? nullptr : &old->second;
    keep(kPin, row.Pin, o ? &o->Pin : nullptr, o ? &o->PinLines : nullptr);
    keep(kEKeyPwd, row.Acc->epwd, o ? &o->Pwd : nullptr, o ? &o->PwdLines : nullptr);
    if (o && o->PinLines.isEmpty() && o->PwdLines.isEmpty()) oldLines_.erase(old);
    SaveEKeyFile();
}

// Rebuilds the file from the rows. The erasing also drops sections whose account is no longer in
// the table; refused secret lines survive it in oldLines_. With no rows the file stays deleted.
void TfrmEKey::SaveToIni()
{
    QStringList sections;
    EKeyFile->ReadSections(&sections);
    for (const QString& s : sections) EKeyFile->EraseSection(s);
    QFile::remove(EKeyFile->FileName());
    for (const TEKeyRow& row : rows_) {
        if (!row.Acc) {
            QelLog(QStringLiteral("frmEKey.SaveToIni ") + row.CertPath + QStringLiteral("not found"));
            continue;
        }
        WriteRow(row);
    }
}

// Writes only the rows of this account's ID and leaves the other sections as they are.
void TfrmEKey::SaveToIni(const TAccObj* bAcc)
{
    if (!bAcc) return;
    for (const TEKeyRow& row : rows_)
        if (row.Acc && SameID(row.Acc, bAcc->ID)) WriteRow(row);
}

// Clears the password of each row with this ID; saving then removes it from the secret store as
// well. The awaited login is cleared even for a null account, or the session would go on waiting
// for a reply.
void TfrmEKey::FailKey(TAccObj* aAcc)
{
    if (aAcc) {
        for (TEKeyRow& row : rows_) {
            if (!row.Acc) continue;
            if (SameID(row.Acc, aAcc->ID)) row.Acc->epwd.clear();
            else QelLog(QStringLiteral("frmEKey.FailKey = ") + aAcc->ID + QStringLiteral("<>") + row.Acc->ID);
        }
        SaveToIni(aAcc);
    }
    if (IEKeyLogin* login = EKeyLogin()) login->ClearF001Acc();
}

// ---- Editing one row ------------------------------------------------------------

void TfrmEKey::gridEKeysDblClickCell(int aRow)
{
    if (aRow < 0 || aRow >= int(rows_.size()) || !rows_[std::size_t(aRow)].Acc) return;
    // The new dialog registers itself in its slot, so dlgNewEAcc() finds it from here on and later
    // edits reuse it.
    if (!dlgNewEAcc()) new TdlgNewEAcc(parentWidget());
    TEKeyRow& row = rows_[std::size_t(aRow)];
    if (IsRolkEdition() && dlgLogin()) row.Acc->epwd = dlgLogin()->LoginPW();
    // The PIN is offered only along with a loaded certificate; otherwise it has to be typed again.
    dlgNewEAcc()->Prepare(row.Acc, row.Cert, row.CertPath, row.Cert ? row.Pin : QString());
    const int result = dlgNewEAcc()->exec();
    // After exec() only the row number is used, and both methods check it again, because the table
    // may have changed while the dialog was open.
    if (result == QDialog::Accepted)
        AcceptRow(aRow, dlgNewEAcc()->Cert, dlgNewEAcc()->edtCertPath->text(), dlgNewEAcc()->edtPin->text());
    else if (result == TdlgNewEAcc::AbortResult) DeleteRow(aRow);
    // The dialog lives on after closing, and its reference would keep a replaced or deleted
    // certificate alive.
    dlgNewEAcc()->Cert.reset();
}

// Gives the result to each row with the same ID: after editing a stock account, the holder's
// futures row shares the certificate, PIN, password and login state.
void TfrmEKey::AcceptRow(int aRow, const std::shared_ptr<TCert>& aCert, const QString& aPath, const QString& aPin)
{
    if (aRow < 0 || aRow >= int(rows_.size()) || !rows_[std::size_t(aRow)].Acc) return;
    TAccObj* acc = rows_[std::size_t(aRow)].Acc;
    acc->ekeyed = true;
    acc->logined = true;
    for (TEKeyRow& row : rows_) {
        if (!row.Acc || (row.Acc != acc && !SameID(row.Acc, acc->ID))) continue;
        if (row.Acc != acc) {
            row.Acc->epwd = acc->epwd;
            row.Acc->logined = true;
            row.Acc->ekeyed = true;
            row.Acc->CertID = acc->CertID;
            row.Acc->CertDate = acc->CertDate;
        }
        // Accepting the certificate a row already has must not retire it, hence the comparison.
        if (row.Cert != aCert) DropCert(row);
        row.Cert = aCert;
        row.Status = kOK;
        row.CertPath = aPath;
        row.Pin = aPin;
    }
    QelLog(QStringLiteral("frmEKey.gridEKeysDblClickCell"));
    SaveToIni();
    RefreshGrid();
}

// Unlike AcceptRow this changes the chosen row alone; other rows of the same ID keep their
// certificate. The emptied PIN makes SaveToIni remove the stored one.
void TfrmEKey::DeleteRow(int aRow)
{
    if (aRow < 0 || aRow >= int(rows_.size()) || !rows_[std::size_t(aRow)].Acc) return;
    TEKeyRow& row = rows_[std::size_t(aRow)];
    DropCert(row);
    row.Status.clear();
    row.CertPath.clear();
    row.Pin.clear();
    row.Acc->ekeyed = false;
    row.Acc->logined = false;
    QelLog(QStringLiteral("frmEKey.gridEKeysDblClickCell"));
    SaveToIni();
    RefreshGrid();
}

// Changes only the status shown; the account's flags and the file stay as they are.
void TfrmEKey::SetRowOK(int aRow)
{
    if (aRow < 0 || aRow >= int(rows_.size())) return;
    rows_[std::size_t(aRow)].Status = kOK;
    RefreshGrid();
}
