/*
 * Builds the list of files for a problem report and has them sent over FTP. Showing the dialog
 * fills the day list, a chosen day expands the path templates into the text box, and the confirm
 * button hands the edited lines with fresh FTP settings to a TCustomThread. The worker's end comes
 * back as a queued call to ThreadEnded, which reads the result on the dialog's own thread.
 * FIsRunning ties this together: it blocks a second start and closing, and after a start it clears
 * only in ThreadEnded.
 */
#include "shell/problemreport/DialogFtpLog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include "common/Clock.h"
#include "shell/login/DialogLogin.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/Prompts.h"
#include "model/market/QELDefs.h"
#include "common/WenloIni.h"

namespace {

const QString kBusy = QStringLiteral("傳送作業進行中 請稍候!");
const QString kIdle = QStringLiteral("閒置");
const QString kFTP = QStringLiteral("FTP");

// Without a main window the folders stay empty and Globals null. Globals is borrowed from the main
// state, so that state must outlive the dialog.
TdlgFtpLog::TSetup SetupFromMain()
{
    TdlgFtpLog::TSetup s;
    if (FrmMain()) {
        TMainState& state = FrmMain()->State();
        s.ExeDir = state.ExeDir;
        s.LogDir = state.FLogPath();
        s.TmpDir = state.TmpDir;
        s.Globals = state.iniQELGlobals.get();
    }
    return s;
}

} // namespace

TdlgFtpLog::TdlgFtpLog(QWidget* owner) : TdlgFtpLog(owner, SetupFromMain()) {}

TdlgFtpLog::TdlgFtpLog(QWidget* owner, const TSetup& setup) : T_FrmBase(owner), setup_(setup)
{
    FormCreate(setup);
    T_FrmBase::FormCreate();
}

TdlgFtpLog::~TdlgFtpLog()
{
    // An upload still running is cancelled; its end must not reach a dialog that is gone.
    FTPThread_.reset();
    instanceSlot_.Reset();
}

void TdlgFtpLog::FormCreate(const TSetup& setup)
{
    setWindowTitle(QStringLiteral("錯誤回報上傳"));
    FIsRunning = false;
    if (setup.Globals) setup.Globals->ReadSectionValues(QStringLiteral("Log"), &FPathList);
    // Keeps what follows the first '=': "F1=[Log]a.log" becomes "[Log]a.log". A line without one
    // has index -1, and mid(0) keeps it whole.
    for (QString& line : FPathList) line = line.mid(line.indexOf(u'=') + 1);

    cbdate = new QComboBox(this);
    mmlog = new QPlainTextEdit(this);
    mmlog->setLineWrapMode(QPlainTextEdit::NoWrap);
    btnOk = new QPushButton(QStringLiteral("確定"), this);
    btnCancelUpload = new QPushButton(QStringLiteral("取消上傳"), this);
    btnClose = new QPushButton(QStringLiteral("關閉"), this);
    lbState = new QLabel(kIdle, this);
    Timer_States = new QTimer(this);
    Timer_States->setInterval(100);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancelUpload);
    buttons->addWidget(btnClose);
    auto* status = new QHBoxLayout;
    status->addWidget(new QLabel(QStringLiteral("狀態"), this));
    status->addWidget(lbState, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbdate);
    layout->addWidget(mmlog, 1);
    layout->addLayout(buttons);
    layout->addLayout(status);
    resize(520, 360);

    connect(cbdate, &QComboBox::currentIndexChanged, this, &TdlgFtpLog::cbdateChange);
    connect(btnOk, &QPushButton::clicked, this, &TdlgFtpLog::btnOkClick);
    connect(btnCancelUpload, &QPushButton::clicked, this, &TdlgFtpLog::btnCancelUploadClick);
    connect(btnClose, &QPushButton::clicked, this, &TdlgFtpLog::close);
    connect(Timer_States, &QTimer::timeout, this, &TdlgFtpLog::Timer_StatesTimer);
    SetRunning(false);
}

QString TdlgFtpLog::FillTemplate(const QString& aTemplate, TDateTime aDate, const TSetup& setup)
{
    // The replacements run one after another and match case, so "[exe]" stays as it is.
    // Backslashes go last, which also turns those in the inserted folders.
    QString path = aTemplate;
    path.replace(QStringLiteral("[Exe]"), setup.ExeDir);
    path.replace(QStringLiteral("[Log]"), setup.LogDir);
    path.replace(QStringLiteral("[Tmp]"), setup.TmpDir);
    path.replace(QStringLiteral("[YYYYMMDD]"), FormatDateTime(QStringLiteral("yyyymmdd"), aDate));
    path.replace(QStringLiteral("[YYYY_MM_DD]"), FormatDateTime(QStringLiteral("yyyy_mm_dd"), aDate));
    path.replace(u'\\', u'/');
    return path;
}

QList<TDateTime> TdlgFtpLog::DateList(TDateTime aLoginDay)
{
    QList<TDateTime> days;
    const TDateTime day = DateOf(aLoginDay);
    // DateOf has dropped the time, so day 45000.6 gives 45000 down to 44970, 31 entries.
    for (int i = 0; i <= 30; ++i) days << day - i;
    return days;
}

QString TdlgFtpLog::RemoteName(const QString& edition, const QString& loginID, TDateTime aNow)
{
    // "nn" is minutes, since "mm" already means the month.
    return edition + u'-' + loginID + u'-' + FormatDateTime(QStringLiteral("yymmdd-hhnnss"), aNow)
           + QStringLiteral(".zip");
}

TFtpSettings TdlgFtpLog::ReadFtpSettings(const TWenloIni& globals)
{
    TFtpSettings s;
    s.Host = globals.ReadString(kFTP, QStringLiteral("Host"), QString());
    s.Username = globals.ReadString(kFTP, QStringLiteral("Username"), QString());
    s.Password = globals.ReadString(kFTP, QStringLiteral("password"), QString());
    s.TLS = globals.ReadBool(kFTP, QStringLiteral("TLS"), false);
    // A missing timeout is 30; 0 becomes 1 and 9999 becomes 600.
    s.TimeoutSec = std::clamp(globals.ReadInteger(kFTP, QStringLiteral("Timeout"), 30), 1, 600);
    return s;
}

void TdlgFtpLog::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    FormShow();
}

void TdlgFtpLog::FormShow()
{
    // A running upload keeps its day and text on a new show. Otherwise 0 means unset, and the day
    // falls back from LoginDay to the login time to the present.
    if (FIsRunning) return;
    TDateTime day = LoginDay;
    if (day == 0 && FrmMain()) day = FrmMain()->State().LoginTime;
    if (day == 0) day = NowUtc8();
    // Clearing and filling move the current index; unblocked, each move would run cbdateChange. It
    // is called once at the end instead.
    const QSignalBlocker block(cbdate);
    cbdate->clear();
    for (const TDateTime d : DateList(day)) cbdate->addItem(FormatDateTime(QStringLiteral("yyyy/mm/dd"), d), d);
    cbdate->setCurrentIndex(0);
    cbdateChange();
}

void TdlgFtpLog::cbdateChange()
{
    // Rewrites the text box from the templates, so edits do not carry over to another day.
    const TDateTime day = cbdate->currentData().toDouble();
    QStringList lines;
    for (const QString& t : FPathList) lines << FillTemplate(t, day, setup_);
    mmlog->setPlainText(lines.join(u'\n'));
}

void TdlgFtpLog::SetRunning(bool running)
{
    // btnOk stays enabled during an upload; btnOkClick answers it with the busy message.
    FIsRunning = running;
    cbdate->setEnabled(!running);
    btnCancelUpload->setEnabled(running);
    if (running) {
        dots_ = 0;
        Timer_States->start();
    } else {
        Timer_States->stop();
        lbState->setText(kIdle);
    }
}

void TdlgFtpLog::btnOkClick()
{
    if (FIsRunning) {
        Prompts().ShowMessage(kBusy);
        return;
    }
    TFtpSettings ftp;
    if (setup_.Globals) ftp = ReadFtpSettings(*setup_.Globals);
    QString login = LoginID;
    if (login.isEmpty() && dlgLogin()) login = dlgLogin()->LoginID();
    ftp.RemoteName = RemoteName(GetEditionCode(), login, NowUtc8());
    FTPThread_.reset();
    SetRunning(true);
    QStringList files = mmlog->toPlainText().split(u'\n');
    // The queued call matters: ThreadEnded waits for the worker and so must not run on it, and it
    // needs FTPThread_ already assigned. Qt drops the call if the dialog is gone.
    FTPThread_ = std::make_unique<TCustomThread>(ftp, files, setup_.LogDir, [this] {
        QMetaObject::invokeMethod(
            this, [this] { ThreadEnded(); }, Qt::QueuedConnection);
    });
}

void TdlgFtpLog::ThreadEnded()
{
    if (!FTPThread_) return;
    FTPThread_->WaitFor();
    LastResult = FTPThread_->Result();
    // Idle before the message, so the timer is stopped and closing is allowed while it shows.
    SetRunning(false);
    Prompts().ShowMessage(LastResult);
}

void TdlgFtpLog::btnCancelUploadClick()
{
    // Only asks the worker to stop; FIsRunning holds until ThreadEnded.
    if (FIsRunning && FTPThread_) FTPThread_->Cancel();
}

void TdlgFtpLog::Timer_StatesTimer()
{
    if (!FTPThread_) return;
    // Runs from 1 to 9 and starts again: 8 gives 9, 9 gives 1.
    dots_ = dots_ % 9 + 1;
    lbState->setText(FTPThread_->StatesStr() + QString(dots_, u'.'));
}

bool TdlgFtpLog::FormCloseQuery()
{
    if (!FIsRunning) return true;
    Prompts().ShowMessage(kBusy);
    return false;
}

void TdlgFtpLog::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery()) T_FrmBase::closeEvent(event);
    else event->ignore();
}

void TdlgFtpLog::reject()
{
    // Escape reaches a Qt dialog here without a close event, so the same question is asked in both
    // places.
    if (FormCloseQuery()) T_FrmBase::reject();
}
