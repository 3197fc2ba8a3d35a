/*
 * Takes exceptions that escaped an event handler, writes their report to the log and then adds the
 * message to the error list or stops the program. ReportEscapedException is the way in and manages
 * without the form.
 */
#include "shell/mainwindow/FormSys.h"

#include <QFileInfo>
#include "common/LogUtil.h"
#include "common/Sinks.h"
#include "platform/crashreport/CrashReport.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/mainwindow/FormMain.h"

namespace {

void LogReport(const QString& type, const QString& message)
{
    const QString report = QString::fromStdString(ExceptionReport(type.toStdString(), message.toStdString()));
    // A report spans several lines; each becomes its own log entry.
    for (const QString& line : report.split(u'\n', Qt::SkipEmptyParts)) QelLog(line);
}

} // namespace

TFrmSys::TFrmSys(QWidget* owner)
    : T_FrmBase(owner),
      Terminate([](const QString& reason, bool save) {
          if (FrmMain()) FrmMain()->doTerminat(reason, save);
      })
{
    // An absolute path stays right if the working folder changes.
    if (FrmMain()) SetCrashLogFile(QFileInfo(FrmMain()->State().FLogFilePath).absoluteFilePath().toStdString());
    SetCrashLogFlush(&TLogsThread::FlushAllForCrash);
    setObjectName(QStringLiteral("FrmSys"));
    setWindowTitle(QStringLiteral("FrmSys"));
    FormCreate();
}

void TFrmSys::MadExceptionHandler1Exception(const QString& type, const QString& message)
{
    // Logged first, so the report is written before any stop begins.
    LogReport(type, message);
    if (dlgErr()) dlgErr()->addErr(message);
    else if (Terminate) Terminate(QStringLiteral("TFrmSys.MadExceptionHandler1Exception"), true);
}

void ReportEscapedException(const QString& type, const QString& message)
{
    if (FrmSys()) FrmSys()->MadExceptionHandler1Exception(type, message);
    else LogReport(type, message);
}
