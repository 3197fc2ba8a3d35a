// TFrmMain: the timers, the daily reset, the scheduled reloads, the
// auto-close windows with the restart, and the server time.
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <system_error>
#include "shell/mainwindow/CPUUsage.h"
#include "common/Clock.h"
#include "shell/login/DialogLogin.h"
#include "shell/mainwindow/DialogQelClose.h"
#include "shell/mainwindow/FormDebug.h"
#include "shell/login/FormLoginStatus.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/mainwindow/MainStatusBar.h"
#include "shell/ShellServices.h"
#include "model/core/QELGlobals.h"
#include "shell/startup/Restart.h"
#include "shell/settings/SiteSettings.h"
#include "common/SysInfo.h"

namespace {
// With 9 as the limit, the tenth tick writes the line.
constexpr int kTicksPerMemoryLine = 9; // logged when the count exceeds it
constexpr int kSeqNoLow = 500;
} // namespace

void TFrmMain::SecTimerTimer()
{
    // The count is raised before it is compared and set back to zero after the line is written, so
    // there is one memory and CPU line for every ten ticks.
    if (++secTicks_ > kTicksPerMemoryLine) {
        QString memory;
        // A failed memory query puts its error text where the figure would stand, so the exception
        // neither leaves the timer handler nor costs the CPU figures.
        try {
            memory = MemoryUsedText(double(GetWorkingSetSize()) / 1024.0);
        } catch (const std::system_error& e) {
            memory = QString::fromUtf8(e.what());
        }
        Log(QStringLiteral("顯示時間:") + memory + QStringLiteral(",") + QStringLiteral(" cpu ")
            + QString::number(CPUUsage ? CPUUsage->ProcessCPUUsage() : 0) + QStringLiteral(",")
            + QString::number(CPUUsage ? CPUUsage->ThreadCPUUsage() : 0));
        secTicks_ = 0;
    }

    // While logged in, each tick also watches over the two workers: a missing one is created and a
    // suspended quote worker is resumed. A quote worker created in this tick is not tested for
    // suspension until the next one.
    if (state_.Logined) {
        if (IComuServices* comu = ShellServices().Comu.Get(); comu && !comu->ProcOdrsThreadAssigned()) {
            comu->CreateProcOdrsThread();
            Log(QStringLiteral("ProcOdrsThread not Assigned! Do Create!"));
        }
        if (IQuoteWorker* quotes = ShellServices().QuoteWorker.Get()) {
            if (!quotes->Assigned()) {
                quotes->Create();
                Log(QStringLiteral("ProcQuotationsThread not Assigned! Do Create!"));
            } else if (quotes->Suspended()) {
                quotes->Resume();
                Log(QStringLiteral("ProcQuotationsThread Suspended! Do Resume!"));
            }
        }
    }

    // One clock reading serves both the reset check and the clock label.
    const TDateTime now = NowUtc8();
    if (resetWatch_.Due(now, ResetTime)) {
        const QString reason = QStringLiteral("ResetTime : ") + ResetTime;
        Log(reason);
        // The timer stops before the shutdown begins, so no further tick can run into the reset
        // while doTerminat is at work. The return then leaves the figures and the label alone.
        SecTimer->stop();
        doTerminat(reason, true);
        return;
    }

    UpdateStatusFigures();
    // The label's own switch: the clock keeps time while the bar sits in the tray.
    if (lb_Time->isVisibleTo(this))
        lb_Time->setText(FormatDateTime(QStringLiteral("hh"), now) + u'\n' + FormatDateTime(QStringLiteral("nn"), now));
}

// The bar shows HostTime(), while the lb_Time label shows the local UTC+8 clock, so the two may
// differ. Without the communication service the sequence number field is cleared rather than left
// at an old count.
void TFrmMain::UpdateStatusFigures()
{
    if (!stsbar) return;
    stsbar->lbCurrentTime->setText(FormatDateTime(QStringLiteral("hh:nn:ss"), HostTime()));
    const IComuServices* comu = ShellServices().Comu.Get();
    stsbar->lbSeqNoLeft->setText(comu ? QString::number(comu->OdrSeqNoCount()) : QString());
}

void TFrmMain::GetSeqNoTimerTimer()
{
    IComuServices* comu = ShellServices().Comu.Get();
    // At 500 numbers left new ones are asked for, at 501 not yet. Nothing here remembers a
    // request, so it is repeated on later ticks while the count stays low.
    if (comu && comu->OdrSeqNoCount() <= kSeqNoLow) comu->GetNewOdrSeqNo();
}

void TFrmMain::CloseformTimerTimer()
{
    if (!state_.Logined) return;
    if (ChkReloadP08()) {
        // The list is updated before the reload starts, so that a later tick does not find the
        // same entry and reload again.
        DelReloadP08();
        ReloadP08();
    }
    if (!DlgQelClose()) return;
    // Only with the configuration of the login reply applied.
    const IComuServices* comu = ShellServices().Comu.Get();
    if (!comu || !comu->Login077Config()) return;
    // The stage last stored in the dialog goes into the decision. A negative answer means nothing
    // is due; zero or more is the stage to open.
    const int due = AutoCloseDue(NowHHNN(), DlgQelClose()->stage);
    if (due >= 0) OpenDlgQelClose(due);
}

bool TFrmMain::ChkReloadP08() { return ::ChkReloadP08(ReloadList, NowHHNN()); }

void TFrmMain::DelReloadP08() { ReloadList = ::DelReloadP08(ReloadList, NowHHNN()); }

void TFrmMain::ReloadP08()
{
    if (!state_.Logined) return;
    const QString mark = QStringLiteral("==ReloadP08==");
    Log(mark);
    DebugLog(mark);
    IComuServices* comu = ShellServices().Comu.Get();
    if (comu) comu->ResetFileReceive();
    // Both ways of reloading need the file reception reset and this flag set first; OldGetFile
    // then chooses between the service's own reload and a repeat of the login steps.
    state_.ReLP08 = true;
    if (!state_.Settings.OldGetFile) {
        if (comu) comu->GoReloadP08();
        return;
    }
    if (!frmLoginStatus()) {
        // The pointer is not kept because the window is reached through frmLoginStatus() right
        // afterwards; it belongs to the main window.
        new TfrmLoginStatus(state_.ProductName(), this);
        frmLoginStatus()->show();
    }
    if (comu) comu->CreateExeLogin01();
    if (dlgLogin()) dlgLogin()->InstallDoLogin();
}

void TFrmMain::RestartQel()
{
    // QEL.ini and QELGlobals.ini are opened by bare name, so the program folder must be the
    // working folder before the new start. With EnDebug set nothing is started, though the caller
    // still ends this run.
    QDir::setCurrent(state_.ExeDir);
    if (!EnDebug) StartQelAgain(state_.ExeDir);
}

void TFrmMain::OpenDlgQelClose(int aStage)
{
    // exec() runs its own event loop, in which the timers keep firing. The visibility test keeps
    // such a tick from changing the stage or opening the dialog a second time.
    if (!DlgQelClose() || DlgQelClose()->isVisible()) return;
    DlgQelClose()->stage = aStage;
    if (DlgQelClose()->exec() != QDialog::Accepted) return;
    RestartQel();
    Log(QStringLiteral("TfrmMain.OpenDlgQelClose"));
    doTerminat(QStringLiteral("TFrmMain.OpenDlgQelClose"), true);
}

void TFrmMain::SaveiniQEL()
{
    // The grid layout goes into the user settings before they are written.
    if (IAccountViews* views = ShellServices().AccountViews.Get()) views->SaveXExHoldsGrid();
    state_.SaveiniQEL();
}

TDateTime TFrmMain::HostTime() const { return hostTime_.Get(NowUtc8()); }

void TFrmMain::SetHostTime(TDateTime value) { hostTime_.Set(value, NowUtc8()); }
