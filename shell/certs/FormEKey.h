#pragma once
// TfrmEKey: the certificates, PINs and e-key passwords of every account of
// the login in one table, kept per login ID in "EKeys_" + login ID + ".ini"
// in the program folder, and the queue of signed texts the certificate
// server verifies. The file keeps the certificate paths only: PINs and
// e-key passwords live in the system keychain, and without one they are
// not remembered (lines an older version wrote stay until the keychain
// takes them). Made after login when External is on; frmEKey is nil
// otherwise. Main thread.
#include "common/InstanceSlot.h"
#include <QString>
#include <QStringList>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <vector>
#include "shell/certs/CAServer.h"
#include "common/widgets/FormBase.h"
#include "shell/ShellServices.h"

class QTableWidget;
class QWidget;
class TAccObj;
class TCert;
class TWenloIni;
class TXAcc;
class TfrmEKey;

QEL_INSTANCE_SLOT("shell", TfrmEKey, frmEKey)

class TfrmEKey : public T_FrmBase, public ICertTable, public IEKeyTable {
    Q_OBJECT
public:
    // Where the table keeps its file and asks the certificate server.
    struct TSetup {
        QString ExeDir; // with a trailing "/"
        QString LoginID;
        const TWenloIni* Globals = nullptr; // "QELGlobals.ini"
        QString EKeyUrl;                    // library mode's verification address
    };
    // From the main window and the login dialog.
    TfrmEKey(QWidget* owner, const QString& caption = QString());
    TfrmEKey(QWidget* owner, const QString& caption, const TSetup& setup);
    ~TfrmEKey() override;

    // One account row. Rows of one holder may share a certificate; a row
    // keeps its certificate alive as long as it holds it.
    struct TEKeyRow {
        TAccObj* Acc = nullptr;
        std::shared_ptr<TCert> Cert;
        QString Status; // "OK", empty or a failure text
        QString CertPath;
        QString Pin;  // in memory only
        QString Kind; // "證券" or "期貨"
    };
    const std::vector<TEKeyRow>& Rows() const { return rows_; }
    const QString& EKeyFileName() const;
    // The keychain name of a secret of an account's section ("Pin", "ekeypwd").
    QString SecretName(const QString& section, const QString& key) const;

    // ---- ICertTable, IEKeyTable ------------------------------------------------
    TCert* AccCert(const TAccObj* aAcc) const override;
    void FailCertRows(const QString& aID, const QString& aMsg) override;
    void SaveEKeyFile() override;

    // ---- The verification queue -------------------------------------------------
    // Queues a text with the certificate that signs it (nil queues nothing).
    void NewCAOdr(const QString& aCAText, TCert* aCert);
    // Queues a text signed with the account's certificate (the 233 request).
    void NewCAOdr(const QString& aCAText, TXAcc* aXAcc);
    qsizetype OdrQueCount() const { return qsizetype(OdrQue.size()); }
    // A queued text waits and none of the queue is being verified.
    bool CAReady() const { return !OdrQue.empty() && !queueVerifying_; }
    // A text of the queue is being verified.
    bool QueueVerifying() const { return queueVerifying_; }
    // Verifies a text. Unless it is a login ("login..."), the first queued
    // item goes first (the caller passes that item). A failure returns false
    // after its log and one error-list line, or with ShowErr raises ECertError.
    bool ProcessCA(const QString& aCAText, const TCAObj& aObj, bool ShowErr);
    // The order worker's pass: starts verifying the first queued item
    // (ShowErr false); its outcome is logged when the server's answer is
    // back, and the worker is then woken for the next item. False when the
    // queue is empty or one of it is still being verified.
    bool ProcessFirstCA();
    // The second broker's certificate login of one account.
    void DWQFSCheckCA(TAccObj* aObj, TCert* aCert);
    TCAServer& CAServer() { return *FCAServer; }

    // ---- The file -----------------------------------------------------------------
    // Reads the file, moves secrets that older versions kept in it into the
    // keychain (they leave the file only once the keychain has them), and
    // logs in every stored certificate that has its PIN.
    void LoadFromIni();
    // Rewrites the whole file from the rows.
    void SaveToIni();
    // Writes the rows of every account of bAcc's holder.
    void SaveToIni(const TAccObj* bAcc);
    // The gateway refused bAcc's e-key login: every account of the holder
    // forgets its e-key password.
    void FailKey(TAccObj* aAcc);

    // ---- Editing one row (index into Rows()) --------------------------------------
    // Opens the certificate dialog for the row and applies its answer.
    void gridEKeysDblClickCell(int aRow);
    // The dialog's OK: the row and every row of the same holder take the
    // certificate, path and PIN, status "OK"; then the file is rewritten.
    void AcceptRow(int aRow, const std::shared_ptr<TCert>& aCert, const QString& aPath, const QString& aPin);
    // The dialog's delete: the row loses its certificate, path and PIN.
    void DeleteRow(int aRow);
    // The gateway confirmed the e-key login of the row's account.
    void SetRowOK(int aRow);

    QWidget* plEKey = nullptr;
    QTableWidget* gridEKeys = nullptr;

private:
    TRegistration eKeysReg_;

    struct TCAItem {
        QString Text;
        std::shared_ptr<TCert> Cert;
        TXAcc* XAcc = nullptr;
    };
    // Runs a call that may reach the certificate server; certificates the
    // table drops meanwhile are freed only once the outermost call returns.
    template <typename F>
    void Verifying(F&& f);

    // A verification's outcome: "CA OK" or "CA FAIL" logged, a failure
    // listed once. Whether it passed.
    bool CAEnded(const QString& aCAText, std::exception_ptr failure, unsigned errsBefore);
    void FormCreate(const TSetup& setup);
    void FillRows();
    int RowOf(const TAccObj* acc) const;
    std::shared_ptr<TCert> SharedCert(const TCert* cert) const;
    void DropCert(TEKeyRow& row);
    void WriteRow(const TEKeyRow& row);
    void ReadSecrets(const QString& section, QString& pin, QString& pwd);
    void QueueEKeyLogin(TAccObj* acc);
    void LoadSection(const QString& section);
    void RefreshGrid();

    std::unique_ptr<TWenloIni> EKeyFile;
    std::unique_ptr<TWenloIni> ownGlobals_;
    std::unique_ptr<TCAServer> FCAServer;
    std::deque<TCAItem> OdrQue;
    std::vector<TEKeyRow> rows_;
    std::vector<std::shared_ptr<TCert>> retired_;
    // Secret lines an older version left in the file that the keychain has
    // not taken yet, by section, with the secrets they hold.
    struct TOldLines {
        QString Pin, Pwd;
        QStringList PinLines, PwdLines;
    };
    std::map<QString, TOldLines> oldLines_;
    int verifying_ = 0;
    bool queueVerifying_ = false;

private:
    // Holds frmEKey() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmEKeySlot(), this)};
};
