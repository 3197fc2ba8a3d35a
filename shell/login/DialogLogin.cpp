/*
 * Shows the login window and carries a login from the typed fields to the main window's start-up.
 * The fields are filled from the settings files at once, and the password follows from the
 * keychain after the first paint; passwordDue_ and passwordReading_ keep the timers and the Login
 * button in step with that read. The Login button saves the entries, picks the feed host, points
 * the gateway's sockets at the proxy where one is used, and accepts the dialog. With OldGetFile, a
 * timer then runs the gateway's step list, and DoLoginEnd either hands over to the main window or
 * stops the program. Many calls run the event loop, so the gateway and the status window are
 * looked up or checked again after them.
 */
#include "shell/login/DialogLogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringDecoder>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include "shell/login/AfterLogin.h"
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "shell/login/DialogLoginErr.h"
#include "common/Errors.h"
#include "shell/login/FormLoginStatus.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/login/LastLoginPW.h"
#include "shell/ShellServices.h"
#include "shell/mainwindow/MainState.h"
#include "shell/mainwindow/Prompts.h"
#include "QelVersion.h"
#include "common/SecretStore.h"
#include "shell/settings/SiteSettings.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "shell/login/ZVPassWordEdit.h"

// These three are set together by btnLoginClick from the feed host entry chosen; until then the
// port is 0.
QString FeedHost;
int FeedPort = 0;
bool UseDORQ = false;

const QString kLoginTimeoutText = QStringLiteral("登入逾時 請重新登入!");
const QString kStepTimeoutText = QStringLiteral("系統登入失敗。原因: 登入逾時。");
const QString kNoLoginServiceText = QStringLiteral("系統登入失敗。原因: 無法連接交易主機模組。");

namespace {

const QString kUser = QStringLiteral("USER");
const QString kParams = QStringLiteral("Params");
const QString kSemicolon = QStringLiteral(";");
// Seconds the step list may wait before the login gives up.
constexpr int kMaxStepWait = 120;
// The pause of the idle work while a step waits for a reply.
constexpr int kIdlePauseMs = 10;
// The pause between two looks at the proxy link.
constexpr int kProxyWaitMs = 100;
// The demo reply is a small file; anything this large is not one.
constexpr qint64 kMaxDemoReply = 64 * 1024 * 1024;
#ifndef QEL_PRODUCTION_SERVER
#define QEL_PRODUCTION_SERVER ""
#endif
// Left to each site: the update server of the production system. Any other
// address shows in red, so a test installation is seen at once.
const QString kProductionServerIP = QStringLiteral(QEL_PRODUCTION_SERVER);

// Null when no gateway is registered, so callers test it. After a call that may run the event
// loop, fetch it again instead of keeping the old pointer.
ILoginGateway* Gateway() { return ShellServices().LoginGateway.Get(); }

// The orderly stop, also when the dialog runs without the main window.
void Terminate(const QString& reason, bool save)
{
    // Without a main window there is nobody to do the saving, so save has no effect on that path;
    // the reason is still logged.
    if (FrmMain()) {
        FrmMain()->doTerminat(reason, save);
    } else {
        QelLog(QelVersionText() + QStringLiteral(" Terminating Becouse ") + reason);
        QCoreApplication::quit();
    }
}

QString MessageOf(const std::exception& e)
{
    // The program's own errors carry their text as a QString; the what() of any other exception is
    // read as UTF-8.
    if (const auto* q = dynamic_cast<const EQelError*>(&e)) return q->text();
    return QString::fromUtf8(e.what());
}

// A reply file as the code page holds it: text with a byte-order mark is
// converted, any other is taken as it is.
QByteArray AnsiFileText(const QByteArray& data)
{
    if (data.startsWith("\xEF\xBB\xBF")) return ToAnsi(QString::fromUtf8(data.mid(3)));
    // FF FE marks little-endian UTF-16 and FE FF big-endian. The two mark bytes are cut off before
    // decoding so that they do not end up in the text.
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        QStringDecoder dec(data.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return ToAnsi(dec.decode(data.mid(2)));
    }
    return data;
}

} // namespace

// ---- Rules ---------------------------------------------------------------------

QString FeedHostName(const QString& entry)
{
    // In a feed host entry, field 1 is the host, field 2 the name shown and field 3 the kind. An
    // entry without a name is shown whole.
    const QString name = GetField(kSemicolon, entry, 2);
    return name.isEmpty() ? entry : name;
}

// The way back from the shown name to the host. With two entries of the same name the first wins.
// An entry without a name matches nothing and comes back as it is, which is right because
// FeedHostName showed the whole entry.
QString FeedHostOf(const QStringList& hosts, const QString& name)
{
    for (const QString& entry : hosts)
        if (GetField(kSemicolon, entry, 2) == name) return GetField(kSemicolon, entry, 1);
    return name;
}

// A name that is not found counts as not DORQ, so btnLoginClick then uses the PLAVPort setting.
bool FeedHostIsDORQ(const QStringList& hosts, const QString& name)
{
    for (const QString& entry : hosts)
        if (GetField(kSemicolon, entry, 2) == name) return GetField(kSemicolon, entry, 3) == u"DORQ";
    return false;
}

// The host list may have shrunk since the index was saved: saved 5 with 3 hosts gives 0, saved 2
// gives 2. An empty list gives -1, which a combo box takes as no selection.
int SavedFeedHostIndex(int saved, int count)
{
    if (count <= 0) return -1;
    return saved >= 0 && saved < count ? saved : 0;
}

// Undoes the "name-id" form that BranchItems builds: "North-012" gives "012". The cut is at the
// first dash; text without a dash gives an empty ID, not the text itself.
QString BranchIdOf(const QString& item)
{
    const qsizetype dash = item.indexOf(QLatin1Char('-'));
    return dash < 0 ? QString() : item.mid(dash + 1).trimmed();
}

// Builds "name-id" for the sections whose name contains "branch" in any letter case. A section
// without an Enabled key counts as enabled, and one without an ID is left out. With ids null there
// is no filter; otherwise the ID must occur in that text.
QStringList BranchItems(const TWenloIni& globals, const QString* ids)
{
    QStringList sections;
    globals.ReadSections(&sections);
    QStringList items;
    for (const QString& section : sections) {
        if (!section.toLower().contains(u"branch")) continue;
        if (!globals.ReadBool(section, QStringLiteral("Enabled"), true)) continue;
        const QString id = globals.ReadString(section, QStringLiteral("ID"), QString());
        if (id.isEmpty()) continue;
        if (ids && !ids->contains(id)) continue;
        items << globals.ReadString(section, QStringLiteral("Name"), QString()) + QLatin1Char('-') + id;
    }
    return items;
}

// ---- The dialog ------------------------------------------------------------------

TDlgLogin::TDlgLogin(TMainState& state, QWidget* owner) : T_FrmBase(owner), state_(state)
{
    setWindowTitle(QStringLiteral("登入"));
    BuildControls();
    // The captions follow the language setting before the lists are filled.
    FormCreate();
    // Sets a default branch and fills the lists, so it needs the controls and connections that
    // BuildControls makes.
    FormCreate_();
    identityReg_ = TRegistration(Services().LoginIdentity, &identity_);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
        // Coming back from another window of the program, not from another
        // program: the fields are set afresh as when the dialog first shows
        // (unless it has just shown: its password follows the first paint).
        if (now && now == windowHandle() && lastFocus_ && lastFocus_ != now && !passwordDue_) FormActivate();
        // Qt reports null here when the program loses the focus. That is how the test above tells
        // a return from another program, which leaves the fields alone, from a return from another
        // window.
        lastFocus_ = now;
    });
}

TDlgLogin::~TDlgLogin()
{
    // Taken back before the members are destroyed, because the registration was made with a
    // pointer to identity_.
    identityReg_.Reset();
    instanceSlot_.Reset();
}

void TDlgLogin::BuildControls()
{
    plName = new QLabel(this);
    lname = new QLabel(this);
    L_Test = new QLabel(this);
    L_Test->setStyleSheet(QStringLiteral("color: red"));

    auto* lbLoginID = new QLabel(QStringLiteral("身分證 (&A)"), this);
    edtLoginID = new TZVPWEdit(this);
    edtLoginID->SetPWMarkerPos(4);
    edtLoginID->SetPWMarkerLen(3);
    lbLoginID->setBuddy(edtLoginID);
    auto* lbPassword = new QLabel(QStringLiteral("密碼 (&P)"), this);
    edtPassword = new QLineEdit(this);
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMaxLength(16);
    lbPassword->setBuddy(edtPassword);
    CB_PW = new QCheckBox(QStringLiteral("記密碼"), this);

    lbBranchId = new QLabel(QStringLiteral("分公司"), this);
    edtBranchId = new QComboBox(this);
    edtBranchId->setEditable(true);
    rb001 = new QRadioButton(QStringLiteral("帳號登入"), this);
    rb001->setChecked(true);
    rb002 = new QRadioButton(QStringLiteral("身份證登入"), this);
    btnQNo = new QPushButton(QStringLiteral("查詢分公司"), this);
    lbSubTrader = new QLabel(QStringLiteral("交易員(子帳)"), this);
    edtSubTrader = new QLineEdit(this);
    lbVYN = new QLabel(QStringLiteral("行情主機"), this);
    cbVYN = new QComboBox(this);

    auto* lbHost = new QLabel(QStringLiteral("主機"), this);
    lbIP = new QLabel(this);
    lbVersion = new QLabel(this);
    btnLogin = new QPushButton(QStringLiteral("登入(&L)"), this);
    btnLogin->setDefault(true);
    // Login stays off until CanLogin finds both a login ID and a branch.
    btnLogin->setEnabled(false);
    LMDButton1 = new QPushButton(QStringLiteral("取消"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(lbLoginID, 0, 0);
    grid->addWidget(edtLoginID, 0, 1);
    grid->addWidget(lbPassword, 1, 0);
    grid->addWidget(edtPassword, 1, 1);
    grid->addWidget(CB_PW, 1, 2);
    // The branch row takes the sub-trader row's place in edition 99.
    const bool branchFirst = Product_NO == 99;
    grid->addWidget(branchFirst ? static_cast<QWidget*>(lbBranchId) : lbSubTrader, 2, 0);
    // The casts give both arms one pointer type; a combo box and a line edit would not convert to
    // each other.
    grid->addWidget(branchFirst ? static_cast<QWidget*>(edtBranchId) : edtSubTrader, 2, 1);
    grid->addWidget(branchFirst ? static_cast<QWidget*>(lbSubTrader) : lbBranchId, 3, 0);
    grid->addWidget(branchFirst ? static_cast<QWidget*>(edtSubTrader) : edtBranchId, 3, 1);
    auto* radios = new QHBoxLayout;
    radios->addWidget(rb001);
    radios->addWidget(rb002);
    radios->addWidget(btnQNo);
    radios->addStretch();
    grid->addLayout(radios, 4, 1, 1, 2);
    grid->addWidget(lbVYN, 5, 0);
    grid->addWidget(cbVYN, 5, 1);

    auto* names = new QHBoxLayout;
    names->addWidget(plName);
    names->addWidget(lname);
    names->addStretch();
    names->addWidget(L_Test);
    auto* host = new QHBoxLayout;
    host->addWidget(lbHost);
    host->addWidget(lbIP);
    host->addStretch();
    host->addWidget(lbVersion);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnLogin);
    buttons->addWidget(LMDButton1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(names);
    layout->addLayout(grid);
    layout->addLayout(host);
    layout->addLayout(buttons);

    connect(btnLogin, &QPushButton::clicked, this, &TDlgLogin::btnLoginClick);
    connect(LMDButton1, &QPushButton::clicked, this, &QDialog::reject);
    connect(rb001, &QRadioButton::clicked, this, [this] { rb001Click(rb001); });
    connect(rb002, &QRadioButton::clicked, this, [this] { rb001Click(rb002); });
    // textChanged also fires when the code sets the text, so filling in the remembered ID updates
    // the Login button as typing does.
    connect(edtLoginID, &QLineEdit::textChanged, this, [this] { CanLogin(); });
    connect(edtBranchId, &QComboBox::currentTextChanged, this, [this] { CanLogin(); });
    // Runs when the field is left, not during typing, so "12345" becomes "0012345" only once it is
    // complete.
    connect(edtLoginID, &QLineEdit::editingFinished, this, [this] {
        // Seven digits in edition 99; an empty ID stays empty so Login stays off.
        if (Product_NO == 99 && !edtLoginID->text().isEmpty())
            edtLoginID->setText(PadLeft(edtLoginID->text(), 7, QLatin1Char('0')));
    });
    // In these fields eventFilter turns Enter into a move to the next field, or into a login from
    // the password field.
    for (QWidget* w : {static_cast<QWidget*>(edtLoginID), static_cast<QWidget*>(edtPassword),
                       static_cast<QWidget*>(cbVYN), static_cast<QWidget*>(CB_PW)})
        w->installEventFilter(this);

    tmr_ChkFront = new QTimer(this);
    tmr_ChkFront->setInterval(1000);
    connect(tmr_ChkFront, &QTimer::timeout, this, &TDlgLogin::tmr_ChkFrontTimer);
    tmr_AutoLogin = new QTimer(this);
    tmr_AutoLogin->setInterval(1000);
    connect(tmr_AutoLogin, &QTimer::timeout, this, &TDlgLogin::tmr_AutoLoginTimer);
    tmr_LoginTimeOut = new QTimer(this);
    tmr_LoginTimeOut->setInterval(25000);
    connect(tmr_LoginTimeOut, &QTimer::timeout, this, &TDlgLogin::tmr_LoginTimeOutTimer);
    tmr_Password = new QTimer(this);
    tmr_Password->setSingleShot(true);
    connect(tmr_Password, &QTimer::timeout, this, &TDlgLogin::tmr_PasswordTimer);
    // With interval 0 the timer fires whenever the event loop has nothing else to do. DoLogin
    // changes the interval between 0 and a short pause; InstallDoLogin and RemoveDoLogin start and
    // stop it.
    idle_ = new QTimer(this);
    idle_->setInterval(0);
    connect(idle_, &QTimer::timeout, this, &TDlgLogin::DoLogin);
    tmr_ChkFront->start();
}

void TDlgLogin::FormCreate_()
{
    const TWenloIni& globals = *state_.iniQELGlobals;
    const TWenloIni& config = *state_.iniConfig;
    MResult = false;
    L_Test->setText(ForTest ? DispStr(QStringLiteral("測試區")) : QString());
    plName->setText(
        DispStr(globals.ReadString(QStringLiteral("Name"), QStringLiteral("company"), QStringLiteral("Rolk"))));
    lname->setText(DispStr(state_.ProductName()));
    QGuiApplication::setApplicationDisplayName(plName->text() + lname->text());
    PassMark = globals.ReadBool(kParams, QStringLiteral("PassMark"), true);
    edtSubTrader->setText(config.ReadString(kUser, QStringLiteral("LastSubTrader"), QString()));
    edtLoginID->setText(config.ReadString(kUser, QStringLiteral("LastLoginID"), QString()));

    if (Product_NO == 99) edtBranchId->setEditable(false);
    // The branch box is hidden outside edition 99, yet CanLogin wants text in it; "000" fulfils
    // that condition.
    if (edtBranchId->currentText().isEmpty() && Product_NO != 99) edtBranchId->setEditText(QStringLiteral("000"));

    lbIP->setText(QELServerIP);
    if (QELServerIP != kProductionServerIP) lbIP->setStyleSheet(QStringLiteral("color: red"));
    lbVersion->setText(QStringLiteral("V.") + QString::fromLatin1(kQelFileVersion));
    lbSubTrader->setVisible(EnFtrSubacc);
    edtSubTrader->setVisible(EnFtrSubacc);
    const bool e99 = Product_NO == 99;
    // The branch row and the choice between the two kinds of login exist for the user only in
    // edition 99. LoginBranchID relies on this visibility to know which form the box's text has.
    for (QWidget* w : {static_cast<QWidget*>(lbBranchId), static_cast<QWidget*>(edtBranchId),
                       static_cast<QWidget*>(rb001), static_cast<QWidget*>(rb002)})
        w->setVisible(e99);
    rb001Click(rb001);

    for (const QString& entry : FeedHostList()) cbVYN->addItem(FeedHostName(entry));
    // With one host or none there is nothing to choose, so the row is hidden. The box still holds
    // its entry, and btnLoginClick reads it all the same.
    lbVYN->setVisible(cbVYN->count() >= 2);
    cbVYN->setVisible(cbVYN->count() >= 2);
    cbVYN->setCurrentIndex(SavedFeedHostIndex(config.ReadInteger(kUser, QStringLiteral("VYNInx"), 0), cbVYN->count()));

    // Asks for the branch saved at the last login; the rb001Click above has already filled the
    // list once.
    LoadBranches(true);
    ToDisplayForm(edtBranchId);
}

void TDlgLogin::ToDisplayForm(QComboBox* box)
{
    // Read before the items change: renaming the current item of an editable box also changes its
    // edit text, which would then be converted twice.
    const QString text = DispStr(box->currentText());
    for (int i = 0; i < box->count(); ++i) box->setItemText(i, DispStr(box->itemText(i)));
    // Text that was typed or set by hand belongs to no item, so the loop above does not reach it.
    if (box->isEditable()) box->setEditText(text);
}

// Reading, writing and removing the password must all use this one key, or a remembered password
// would not be found again.
QString TDlgLogin::RememberKey() const { return LastLoginPWKey(state_.ExeDir); }

void TDlgLogin::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    FillRememberedFields();
    // The keychain may take a while (its library loads on first use, and it
    // answers over D-Bus): the dialog paints first and the password follows
    // before anyone can act on it.
    passwordDue_ = true;
    // The fallback for when no paint comes; paintEvent normally brings the timer forward.
    tmr_Password->start(kPasswordLatestMs);
}

void TDlgLogin::paintEvent(QPaintEvent* event)
{
    T_FrmBase::paintEvent(event);
    // Restarts the running timer with no delay, so the keychain is asked from the event loop after
    // this paint, not within it.
    if (passwordDue_) tmr_Password->start(0);
}

void TDlgLogin::tmr_PasswordTimer()
{
    // A click on Login or FormActivate may have read the password already.
    if (!passwordDue_) return;
    if (!isVisible()) {
        passwordDue_ = false; // the next show asks again
        return;
    }
    // Keeps a password the user has typed since the dialog appeared.
    ReadRememberedPassword(true);
    // Only once the password is in: the keychain answers through the event
    // loop, and on a busy machine later than the timer's second.
    if (IsAutoLogin) tmr_AutoLogin->start();
}

void TDlgLogin::FormActivate()
{
    // Worked out first, because ReadRememberedPassword clears passwordDue_ and stops tmr_Password,
    // whose tick would otherwise have started the automatic login.
    const bool autoLoginDue = passwordDue_ && isVisible() && IsAutoLogin;
    FillRememberedFields();
    ReadRememberedPassword(false);
    if (autoLoginDue) tmr_AutoLogin->start();
}

void TDlgLogin::FillRememberedFields()
{
    const TWenloIni& config = *state_.iniConfig;
    // Emptied here so that no earlier password stands beside the reloaded ID;
    // ReadRememberedPassword fills the field again.
    edtPassword->clear();
    edtSubTrader->setText(config.ReadString(kUser, QStringLiteral("LastSubTrader"), QString()));
    edtLoginID->setText(config.ReadString(kUser, QStringLiteral("LastLoginID"), QString()));
    cbVYN->setCurrentIndex(SavedFeedHostIndex(config.ReadInteger(kUser, QStringLiteral("VYNInx"), 0), cbVYN->count()));
    CB_PW->setVisible(Product_NO != 98);
    // With an ID remembered only the password is left to type, so the focus goes there.
    if (!edtLoginID->text().isEmpty()) edtPassword->setFocus();
    else edtLoginID->setFocus();
}

void TDlgLogin::ReadRememberedPassword(bool keepTyped)
{
    // Cleared before the keychain is asked, not after: the read runs the event loop, and a timer
    // tick or click arriving in it must not start a second read.
    passwordDue_ = false;
    tmr_Password->stop();
    if (Product_NO == 98) return;
    // Only the keychain remembers a password; a value left in the
    // settings file by an older version is never read.
    std::optional<QString> remembered;
    {
        // True only while the read runs, and put back at the end of the block even if the read
        // throws. The automatic login waits for it.
        const QScopedValueRollback reading(passwordReading_, true);
        remembered = SecretStore().Read(RememberKey());
    }
    // Tested after the read, since the user can type while the keychain is answering. When typed
    // text is kept, the check box is left as the user has it too.
    if (!keepTyped || edtPassword->text().isEmpty()) {
        const QString pw = remembered.value_or(QString());
        CB_PW->setChecked(!pw.isEmpty());
        edtPassword->setText(pw);
    }
    // Without a keychain there is nowhere to store a password, so the box is disabled and its
    // tooltip says why.
    const bool keychain = SecretStore().Available();
    CB_PW->setEnabled(keychain);
    CB_PW->setToolTip(keychain ? QString() : DispStr(QStringLiteral("本機沒有可用的鑰匙圈，無法記住密碼")));
}

bool TDlgLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The password typed, Enter logs in as the default button does.
            if (watched == edtPassword && !(key->modifiers() & Qt::ShiftModifier) && !edtPassword->text().isEmpty()
                && CanLogin()) {
                // CanLogin has just enabled the button, which matters because click() does nothing
                // on a disabled one.
                btnLogin->click();
                return true;
            }
            // Elsewhere Enter moves on like Tab, and Shift+Enter moves back. Returning true keeps
            // the key from the dialog, where it would press the default button.
            focusNextPrevChild(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return T_FrmBase::eventFilter(watched, event);
}

// ---- Branches --------------------------------------------------------------------

int TDlgLogin::IndexOfBranch(const QString& id) const
{
    // Compares IDs, not whole items, so a branch is found again even when its name has changed.
    // The first match counts.
    for (int i = 0; i < edtBranchId->count(); ++i)
        if (BranchIdOf(edtBranchId->itemText(i)) == id) return i;
    return -1;
}

void TDlgLogin::LoadBranches(bool atCreate)
{
    if (Product_NO != 99) return;
    // Must be read before clear() empties the box.
    const QString current = BranchIdOf(edtBranchId->currentText());
    edtBranchId->clear();
    edtBranchId->addItems(BranchItems(*state_.iniQELGlobals));
    // At creation the saved branch is wanted, with "xx" as the default when none was saved; later
    // calls keep the current one.
    const QString wanted =
        atCreate ? state_.iniConfig->ReadString(kUser, QStringLiteral("LastBranchID"), QStringLiteral("xx")) : current;
    const int at = IndexOfBranch(wanted);
    // A branch that is no longer listed gives way to the first; an empty list leaves nothing
    // selected.
    edtBranchId->setCurrentIndex(at >= 0 ? at : (edtBranchId->count() ? 0 : -1));
    CanLogin();
}

void TDlgLogin::LoadQueriedBranches()
{
    if (Product_NO != 99) return;
    const QString current = BranchIdOf(edtBranchId->currentText());
    edtBranchId->clear();
    // SL01 holds one line per account, starting with the branch ID. Joined, the lines serve as the
    // filter text, so only branches named there are offered.
    const QString ids = SL01.join(QLatin1Char('\n'));
    edtBranchId->addItems(BranchItems(*state_.iniQELGlobals, &ids));
    const int at = IndexOfBranch(current);
    edtBranchId->setCurrentIndex(at >= 0 ? at : (edtBranchId->count() ? 0 : -1));
    CanLogin();
}

// Refills the branch list for the kind of login chosen: rb002 shows the branches found in SL01,
// otherwise the full list is loaded. The query button shows only with rb002 in edition 99.
void TDlgLogin::rb001Click(QRadioButton* sender)
{
    btnQNo->setVisible(rb002->isChecked() && Product_NO == 99);
    if (sender == rb002 && rb002->isChecked()) LoadQueriedBranches();
    else LoadBranches();
    CanLogin();
}

bool TDlgLogin::CanLogin()
{
    bool ok = !edtBranchId->currentText().isEmpty() && !edtLoginID->text().isEmpty();
    // With rb002 the branch must come from the list, so an empty list blocks the login whatever
    // text the box shows.
    if (rb002->isChecked() && edtBranchId->count() < 1) ok = false;
    btnLogin->setEnabled(ok);
    return ok;
}

// ---- Identity --------------------------------------------------------------------

QString TDlgLogin::LoginID() const { return edtLoginID->text().trimmed(); }

QString TDlgLogin::LoginBranchID() const
{
    // isVisibleTo asks whether the box would show with the dialog, so the answer is also right
    // while the dialog itself is hidden. A shown box holds "name-id" items; a hidden one holds the
    // plain ID, such as "000".
    if (edtBranchId->isVisibleTo(this)) return BranchIdOf(edtBranchId->currentText());
    return edtBranchId->currentText().trimmed();
}

QString TDlgLogin::SubTrader() const { return edtSubTrader->text().trimmed(); }

bool TDlgLogin::isPassMark() const { return PassMark && !IsDemo2; }

bool TDlgLogin::GetSolace(const QString& aName) const { return FeedHostIsDORQ(FeedHostList(), aName); }

QString TDlgLogin::EffectiveLoginID() const
{
    QString id = edtLoginID->text();
    // With rb002 the account comes from SL01: the first 4 characters are the branch and the next
    // 10 the account. For branch "012", the line "012 12345     " gives "12345", which edition 99
    // pads to "0012345". If several lines match, the last one counts; if none does, the typed ID
    // stays.
    if (rb002->isChecked()) {
        const QString branch = LoginBranchID();
        for (const QString& line : SL01)
            if (line.left(4).trimmed() == branch) id = line.mid(4, 10);
    }
    id = id.trimmed();
    if (Product_NO == 99 && !id.isEmpty()) id = PadLeft(id, 7, QLatin1Char('0'));
    return id;
}

// ---- Login -----------------------------------------------------------------------

void TDlgLogin::SaveLastLogin()
{
    TWenloIni& config = *state_.iniConfig;
    config.WriteInteger(kUser, QStringLiteral("VYNInx"), cbVYN->currentIndex());
    config.WriteString(kUser, QStringLiteral("LastLoginID"), LoginID());
    config.WriteString(kUser, QStringLiteral("LastBranchID"), LoginBranchID().trimmed());
    // The file never holds the password; this also clears one an older
    // version left there.
    config.WriteString(kUser, QStringLiteral("LastLoginPW"), QString());
    // FPW must be set before this method runs. An unticked box or a blank password removes the
    // stored one, so unticking and logging in is how a user makes the program forget it.
    const QString pw = FPW.trimmed();
    if (CB_PW->isChecked() && !pw.isEmpty()) {
        if (!SecretStore().Write(RememberKey(), pw))
            state_.Log(QStringLiteral("記密碼: no keychain, the password is not remembered"));
    } else {
        SecretStore().Remove(RememberKey());
    }
}

// Lets events run for ms milliseconds. True means the time passed; false means the loop was ended
// early, as when the program quits. The timer is tied to the local loop, so it cannot fire after
// this returns.
bool TDlgLogin::Pump(int ms)
{
    QEventLoop loop;
    bool timedOut = false;
    QTimer::singleShot(ms, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    return timedOut;
}

void TDlgLogin::btnLoginClick()
{
    // Pressed before the keychain was asked: the remembered password, unless one was typed.
    if (passwordDue_) ReadRememberedPassword(true);
    ILoginGateway* gw = Gateway();
    btnLogin->setEnabled(false);
    // Written back to the field so that LoginID(), the log and the saved LastLoginID have the
    // looked-up and padded account.
    edtLoginID->setText(EffectiveLoginID());
    state_.Log(QStringLiteral("__________________________"));
    state_.Log(QStringLiteral("User: ") + EscapeControls(LoginID()) + QStringLiteral(" Start Login"));
    // Set before SaveLastLogin, which takes the password from FPW and not from the field.
    FPW = edtPassword->text();
    // Only the fact: the password is kept out of the log whatever the switches say.
    if (!isPassMark()) state_.Log(QStringLiteral("PW: ****"));
    SaveLastLogin();
    if (!gw) {
        state_.Log(kNoLoginServiceText);
        Prompts().ShowMessage(DispStr(kNoLoginServiceText));
        btnLogin->setEnabled(true);
        return;
    }
    // DoLogin and DoLoginEnd compare this count with kMaxStepWait, so a count left from an earlier
    // attempt would end the new one too soon.
    LoginTimeout = 0;

    const QString hostName = cbVYN->currentText();
    // The box shows names, so the name is turned back into its host here. The port depends on the
    // kind: DORQPort for a DORQ host, 55555 by default, else PLAVPort, 8061 by default.
    FeedHost = FeedHostOf(FeedHostList(), hostName);
    UseDORQ = GetSolace(hostName);
    FeedPort = UseDORQ ? state_.iniQELGlobals->ReadInteger(kParams, QStringLiteral("DORQPort"), 55555)
                       : state_.iniQELGlobals->ReadInteger(kParams, QStringLiteral("PLAVPort"), 8061);

    delete frmLoginStatus();
    // The result of new is not kept, because the window is reached through frmLoginStatus() from
    // here on. The old one was deleted first so that there is only one.
    new TfrmLoginStatus(state_.ProductName(), this);
    frmLoginStatus()->show();
    TfrmLoginStatus::OnTop();

    gw->SetFLoginCnt(QELLoginType == 1 ? 1 : 0);

    if ((PROXY && !IsDemo) || IsDemoServer) {
        for (const TLoginSocketRow& row : LoginSocketTable()) {
            // Starts from the socket's present target, so whatever is not set below stays as it
            // was. A PortOnly row keeps its host and is not closed.
            TSocketTarget target = gw->SocketTarget(row.Socket);
            if (!row.PortOnly) {
                gw->CloseSocket(row.Socket);
                SetSocketTarget(target, row.Server);
            }
            target.Port = quint16(row.Port);
            gw->SetSocketTarget(row.Socket, target);
        }
        state_.Log(QStringLiteral("sktAckMatFtr.Port = ") + QString::number(PROXYF ? ProxyPemlo : PROXY902)
                   + QStringLiteral(" ProxyPemlo = ") + QString::number(ProxyPemlo));
        gw->SetProxyTimer(true);
        // Pump runs the event loop, in which this dialog can be destroyed; self must be tested
        // before any member is touched again.
        QPointer<TDlgLogin> self(this);
        while (!(gw = Gateway()) || !gw->SocketActive(TGwSocketId::SktProxy)) {
            if (!Pump(kProxyWaitMs) || !self) return; // the program is ending
            state_.Log(QStringLiteral("SktProxy @@"));
            gw = Gateway();
            // The connect timer stops itself once the link is up: connected
            // during the wait is no give-up.
            if (gw && gw->SocketActive(TGwSocketId::SktProxy)) break;
            // The connect timer is off and the link is not up, so the attempt was given up. The
            // dialog stays open and Login is enabled for another try.
            if (!gw || !gw->ProxyTimerEnabled()) {
                if (gw) gw->SetProXYTimeout(0);
                btnLogin->setEnabled(true);
                return;
            }
        }
    }

    if (IsDemo && !IsDemoServer) {
        if (!state_.Settings.OldGetFile) gw->SetReq077Str(gw->Req077());
        const QString path = state_.ExeDir + QStringLiteral("local/077.txt");
        QFile reply(path);
        // Without a usable reply file the demo cannot log in, so the program stops here. A file
        // over the limit gets the same message as a missing one.
        if (!reply.open(QIODevice::ReadOnly) || reply.size() > kMaxDemoReply) {
            Prompts().ShowMessage(QStringLiteral("使用Demo模式 但是") + path + QStringLiteral(" 檔案不存在"));
            Terminate(QString(), true);
            return;
        }
        gw->Proc077(AnsiFileText(reply.readAll()));
        // Fetched again because the old pointer is not relied on after the reply has been handled.
        if (!(gw = Gateway())) return;
    }

    if (QELLoginType != 1 && QELLoginType != -1) gw->LoginCheck();

    if (EnForeign) {
        state_.Log(QStringLiteral("Loadtrapats Start"));
        Loadtrapats(state_.TmpDir, *state_.iniQEL);
        state_.Log(QStringLiteral("Loadtrapats End"));
    }

    // One reading of the clock serves both calls, so the trading date and the market time cannot
    // fall on two sides of midnight.
    const TDateTime now = NowUtc8();
    gw->SetTradingDate(now);
    gw->SetMktDateTime(now);

    state_.Log(QStringLiteral("TDlgLogin.btnLoginClick X"));
    // The step list does not run here: InstallDoLogin only starts the timer, and DoLogin does the
    // work once control is back in the event loop.
    if (state_.Settings.OldGetFile) {
        gw->SetTimerTimeout(true);
        InstallDoLogin();
    }
    state_.Log(QStringLiteral("TDlgLogin.btnLoginClick Y"));
    // Set before accept(), so that code woken by the dialog's closing already finds it true.
    MResult = true;
    state_.Log(QStringLiteral("TDlgLogin.btnLoginClick Z ") + (MResult ? QStringLiteral("T") : QStringLiteral("F")));
    accept();
    state_.Log(QStringLiteral("TDlgLogin.btnLoginClick Close"));
}

// Where each socket goes when the proxy is used: socket, host, port, and whether only the port
// changes. It is built anew on each call, so it follows the current settings. The sktMsg row has
// no host because btnLoginClick does not read it for a PortOnly row.
QList<TLoginSocketRow> LoginSocketTable()
{
    const QString proxyIP = FromAnsi(PROXYIP);
    return {
        {TGwSocketId::SktProxy, proxyIP, PROXY900, false},
        {TGwSocketId::sktAckMat, PushServer, PROXY901, false},
        {TGwSocketId::sktAckMatFtr, PushServerFtr, PROXYF ? ProxyPemlo : PROXY902, false},
        {TGwSocketId::sktAckMatExFtr, PushServerFtr, PROXY905, false},
        {TGwSocketId::sktAckMatEStk, PushServer, PROXY903, false},
        {TGwSocketId::sktMsg, QString(), PROXY904, true},
    };
}

// ---- Failures and the step list -----------------------------------------------------

void TDlgLogin::CloseLoginStatus() { delete frmLoginStatus(); }

void TDlgLogin::LoginErr(const QString& aErrMsg)
{
    // Stored before the state changes, because DoLogin shows this text when the list reports
    // srErr.
    FLoginErrMsg = DispStr(aErrMsg);
    state_.Log(EscapeControls(aErrMsg));
    ILoginGateway* gw = Gateway();
    // With a step list only the state is set, and the message and the stop are left to DoLogin.
    // Without one, the lines below do both at once.
    if (IExeLoginList* list = gw ? gw->ExeLoginList() : nullptr) {
        list->NextState(srErr);
        return;
    }
    RemoveDoLogin();
    if (gw) gw->SetTimerTimeout(false);
    CloseLoginStatus();
    Prompts().ShowMessage(FLoginErrMsg);
    Terminate(QStringLiteral("TdlgLogin.LoginErr ") + aErrMsg, true);
}

void TDlgLogin::InstallDoLogin()
{
    // Cleared for each new run, or a failure in an earlier one would open the error window again.
    stepFailed_ = false;
    idle_->setInterval(0);
    idle_->start();
}

void TDlgLogin::RemoveDoLogin() { idle_->stop(); }

bool TDlgLogin::DoLoginInstalled() const { return idle_->isActive(); }

void TDlgLogin::DoLogin()
{
    // Nothing to run yet: look again shortly instead of spinning.
    idle_->setInterval(kIdlePauseMs);
    if (!frmLoginStatus()) return;
    TfrmLoginStatus::OnTop();
    ILoginGateway* gw = Gateway();
    IExeLoginList* list = gw ? gw->ExeLoginList() : nullptr;
    if (!list) return;
    try {
        // Each tick runs the list once. A finished list, a wait that is too long and an exception
        // all go on to DoLoginEnd; the other results return and leave the timer running or, for
        // srErr, stop the program.
        switch (list->Run()) {
        case srEnd: gw->SetTimerTimeout(false); break;
        case srWait:
            // At 120 the wait still goes on; at 121 it is over, and DoLoginEnd makes the same
            // comparison to tell a time-out from a normal end.
            if (LoginTimeout <= kMaxStepWait) return; // waiting for a reply
            gw->SetTimerTimeout(false);
            break;
        case srErr:
            // Stopped before the message box, whose own event loop would otherwise let the timer
            // call DoLogin again.
            RemoveDoLogin();
            gw->SetTimerTimeout(false);
            CloseLoginStatus();
            Prompts().ShowMessage(FLoginErrMsg);
            Terminate(QStringLiteral("TdlgLogin.DoLogin srErr"), true);
            return;
        // More steps are ready, so the pause set above is taken back and the next one runs as soon
        // as the loop is idle.
        default: idle_->setInterval(0); return;
        }
    } catch (const std::exception& e) {
        // An exception must not escape into Qt's event loop. It ends the list but not the program:
        // DoLoginEnd shows the error window and then carries on to the main window.
        stepFailed_ = true;
        if (dlgLoginErr()) dlgLoginErr()->mmErr->appendPlainText(QStringLiteral("登入錯誤: ") + DispStr(MessageOf(e)));
        state_.Log(QStringLiteral("登入錯誤: ") + EscapeControls(MessageOf(e)));
    }
    DoLoginEnd();
}

void TDlgLogin::DoLoginEnd()
{
    // Comes first, because the boxes below run the event loop and a further tick would enter
    // DoLogin again.
    RemoveDoLogin();
    if (!frmLoginStatus()) return;
    if (ILoginGateway* gw = Gateway()) gw->FreeExeLoginList();
    if (LoginTimeout > kMaxStepWait) {
        Prompts().ShowMessage(DispStr(kStepTimeoutText));
        CloseLoginStatus();
        Terminate(kStepTimeoutText, true);
        return;
    }
    // The error window and the main window's start both run for a while, and the status window may
    // be gone afterwards. The pointer then turns null, which the test and the delete below allow
    // for.
    QPointer<TfrmLoginStatus> status(frmLoginStatus());
    const QString errors = status->mmErr->toPlainText();
    // A step that failed is shown too, not only the errors the steps listed.
    if ((!errors.isEmpty() || stepFailed_) && dlgLoginErr()) {
        if (!errors.isEmpty()) dlgLoginErr()->mmErr->appendPlainText(errors);
        dlgLoginErr()->exec();
    }
    if (FrmMain()) {
        // A reload takes the shorter way through ReT30After, and a first login goes through
        // InitAfterLogin. ReLoad is read from the status window, so that window must not be
        // deleted before this.
        if ((status && status->ReLoad) || state_.ReLP08) FrmMain()->ReT30After();
        else FrmMain()->InitAfterLogin();
    }
    delete status.data();
}

// ---- Timers ----------------------------------------------------------------------------

void TDlgLogin::tmr_ChkFrontTimer()
{
    if (!isVisible() || state_.Logined) {
        tmr_ChkFront->stop();
        return;
    }
    // Ahead of other programs, never over a box of its own.
    const QWidget* modal = QApplication::activeModalWidget();
    // Coming to the front while another modal window is open would cover a box the user has to
    // answer.
    if (modal && modal != this) return;
    if (!isActiveWindow()) {
        raise();
        activateWindow();
    }
}

void TDlgLogin::tmr_AutoLoginTimer()
{
    // The keychain answers through the event loop, and the field is empty
    // until it has: the next tick tries again.
    if (passwordDue_ || passwordReading_) return;
    // Stopped before the login, so each start of the timer gives one attempt at most. If the ID or
    // password is empty, the user is left to log in by hand.
    tmr_AutoLogin->stop();
    if (!edtLoginID->text().isEmpty() && !edtPassword->text().isEmpty()) btnLoginClick();
}

void TDlgLogin::tmr_LoginTimeOutTimer()
{
    state_.Log(QStringLiteral("tmr_LoginTimeoutTimer"));
    tmr_LoginTimeOut->stop();
    // Closed before the message so that the status window does not stand beside it.
    CloseLoginStatus();
    Prompts().ShowMessage(DispStr(kLoginTimeoutText));
    btnLogin->setEnabled(true);
    // A login that was already accepted has hidden the dialog, so it is shown again for another
    // try.
    if (!isVisible()) {
        show();
        raise();
        activateWindow();
    }
}
