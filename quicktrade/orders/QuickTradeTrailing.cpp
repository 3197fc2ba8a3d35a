// TfrmQuickTrade: the trailing stop ("移停"). A stop-loss that stands more
// than the configured ticks behind the last price moves up to that distance,
// never back: a buy stop only down, a sell stop only up. Stops meeting on one
// level become one touch.
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "model/market/QELDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/TouchDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/window/QuickTradeTexts.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/touch/TouchRules.h"
#include "quicktrade/touch/TouchTexts.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/orders/OdrEntry.h"

namespace {

constexpr int kTrailing = 1;

const QString kNoOrderRight = QStringLiteral("此帳號無下單權限!");

} // namespace

void TfrmQuickTrade::StopLossMove()
{
    TQuote* q = core_.Quote();
    TFtrOpt* fo = core_.FtrOpt();
    TXAcc* xacc = core_.XAcc();
    if (core_.QTOdrMkt() == omStk || !fo || !q || GetTouchIndex() == kOCOLaw) return;
    if (!xacc || !GetStopLoss() || GetStopLossMove() != kTrailing || GetStopLossTick() == 0) {
        // Switched off: a refusal shows again once it is switched back on.
        trailRefusal_.clear();
        trailRefusalAcc_ = nullptr;
        return;
    }
    int total = 0;
    for (const auto& item : q->TouchList) {
        const TTouch* t = item.obj;
        if (t && t->Enabled && t->FAccObj == xacc && t->FHandle == core_.FHandle) total += t->QTY;
    }
    if (total == 0) return;

    // A refusal reaches the error list once while it lasts: every quote would
    // otherwise raise the list and take the keyboard from the ladder.
    const auto refused = [&](const QString& msg, bool toList) {
        core_.QTLog(msg);
        if (trailRefusalAcc_ == xacc && trailRefusal_ == msg) return;
        trailRefusalAcc_ = xacc;
        trailRefusal_ = msg;
        if (toList) {
            if (dlgErr()) dlgErr()->addErr(QStringLiteral("K"), msg);
            else AddErr(msg);
        }
    };
    TOdrEntry* e = OdrEntry();
    if (!e) return;
    if (e->ChkSuperAcc(xacc)) return refused(AccText(xacc) + QStringLiteral(" 為母帳，不可下單!"), true);
    // The order right is the login's: once refused it stays refused, and the
    // check would add its own line again.
    if (trailRefusalAcc_ == xacc && trailRefusal_ == kNoOrderRight) return refused(kNoOrderRight, false);
    if (e->ChkAllAcc()) return refused(kNoOrderRight, false);
    if (e->ChkKey()) {
        if (!xacc->ekeyed) return refused(AccText(xacc) + QStringLiteral(" 尚未設定憑證，不可移停!"), true);
        if (!xacc->logined) return refused(AccText(xacc) + QStringLiteral(" 尚未驗證電子密碼，不可移停!"), true);
    }
    trailRefusal_.clear();
    trailRefusalAcc_ = nullptr;

    core_.QTLog(QStringLiteral("-StopLoss Move Chk2 -"));
    const int ticks = GetStopLossTick();
    const Currency upper = GetPriceByTicks(q, ticks, core_.FCurSalPrice);
    const Currency lower = GetPriceByTicks(q, -ticks, core_.FCurSalPrice);
    int buyTotal = 0;
    int sellTotal = 0;
    for (const auto& item : q->TouchList) {
        TTouch* t = item.obj;
        if (!t || !t->Enabled || (t->TouchKind != tkStopLoss && t->TouchKind != tkMove)) continue;
        if (t->FAccObj != xacc || t->FHandle != core_.FHandle) continue;
        if (t->BS == bsBuy && t->DPrice >= upper) {
            buyTotal += t->QTY;
            t->QTY = 0;
        } else if (t->BS == bsSell && t->DPrice <= lower) {
            sellTotal += t->QTY;
            t->QTY = 0;
        }
    }
    TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
    const QString openCode = s ? s->GetQTStopLossOC() : QStringLiteral("0");
    const auto move = [&](TBS side, Currency level, int qty) {
        const QString key = xacc->AccNo + (side == bsBuy ? u'B' : u'S') + F104(level);
        TTouch* t = q->TouchList.findObject(key);
        if (!t) {
            core_.QTLog(xacc->AccNo + u'.' + q->FullID() + QStringLiteral(" StopLoss Move Add!") + key);
            auto made = std::make_unique<TTouch>(tkMove, q, xacc, q->RefPrice(), level, side, qty, olROD,
                                                 QStringLiteral("1"), QStringLiteral("0"));
            made->aCaption = q->FullID();
            t = TTouchBook(q->TouchList).Add(key, std::move(made));
        } else {
            core_.QTLog(xacc->AccNo + u'.' + q->FullID() + QStringLiteral(" StopLoss Move Chg!") + key);
        }
        core_.QTLog(QStringLiteral("StopLoss Move:") + key + QStringLiteral(" - QTY:") + QString::number(qty));
        t->QTY = qty;
        t->FHandle = core_.FHandle;
        TTouchBook(q->TouchList).SetEnabled(t, true);
        t->OpenCode = openCode;
        t->OdrLmt = olROD;
    };
    if (buyTotal != 0) move(bsBuy, upper, buyTotal);
    if (sellTotal != 0) move(bsSell, lower, sellTotal);
    if (buyTotal != 0 || sellTotal != 0) UpdateXAccTouch(xacc, fo);
}
