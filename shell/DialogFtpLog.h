#pragma once
// The log upload dialog: zipped log folders sent to the site's FTP server.
// Start-up creates it; what it shows and does comes with its own work.
#include "FormBase.h"

class TdlgFtpLog;
inline TdlgFtpLog* dlgFtpLog = nullptr;

class TdlgFtpLog : public T_FrmBase {
public:
    explicit TdlgFtpLog(QWidget* owner = nullptr) : T_FrmBase(owner) {}
    ~TdlgFtpLog() override
    {
        if (dlgFtpLog == this) dlgFtpLog = nullptr;
    }
};
