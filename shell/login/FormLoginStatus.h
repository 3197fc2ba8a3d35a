#pragma once
// The login progress window: the steps of a login (or scheduled reload) as
// they run, and the errors met. The operations are static and act on the
// global window: once it has been freed they only log.
#include "common/InstanceSlot.h"
#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

QEL_INSTANCE_SLOT("shell", TfrmLoginStatus, frmLoginStatus)

class TfrmLoginStatus : public QWidget {
    Q_OBJECT
public:
    // serverName heads the caption.
    explicit TfrmLoginStatus(const QString& serverName, QWidget* parent = nullptr);
    ~TfrmLoginStatus() override;

    // Logs the message; the window adds its display form as a new line.
    static void AddProgress(const QString& aMsg);
    // "OK!" and "..." at the end of the last line, when there is one.
    static void AddOK();
    static void AddP();
    // Logs the error; the window adds its display form to the error lines.
    static void AddErr(const QString& aErr);
    // Back on top of every window.
    static void OnTop();

    QLabel* pl001 = nullptr;
    QLabel* lbGwDate = nullptr;
    QPlainTextEdit* mmProgress = nullptr;
    QPlainTextEdit* mmErr = nullptr;
    // A scheduled reload rather than a login.
    bool ReLoad = false;

protected:
    void showEvent(QShowEvent* event) override;

private:
    static void AppendToLastLine(QPlainTextEdit* memo, const QString& text);

private:
    // Holds frmLoginStatus() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmLoginStatusSlot(), this)};
};
