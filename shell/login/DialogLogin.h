#pragma once
// The login dialog, shown modally at start while nobody is logged in.
// Login remembers the entered fields, opens the login progress window,
// points every gateway socket at its host, waits for the proxy link and
// hands the login request to the gateway session (ShellServices.h).
// Cancelling ends the program. The dialog lives on after it closes: it
// holds the login identity for the rest of the run, and in the older
// file-loading mode its idle work DoLogin drives the login step list to its
// end and starts the post-login initialisation.
//
// The password is kept as typed: an XML request escapes it where it builds
// its attribute, fixed-width fields and digests take it unchanged. It never
// reaches a log, and it is remembered only in the system keychain.
#include "common/InstanceSlot.h"
#include <QPointer>
#include <QStringList>
#include "common/widgets/FormBase.h"
#include "shell/ShellServices.h"
#include "model/core/Services.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QWindow;
class TMainState;
class TZVPWEdit;

// The market-data host chosen at login.
extern QString FeedHost;
extern int FeedPort;
extern bool UseDORQ;

// Texts shown by the dialog.
extern const QString kLoginTimeoutText;   // "登入逾時 請重新登入!"
extern const QString kStepTimeoutText;    // "系統登入失敗。原因: 登入逾時。"
extern const QString kNoLoginServiceText; // no gateway session to log in with

// ---- Rules of the dialog that need no window ---------------------------------
// A feed-host entry: host, ";", display name and optionally ";" and "DORQ".
// The name shown for an entry: its second field, or the whole entry.
QString FeedHostName(const QString& entry);
// The host of the entry shown as name; the name itself when none matches.
QString FeedHostOf(const QStringList& hosts, const QString& name);
// Whether the entry shown as name uses the DORQ quote control.
bool FeedHostIsDORQ(const QStringList& hosts, const QString& name);
// [USER] VYNInx when below count, else 0; -1 with no items.
int SavedFeedHostIndex(int saved, int count);
// The branch id of a branch item ("name-id"): the text after the first "-", trimmed.
QString BranchIdOf(const QString& item);
// Where Login points each gateway socket: [Proxy] and [APGW] hosts and
// ports; the message socket only gets its port.
struct TLoginSocketRow {
    TGwSocketId Socket;
    QString Server;
    int Port = 0;
    bool PortOnly = false;
};
QList<TLoginSocketRow> LoginSocketTable();
// The branch items of the site settings: every section whose name holds
// "branch" (any case), Enabled (default on) and with an ID; ids restricts
// them to ids that occur in that text (the branch query), when given.
QStringList BranchItems(const class TWenloIni& globals, const QString* ids = nullptr);

QEL_INSTANCE_SLOT("shell", TDlgLogin, dlgLogin)

class TDlgLogin : public T_FrmBase {
    Q_OBJECT
public:
    TDlgLogin(TMainState& state, QWidget* owner);
    ~TDlgLogin() override;

    // ---- The login identity (written by the gateway session's login reply) --
    QString CompanyID, BranchID, AgentID, CompanyNo, GroupNo, AgentName, ID;
    // Seconds the step list has waited; counted by the gateway session's
    // one-second timer, reset by its steps. Over 120 ends the login.
    int LoginTimeout = 0;
    // Branch query result of the ID-login mode: characters 1-4 a branch id,
    // 5-14 the account to log in with. Nothing fills it yet.
    QStringList SL01;
    // True once Login has handed the login over.
    bool MResult = false;
    // [Params] PassMark (default on). Read by the gateway session; the
    // password itself is kept out of every log whatever it says.
    bool PassMark = true;

    // The login ID box's text, trimmed.
    QString LoginID() const;
    // The branch id of the branch box when it is shown, else its trimmed text.
    QString LoginBranchID() const;
    // The password as typed at Login (see the head of this file).
    QString LoginPW() const { return FPW; }
    QString SubTrader() const;
    QString LoginErrMsg() const { return FLoginErrMsg; }

    // PassMark on and not "demo2".
    bool isPassMark() const;
    // The feed-host entry shown as aName uses the DORQ quote control.
    bool GetSolace(const QString& aName) const;

    // A login step failed: with a step list, that list ends in error;
    // otherwise the error is shown and the program stops.
    void LoginErr(const QString& aErrMsg);
    // Makes DoLogin the program's idle work (the older file-loading mode,
    // also a scheduled reload in that mode), and takes it away.
    void InstallDoLogin();
    void RemoveDoLogin();
    bool DoLoginInstalled() const;
    // One pass of the idle work: one run of the step list.
    void DoLogin();

    // ---- Steps of the dialog, public for the start-up and tests -------------
    // The fields as remembered, the password from the keychain included.
    void FormActivate();
    void btnLoginClick();
    void rb001Click(QRadioButton* sender);
    bool CanLogin();
    void LoadBranches(bool atCreate = false);
    void LoadQueriedBranches();
    // The ID the login uses: the typed one, or the branch query's account
    // in ID-login mode; seven digits zero-padded in edition 99; trimmed.
    QString EffectiveLoginID() const;
    void tmr_ChkFrontTimer();
    void tmr_AutoLoginTimer();
    void tmr_LoginTimeOutTimer();
    // The keychain's password after a show, then autologin's timer.
    void tmr_PasswordTimer();

    // ---- Controls -------------------------------------------------------------
    TZVPWEdit* edtLoginID = nullptr;
    QLineEdit* edtPassword = nullptr;
    QCheckBox* CB_PW = nullptr;
    QComboBox* edtBranchId = nullptr;
    QLabel* lbBranchId = nullptr;
    QRadioButton* rb001 = nullptr;
    QRadioButton* rb002 = nullptr;
    QPushButton* btnQNo = nullptr;
    QLineEdit* edtSubTrader = nullptr;
    QLabel* lbSubTrader = nullptr;
    QComboBox* cbVYN = nullptr;
    QLabel* lbVYN = nullptr;
    QPushButton* btnLogin = nullptr;
    QPushButton* LMDButton1 = nullptr; // cancel
    QLabel* lbIP = nullptr;
    QLabel* lbVersion = nullptr;
    QLabel* plName = nullptr;
    QLabel* lname = nullptr;
    QLabel* L_Test = nullptr;
    QTimer* tmr_ChkFront = nullptr;
    QTimer* tmr_AutoLogin = nullptr;
    QTimer* tmr_LoginTimeOut = nullptr;
    // Runs once the shown dialog has painted, or after kPasswordLatestMs.
    QTimer* tmr_Password = nullptr;
    static constexpr int kPasswordLatestMs = 500;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FormCreate_();
    // FormActivate's fields without the keychain; the password box empty.
    void FillRememberedFields();
    // The keychain's password and whether one can be remembered; with
    // keepTyped a password already in the box stays.
    void ReadRememberedPassword(bool keepTyped);
    void SaveLastLogin();
    int IndexOfBranch(const QString& id) const;
    void ToDisplayForm(QComboBox* box);
    // Keeps the event loop running for ms; false when the program is
    // ending and no loop runs any more.
    bool Pump(int ms);
    // The end of the step list's run.
    void DoLoginEnd();
    void CloseLoginStatus();
    void ShowLoginFailure(const QString& text);
    QString RememberKey() const;

    // Who is logged in, as the model asks it (Services.h).
    class TIdentity : public ILoginIdentity {
    public:
        explicit TIdentity(const TDlgLogin& d) : d_(d) {}
        QString LoginID() const override { return d_.LoginID(); }
        QString AgentID() const override { return d_.AgentID; }
        QString BranchID() const override { return d_.BranchID; }

    private:
        const TDlgLogin& d_;
    };

    TMainState& state_;
    TIdentity identity_{*this};
    TRegistration identityReg_;
    QString FLoginErrMsg;
    QString FPW;
    QTimer* idle_ = nullptr;
    bool stepFailed_ = false; // a step raised during this run of the list
    QPointer<QWindow> lastFocus_;
    bool passwordDue_ = false; // shown, the keychain not yet asked
    bool passwordReading_ = false; // the keychain asked, its answer awaited

private:
    // Holds dlgLogin() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(dlgLoginSlot(), this)};
};
