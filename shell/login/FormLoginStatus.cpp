/*
 * Shows login progress and errors in a window that stays on top. The static operations look the
 * window up through frmLoginStatus() on each call, so callers need no pointer and may go on
 * calling after it is gone. Messages are logged first, then appended and repainted at once,
 * because a login step may hold the event loop; each operation ends by raising the window.
 */
#include "shell/login/FormLoginStatus.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <exception>
#include "common/Sinks.h"
#include "common/TextUtil.h"

TfrmLoginStatus::TfrmLoginStatus(const QString& serverName, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(serverName + QStringLiteral(" 系統登入中"));
    pl001 = new QLabel(this);
    lbGwDate = new QLabel(this);
    mmProgress = new QPlainTextEdit(this);
    mmProgress->setReadOnly(true);
    auto* errLabel = new QLabel(QStringLiteral("錯誤"), this);
    mmErr = new QPlainTextEdit(this);
    mmErr->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pl001);
    layout->addWidget(lbGwDate);
    layout->addWidget(mmProgress, 3);
    layout->addWidget(errLabel);
    layout->addWidget(mmErr, 1);
    resize(420, 360);
}

TfrmLoginStatus::~TfrmLoginStatus() { instanceSlot_.Reset(); }

void TfrmLoginStatus::AddProgress(const QString& aMsg)
{
    QelLog(aMsg);
    if (frmLoginStatus()) {
        try {
            QelLog(QStringLiteral("frmLoginStatus : ") + aMsg);
            frmLoginStatus()->mmProgress->appendPlainText(DispStr(aMsg));
            frmLoginStatus()->mmProgress->repaint();
        } catch (const std::exception& e) {
            QelLog(QStringLiteral("frmLoginStatus e=") + QString::fromUtf8(e.what()));
        }
    }
    OnTop();
}

void TfrmLoginStatus::AppendToLastLine(QPlainTextEdit* memo, const QString& text)
{
    // With no line yet there is nothing to mark, so the text is dropped.
    if (memo->document()->isEmpty()) return;
    // A separate cursor on the document continues the last line, where appendPlainText would begin
    // a new one; the user's own cursor and selection are not used.
    QTextCursor cursor(memo->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    memo->repaint();
}

void TfrmLoginStatus::AddOK()
{
    if (frmLoginStatus()) AppendToLastLine(frmLoginStatus()->mmProgress, QStringLiteral("OK!"));
    OnTop();
}

void TfrmLoginStatus::AddP()
{
    if (frmLoginStatus()) AppendToLastLine(frmLoginStatus()->mmProgress, QStringLiteral("..."));
    OnTop();
}

void TfrmLoginStatus::AddErr(const QString& aErr)
{
    QelLog(aErr);
    if (frmLoginStatus()) {
        frmLoginStatus()->mmErr->appendPlainText(DispStr(aErr));
        frmLoginStatus()->mmErr->repaint();
    }
    OnTop();
}

void TfrmLoginStatus::OnTop()
{
    TfrmLoginStatus* f = frmLoginStatus();
    if (!f) return;
    // Another stay-on-top window may have covered it since.
    if (!f->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        // Read before the flag changes, since the change hides the window; one that was hidden
        // before stays hidden.
        const bool shown = f->isVisible();
        f->setWindowFlag(Qt::WindowStaysOnTopHint, true); // hides the window
        if (shown) f->show();
    }
    if (f->isVisible()) f->raise();
}

void TfrmLoginStatus::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // ReLoad is read only here, so it has to be set before the window is shown.
    pl001->setText(DispStr(ReLoad ? QStringLiteral("系統重載中 ....") : QStringLiteral("系統登入中 ....")));
    OnTop();
}
