#pragma once
// TdlgFtpLog: the problem-report upload. The person picks a day, may edit
// the list of files the site's [Log] templates name for it, and sends; the
// upload runs on its own thread (TCustomThread) while the dialog shows its
// step. One upload at a time; it can be cancelled.
#include "common/InstanceSlot.h"
#include <QString>
#include <QStringList>
#include <memory>
#include "shell/problemreport/CustomThread.h"
#include "common/DateTime.h"
#include "common/widgets/FormBase.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TWenloIni;
class TdlgFtpLog;

QEL_INSTANCE_SLOT("shell", TdlgFtpLog, dlgFtpLog)

class TdlgFtpLog : public T_FrmBase {
    Q_OBJECT
public:
    // The folders, the login and the site settings the dialog works with.
    struct TSetup {
        QString ExeDir; // with a trailing "/"
        QString LogDir; // ExeDir + "Logs/"
        QString TmpDir;
        const TWenloIni* Globals = nullptr; // "QELGlobals.ini"
    };
    // From the main window.
    explicit TdlgFtpLog(QWidget* owner = nullptr);
    TdlgFtpLog(QWidget* owner, const TSetup& setup);
    ~TdlgFtpLog() override;

    // A template with every placeholder replaced for the day.
    static QString FillTemplate(const QString& aTemplate, TDateTime aDate, const TSetup& setup);
    // The login day and the 30 before it, newest first.
    static QList<TDateTime> DateList(TDateTime aLoginDay);
    // Edition code + "-" + login ID + "-" + "yymmdd-hhnnss" + ".zip".
    static QString RemoteName(const QString& edition, const QString& loginID, TDateTime aNow);
    // [FTP] of the site settings.
    static TFtpSettings ReadFtpSettings(const TWenloIni& globals);

    bool IsRunning() const { return FIsRunning; }
    const QStringList& PathList() const { return FPathList; }

    void FormShow();
    void cbdateChange();
    void btnOkClick();
    void btnCancelUploadClick();
    void Timer_StatesTimer();
    bool FormCloseQuery();

    // The login day the date list starts from, and who logged in; the main
    // window's values unless set.
    TDateTime LoginDay = 0;
    QString LoginID;
    // The last upload's result, once shown.
    QString LastResult;
    TCustomThread* FTPThread() const { return FTPThread_.get(); }

    QComboBox* cbdate = nullptr;
    QPlainTextEdit* mmlog = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnCancelUpload = nullptr;
    QLabel* lbState = nullptr;
    QTimer* Timer_States = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FormCreate(const TSetup& setup);
    void SetRunning(bool running);
    void ThreadEnded();

    TSetup setup_;
    bool FIsRunning = false;
    QStringList FPathList;
    std::unique_ptr<TCustomThread> FTPThread_;
    int dots_ = 0;

private:
    // Holds dlgFtpLog() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(dlgFtpLogSlot(), this)};
};
