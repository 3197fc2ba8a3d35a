/*
 * Puts a catch-all around Qt's event delivery, so a handler that throws loses its own event
 * without ending the message loop.
 */
#include "app/QelApplication.h"

#include <exception>
#include "platform/crashreport/CrashReport.h"
#include "shell/mainwindow/FormSys.h"

TQelApplication::TQelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ReportEscapedException(QString::fromStdString(CurrentExceptionType()), QString::fromUtf8(e.what()));
    } catch (...) {
        // No message text can be read here, so only the type name goes on.
        ReportEscapedException(QString::fromStdString(CurrentExceptionType()), QString());
    }
    return false;
}
