#pragma once
// The login dialog, shown modally at start while nobody is logged in.
// Cancelling it ends the program. The login itself is not here yet.
#include "FormBase.h"

class QPushButton;

class TDlgLogin : public T_FrmBase {
    Q_OBJECT
public:
    explicit TDlgLogin(QWidget* owner);
    ~TDlgLogin() override;

    // True once Login has handed the login over.
    bool MResult = false;

    // Makes DoLogin, the driver of the older per-file login steps, the
    // program's idle work (a scheduled reload in that mode).
    void InstallDoLogin();

    QPushButton* LMDButton1 = nullptr;   // cancel
};

extern TDlgLogin* dlgLogin;

// The market-data host chosen at login.
extern QString FeedHost;
extern int FeedPort;
extern bool UseDORQ;
