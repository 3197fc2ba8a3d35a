// TfrmQuickTrade: the quantity box (typed digits, the per-order limit, its
// maximum) and the quantity buttons with their menu.
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <climits>
#include <cmath>
#include <iterator>
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "gateway/GatewayServices.h"
#include "quicktrade/settings/DialogQuickTradeQty.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/mainwindow/FormMain.h"
#include "shell/settings/DialogConfig.h"

namespace {

// TDateTime counts in days, so a difference times this gives milliseconds.
constexpr double kMsPerDay = 86400000.0;
// The quantity dialog's start when the button has no number.
constexpr int kOthersDefault = 20;
const QString kQtyLimitText = QStringLiteral("期權-單筆口數上限 , 超過所設定值!");

// Without a shell the answer is no, as before a login.
bool Logined()
{
    IComuShell* shell = GatewayServices().ComuShell.Get();
    return shell && shell->Logined();
}

} // namespace

void TfrmQuickTrade::SetQtyText(const QString& text)
{
    ctl_.edtQty()->setText(text);
}

// ---- The box ---------------------------------------------------------------------------------

void TfrmQuickTrade::edtQtyChange(QObject* sender)
{
    // Its own writes come back as changes.
    if (ctl_.QtyChanging()) return;
    // Up while this handler writes, since each SetQtyText below would otherwise call it again.
    ctl_.SetQtyChanging(true);
    TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
    // A null sender with GetEnTouchNum on means a digit left in the box's "tag" property, not text
    // already typed into it.
    if (!sender && s && s->GetEnTouchNum()) {
        const QString digit = ctl_.edtQty()->property("tag").toString();
        const TDateTime now = NowUtc8();
        const QString text = ctl_.edtQty()->text();
        bool ok = false;
        // Whole milliseconds: a day fraction of exactly the typing time reads a hair short.
        if (std::llround((now - ctl_.LastQtyDigit()) * kMsPerDay) >= s->TTimeNum()) {
            SetQtyText(digit);
        } else if (text.size() < ctl_.edtQty()->maxLength()) {
            // A number too long to count stays as it was.
            (text + digit).toInt(&ok);
            if (ok) SetQtyText(text + digit);
        }
        // Noted even when the digit was dropped, so the pause is measured from the last key and
        // not from the last change.
        ctl_.NoteQtyDigit(now);
    }
    ChkQtyLimit(sender);
    ctl_.SetQtyChanging(false);
}

// Cuts the box back to the configured per-order limit and returns the message, or an empty text
// when nothing was cut. Text that is no number counts as 0 and passes.
QString TfrmQuickTrade::ChkQtyLimit(QObject* sender)
{
    QString msg;
    TdlgConfig* config = dlgConfig();
    const QString typed = ctl_.edtQty()->text();
    const int qty = typed.trimmed().toInt();
    if (config && config->ChkXQtyLimit() && qty > config->XQtyLimit()) {
        const int limit = config->XQtyLimit();
        // The former state is put back rather than cleared, as edtQtyChange calls this with the
        // flag already up.
        const bool was = ctl_.SetQtyChanging(true);
        SetQtyText(QString::number(limit));
        ctl_.SetQtyChanging(was);
        // The person is told only when logged in and when the call does not come from the
        // configuration dialog; the log line and the returned text do not depend on that.
        if (Logined() && sender != config) {
            if (dlgErr()) dlgErr()->addErr(QStringLiteral("E"), kQtyLimitText);
            else AddErr(kQtyLimitText);
        }
        msg = DispStr(kQtyLimitText);
        QelLog(QStringLiteral("Quick Trade 數量超過設定上限 , 改為設定上限!(") + typed + u',' + QString::number(limit)
               + u')');
    }
    // The window's own maximum is applied afterwards, so the smaller of the two wins: 80 typed
    // with a limit of 50 and a maximum of 30 ends as 30.
    ResetEdtQty();
    return msg;
}

void TfrmQuickTrade::ResetEdtQty()
{
    TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
    const int max = s && s->isLimitQty() ? s->GetMaxQty() : INT_MAX;
    // An existing validator gets the new top; a new one is owned by the box. Validators hold back
    // typing but not setText, which is why the value is checked again below.
    if (auto* v = qobject_cast<QIntValidator*>(const_cast<QValidator*>(ctl_.edtQty()->validator()))) v->setTop(max);
    else ctl_.edtQty()->setValidator(new QIntValidator(0, max, ctl_.edtQty()));
    bool ok = false;
    const int qty = ctl_.edtQty()->text().trimmed().toInt(&ok);
    // An empty box stays empty instead of turning into 0.
    if (!ok) return;
    const bool was = ctl_.SetQtyChanging(true);
    if (qty > max) SetQtyText(QString::number(max));
    else if (qty < 0) SetQtyText(QStringLiteral("0"));
    ctl_.SetQtyChanging(was);
}

void TfrmQuickTrade::edtQtyClick() { ctl_.edtQty()->selectAll(); }

// ---- Buttons ---------------------------------------------------------------------------------

void TfrmQuickTrade::btnQty1Click(QPushButton* sender)
{
    if (!sender) return;
    const int add = sender->text().trimmed().toInt();
    const bool noAdd = dlgQuickTradeSettings() && dlgQuickTradeSettings()->GetEnNoQtyAdd();
    // Button "5" on a box holding 10 gives 15, or 5 when adding is switched off. An empty box or
    // caption counts as 0.
    const int current = noAdd ? 0 : ctl_.edtQty()->text().trimmed().toInt();
    SetQtyText(QString::number(add + current));
}

void TfrmQuickTrade::btnQty1MouseDown(QPushButton* sender)
{
    if (!sender) return;
    // popup returns at once, so the button is remembered for N101Click and Others1Click, which run
    // when a menu entry is picked.
    ctl_.SetQtyMenuButton(sender);
    ctl_.pmQty()->popup(sender->mapToGlobal(QPoint(0, sender->height())));
}

void TfrmQuickTrade::N101Click(int tag)
{
    if (!ctl_.pmQtyButton()) return;
    // Tag 0 blanks the caption, which btnQty1Click then reads as adding nothing.
    ctl_.pmQtyButton()->setText(tag == 0 ? QString() : QString::number(tag));
}

void TfrmQuickTrade::Others1Click()
{
    if (!ctl_.pmQtyButton() || !dlgQuickTradeQty()) return;
    bool ok = false;
    const int now = ctl_.pmQtyButton()->text().trimmed().toInt(&ok);
    // A caption that is no number starts as an empty one does.
    int chosen = 0;
    // The remembered button is tested again, as the dialog has run in between. A cancelled dialog
    // leaves the caption alone.
    if (dlgQuickTradeQty()->Execute(ok && now > 0 ? now : kOthersDefault, chosen) && ctl_.pmQtyButton())
        ctl_.pmQtyButton()->setText(QString::number(chosen));
}

void TfrmQuickTrade::btnQty6Click()
{
    if (!FrmMain()) return;
    // An empty answer means nothing was chosen and keeps the quantity.
    const QString answer = FrmMain()->SelQty(ctl_.btnQty6(), false);
    if (!answer.isEmpty()) SetQtyText(answer);
}

void TfrmQuickTrade::btnQtyCClick()
{
    SetQtyText(QStringLiteral("0"));
    UpdateXAccVols(QStringLiteral("Refresh"));
    UpdateAccVols(QStringLiteral("Refresh"));
}
