#pragma once
// The system form: the handler of unexpected failures. Start-up creates
// it hidden; the menu code "frmSys" shows it and its place is kept with the
// other windows'. What it holds draws nothing, so it shows empty.
#include "common/InstanceSlot.h"
#include <QString>
#include <functional>
#include "common/widgets/FormBase.h"

class TFrmSys;

QEL_INSTANCE_SLOT("shell", TFrmSys, FrmSys)

class TFrmSys : public T_FrmBase {
public:
    // Points the crash reporter at the program log when the main window exists.
    explicit TFrmSys(QWidget* owner = nullptr);
    ~TFrmSys() override { instanceSlot_.Reset(); }

    // An exception that nothing else handled, caught where the event loop
    // dispatched it: handled here, its report (type, message, the stack
    // where it was thrown) in the program log, its message in the error
    // list; before the error list exists, the orderly stop.
    void MadExceptionHandler1Exception(const QString& type, const QString& message);

    // The orderly stop (reason, save): the main window's by default.
    std::function<void(const QString&, bool)> Terminate;

private:
    // Holds FrmSys() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(FrmSysSlot(), this)};
};

// The report of an exception that escaped an event handler: to the system
// form when it exists, else to the program log only.
void ReportEscapedException(const QString& type, const QString& message);
