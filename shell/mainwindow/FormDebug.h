#pragma once
// The developer window: a trace memo that other areas write through DebugLog,
// and a row of test actions. Hidden until the developer menu shows it.
#include "common/InstanceSlot.h"
#include "common/widgets/FormBase.h"

class QPlainTextEdit;
class QPushButton;

class TfrmDebug;

// A line in the developer window's trace (nothing when it does not exist).
// Main thread.
void DebugLog(const QString& aMsg);

// The sample futures acknowledgement of the manual report: a leading mark
// and a 9900 record of test values, dated today.
QByteArray SampleFtrAckLine();

QEL_INSTANCE_SLOT("shell", TfrmDebug, frmDebug)

class TfrmDebug : public T_FrmBase {
    Q_OBJECT
public:
    explicit TfrmDebug(QWidget* owner = nullptr);
    ~TfrmDebug() override;

    // Appends the program clock "HH:NN:SS.ZZZ" + " " + aMsg to Memo1.
    void Log(const QString& aMsg);

    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QPushButton* Button1 = nullptr;  // manual report
    QPushButton* Button2 = nullptr;  // scheduled reload
    QPushButton* Button3 = nullptr;  // foreign futures to a file
    QPushButton* Button4 = nullptr;  // quick-trade windows
    QPushButton* Button5 = nullptr;  // report streams
    QPushButton* Button6 = nullptr;  // clear
    QPushButton* Button7 = nullptr;  // securities holdings
    QPushButton* Button8 = nullptr;  // proxy test query
    QPushButton* Button9 = nullptr;  // demo server switch
    QPushButton* Button10 = nullptr; // machine time

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();

private:
    // Holds frmDebug() while this one lives.
    TRegistration instanceSlot_{TRegistration::TryRegister(frmDebugSlot(), this)};
};
