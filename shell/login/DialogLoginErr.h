#pragma once
// The login error box: the errors of the login steps, shown after the steps
// end; it closes itself after a 20-second countdown unless OK comes first.
#include "common/InstanceSlot.h"
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

QEL_INSTANCE_SLOT("shell", TdlgLoginErr, dlgLoginErr)

class TdlgLoginErr : public QDialog {
    Q_OBJECT
public:
    explicit TdlgLoginErr(QWidget* owner);
    ~TdlgLoginErr() override;

    QPlainTextEdit* mmErr = nullptr;
    QPushButton* btnOk = nullptr;
    QLabel* L_002 = nullptr; // seconds left
    QTimer* CloseformTimer = nullptr;

    int TimeLeft() const { return TimeCnt; }

public slots:
    // One second of the countdown: shows the count, and closes the box on
    // the tick after the one that showed 0.
    void CloseformTimerTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int r) override;

private:
    int TimeCnt = 0;

private:
    // Holds dlgLoginErr() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(dlgLoginErrSlot(), this)};
};
