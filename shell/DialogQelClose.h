#pragma once
// The auto-close countdown dialog of the scheduled closing windows.
// Start-up creates it; what it shows and does comes with its own work.
#include <QDialog>

class TDlgQelClose;
inline TDlgQelClose* DlgQelClose = nullptr;

class TDlgQelClose : public QDialog {
public:
    explicit TDlgQelClose(QWidget* owner = nullptr) : QDialog(owner) {}
    ~TDlgQelClose() override
    {
        if (DlgQelClose == this) DlgQelClose = nullptr;
    }
};
