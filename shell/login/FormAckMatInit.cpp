/*
 * Holds the start-up back until the replayed reports of the login's trade categories have settled.
 * Start stores the categories and shows the window, and the show event resets the state kept per
 * category. SetAckMatDone then collects the finished journals, and the last one starts a
 * one-second timer. Each tick tests connection, first delivery and quiet, category by category,
 * until the window hands over to Host or asks it to terminate.
 */
#include "shell/login/FormAckMatInit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include "common/Clock.h"
#include "gateway/xml/FormComuXml.h"
#include "shell/orders/OdrTransport.h"
#include "shell/mainwindow/Prompts.h"
#include "common/Sinks.h"
#include "shell/settings/SiteSettings.h"
#include "common/TextUtil.h"

namespace {

QLabel* NewPanel(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumHeight(28);
    return l;
}

} // namespace

TfrmAckMatInit::TfrmAckMatInit(QWidget* owner)
    : T_FrmBase(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    heading_ = NewPanel(this, QStringLiteral("交易系統回報資料接收中"));
    hint_ = NewPanel(this, QStringLiteral("處理中請稍後 勿點其他版面"));
    pnl_Stk = NewPanel(this, QString());
    pnl_Ftr = NewPanel(this, QString());
    pnl_ExFtr = NewPanel(this, QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    for (QLabel* l : {heading_, hint_, pnl_Stk, pnl_Ftr, pnl_ExFtr}) layout->addWidget(l);
    pnl_Stk->setVisible(EnStk);
    pnl_Ftr->setVisible(EnFtr);
    pnl_ExFtr->setVisible(EnForeign);
    resize(360, height());

    tmr_ProcMissAckMat = new QTimer(this);
    tmr_ProcMissAckMat->setInterval(1000);
    connect(tmr_ProcMissAckMat, &QTimer::timeout, this, &TfrmAckMatInit::tmr_ProcMissAckMatTimer);
    FormCreate();
}

TfrmAckMatInit::~TfrmAckMatInit() { instanceSlot_.Reset(); }

QLabel* TfrmAckMatInit::Panel(TTradeCategory c) const
{
    switch (c) {
    case tcStk: return pnl_Stk;
    case tcFtr: return pnl_Ftr;
    case tcExFtr: return pnl_ExFtr;
    default: return nullptr;
    }
}

void TfrmAckMatInit::Start(TTradeCategorys aAllTCS)
{
    // Must be set before show, because the show event runs FormShow, which resets the state from
    // this set.
    FAllTCS = aAllTCS;
    show();
}

void TfrmAckMatInit::showEvent(QShowEvent* event)
{
    T_FrmBase::showEvent(event);
    FormShow();
}

void TfrmAckMatInit::FormShow()
{
    // Top and bottom margins of 2 each plus 10 spare pixels; panels hidden by their En switch add
    // no height.
    int h = 2 * 2 + 10;
    for (QLabel* l : {heading_, hint_, pnl_Stk, pnl_Ftr, pnl_ExFtr})
        if (l->isVisibleTo(this)) h += l->sizeHint().height();
    // The height is fixed before the move, since centring uses the window's own rect.
    setFixedHeight(h);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());

    QString line = QStringLiteral("TfrmAckMatInit.FormCreate ");
    for (TTradeCategory c : kTradeCategories) {
        // Categories outside the login count as done from the start, and their counters are left
        // alone because the loops of the check skip them.
        FAckMatDone[c] = !FAllTCS.Has(c);
        if (!FAllTCS.Has(c)) continue;
        AckMatMissCnt[c] = -1;
        AckMatTimeOutCnt[c] = 0;
        line += TradeCategoryTag(c) + u' ' + TF(FAckMatDone[c]);
    }
    QelLog(line);
}

void TfrmAckMatInit::DispAckMatMsg(TTradeCategory c, const QString& aMsg)
{
    QLabel* panel = Panel(c);
    if (!panel) return;
    panel->setText(DispStr(aMsg));
    // Paints at once, so the text appears even if the caller keeps the event loop busy.
    repaint();
}

bool TfrmAckMatInit::isAllDone() const
{
    for (TTradeCategory c : kTradeCategories)
        if (FAllTCS.Has(c) && !FAckMatDone[c]) return false;
    return true;
}

void TfrmAckMatInit::SetAckMatDone(TTradeCategory c, bool done)
{
    // Passing false takes a category back to not done, but does not stop a check that is already
    // running.
    FAckMatDone[c] = done;
    if (!isAllDone()) return;
    IOdrTransport* t = OdrTransport();
    // Without a transport the timer still starts; its ticks then return early until one exists.
    if (t) t->ChkPThread();
    QelLog(QStringLiteral("LoadAckmat Start ") + QString::number(t ? t->QueuedReports() : 0));
    tmr_ProcMissAckMat->start();
}

void TfrmAckMatInit::tmr_ProcMissAckMatTimer()
{
    IOdrTransport* t = OdrTransport();
    // Nothing is judged while replayed reports are still being applied.
    if (!t || !t->OdrsApplied()) return;

    for (TTradeCategory c : kTradeCategories) {
        // The limit is tested before this tick counts anything: 16 unconnected ticks bring the
        // count to 16, above 15, and the next judged tick ends the program. The count is not
        // cleared by a reconnection, so separate gaps add up.
        if (!FAllTCS.Has(c) || AckMatTimeOutCnt[c] <= MaxTimeOutTicks) continue;
        const QString reason = QStringLiteral("tmr_ProcMissAckMatTimer NO Socket ");
        QelLog(reason + TradeCategoryTag(c));
        // Stopped before the message, so that no further tick can enter here while the message is
        // up.
        tmr_ProcMissAckMat->stop();
        Prompts().ShowMessage(DispStr(TradeCategoryName(c) + QStringLiteral(" 委託回報無法連線 請聯絡系統管理員")));
        if (Host) Host->doTerminat(reason, true);
        return;
    }

    const int64_t now = DateTimeToUnixMs(NowUtc8());
    // The first category that is not ready ends the tick, so later ones are neither tested nor
    // counted until it is. Reaching the end of the loop therefore means that all of them passed in
    // the same tick.
    for (TTradeCategory c : kTradeCategories) {
        if (!FAllTCS.Has(c)) continue;
        // With the XML gateway's own sockets the futures reports come on its
        // report socket, which counts nothing here: connected is ready.
        if (c == tcFtr && EnDMA) {
            if (frmComuXml() && frmComuXml()->RespConnected()) continue;
            ++AckMatTimeOutCnt[c];
            return;
        }
        if (!t->AckMatConnected(c)) {
            ++AckMatTimeOutCnt[c];
            return;
        }
        // Connected but nothing delivered yet: the check keeps waiting, and this wait does not add
        // to the timeout count.
        if (AckMatMissCnt[c] == -1) {
            QelLog(QStringLiteral("tmr_ProcMissAckMatTimer Exit A ") + TradeCategoryTag(c));
            return;
        }
        // A record journalled 400 ms ago keeps the window waiting; at 1000 ms or more the category
        // passes.
        if (now - DateTimeToUnixMs(AckMatMissTime[c]) < QuietMs) {
            QelLog(QStringLiteral("tmr_ProcMissAckMatTimer Exit B ") + TradeCategoryTag(c)
                   + QStringLiteral(" LastTime = ")
                   + FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), AckMatMissTime[c]));
            return;
        }
    }

    // The timer stops first so the handover happens once. Host learns that the replay is complete
    // before the window closes, and the second start stage runs only after that.
    tmr_ProcMissAckMat->stop();
    QelLog(QStringLiteral("LoadAckmat End ") + QString::number(t->QueuedReports()));
    if (Host) Host->AckMatLoaded();
    close();
    if (Host) Host->InitAfterLogin2X();
}
