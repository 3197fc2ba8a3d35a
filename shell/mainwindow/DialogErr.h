#pragma once
// The error list: a stay-on-top window listing the latest error messages,
// newest first. Any area reports through AddErr (Sinks.h); the window shows
// itself, and a click or Enter/Esc on the list closes it, unless the message
// came less than 100 ms before (that key or click was meant for another window).
#include "common/InstanceSlot.h"
#include <QPointer>
#include <QStringList>
#include "common/DateTime.h"
#include "common/widgets/FormBase.h"
#include "common/Sinks.h"

class QTableWidget;

// What the list holds, apart from the window.
class TErrList {
public:
    static constexpr int MaxMessages = 5;
    static constexpr int64_t CloseGuardMs = 100;

    // Newest first; the oldest beyond five leaves.
    void Add(const QString& message);
    void Clear() { rows_.clear(); }
    const QStringList& Rows() const { return rows_; }

    // The program clock at the last message.
    void Stamp(TDateTime now) { aNow = now; }
    bool MayClose(TDateTime now) const { return DateTimeToUnixMs(now) - DateTimeToUnixMs(aNow) >= CloseGuardMs; }

private:
    QStringList rows_;
    TDateTime aNow = 0;
};

QEL_INSTANCE_SLOT("shell", TdlgErr, dlgErr)

class TdlgErr : public T_FrmBase, public IErrorSink {
    Q_OBJECT
public:
    explicit TdlgErr(QWidget* owner);
    ~TdlgErr() override;

    // The message in display form. Any thread: off the main thread the
    // message is handed to it.
    void addErr(const QString& aMsg) override;
    // The message as it is; the kind is not shown. Also brings the window to the front.
    void addErr(const QString& aKind, const QString& aMsg);

    // Makes this window the program's error list (dlgErr) and error sink.
    void MakeGlobal();

    // The close of a click or Enter/Esc on the list; false (and the window
    // stays) within 100 ms of the last message.
    bool CloseFromList();

    const TErrList& List() const { return list_; }
    QTableWidget* Grid = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // The log keeps the message as given; the list shows it as shown.
    void Show(const QString& message, const QString& shown, bool toFront);
    void Render();
    void Closed();

    TErrList list_;
    QPointer<QWidget> aHandle; // the window that was active when the last message came
    TRegistration errorSink_;  // while this is the program's error list

private:
    // Holds dlgErr() once MakeGlobal has run.
    TRegistration instanceSlot_;
};

// The program's error list.

// A line of the error list: with a kind ("K", "E") it comes to the front;
// without one it is a plain line. Without the list, the error sink.
void AddErrKind(const QString& kind, const QString& msg);
