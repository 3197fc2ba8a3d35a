#pragma once
// The countdown of the scheduled closing windows: 20 seconds, then it
// confirms itself (the main window then restarts the program). It cannot be
// cancelled: Esc and the window's close do nothing.
#include "common/InstanceSlot.h"
#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class TDlgQelClose;

QEL_INSTANCE_SLOT("shell", TDlgQelClose, DlgQelClose)

class TDlgQelClose : public QDialog {
    Q_OBJECT
public:
    static constexpr int CountFrom = 20;

    // Sets stage from the program clock and logs it: a program started in
    // (or after) a window counts that window as handled.
    explicit TDlgQelClose(QWidget* owner = nullptr);
    ~TDlgQelClose() override;

    // One second of the countdown: below 1 it presses OK; shows the count and
    // lowers it.
    void CloseformTimerTimer();

    int TimeCnt = 0;
    // The window handled last: 1, 2 or 0 (see AutoCloseWindows).
    int stage = 0;

    QLabel* L_001 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* L_002 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* CloseformTimer = nullptr;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Holds DlgQelClose() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(DlgQelCloseSlot(), this)};
};
