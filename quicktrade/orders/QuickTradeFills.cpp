// TfrmQuickTrade: what a fill of the window's own order leaves behind: the
// stop-loss and take-profit touches at a set distance from the fill price,
// the OCO pair, and the next orders of the special multi-order mode. A fill
// against the position first uses up the touches that guarded it.
#include <QCheckBox>
#include <QDialog>
#include <algorithm>
#include <cmath>
#include <exception>
#include "common/Clock.h"
#include "common/Sinks.h"
#include "common/TextUtil.h"
#include "common/WenloIni.h"
#include "model/market/ExFtrDefs.h"
#include "model/market/FtrDefs.h"
#include "model/market/QELDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/TouchDefs.h"
#include "model/trading/XMatDefs.h"
#include "model/trading/XOdrDefs.h"
#include "model/trading/XPosDefs.h"
#include "quicktrade/settings/DialogQuickTradeSettings.h"
#include "quicktrade/registry/DialogSelFtrOpt.h"
#include "quicktrade/window/FormQuickTrade.h"
#include "quicktrade/orders/QuickTradeFills.h"
#include "quicktrade/window/QuickTradeTexts.h"
#include "quicktrade/window/RadioGroup.h"
#include "quicktrade/touch/TouchBook.h"
#include "quicktrade/touch/TouchRules.h"
#include "quicktrade/touch/TouchTexts.h"
#include "shell/mainwindow/DialogErr.h"
#include "shell/orders/OdrEntry.h"
#include "shell/settings/DialogConfig.h"

namespace {

// What a follow-up order of the special multi-order mode says of where it came from.
constexpr int kMOSPSource = 3;

// The account's net position in the product before the fill: the report
// path files the fill with the position before it hands the fill on, so a
// fill already counted is taken out again.
int PositionBefore(TXAcc* xacc, TQuote* q, const TXMat* m)
{
    if (!xacc || !q || !xacc->XAccFtrOpts) return 0;
    TXAccFtrOpt* pos = xacc->XAccFtrOpts->FindXAccFtrOpt(q);
    if (!pos) return 0;
    if (dynamic_cast<TExFtr*>(q)) return pos->ExHoldRecs.GetQty();
    int c = pos->CanUse();
    if (m && pos->XMats.FindXMat(m)) c -= m->BS() == bsBuy ? m->Qty() : -m->Qty();
    return c;
}

bool Reduces(int c, TBS bs) { return (c > 0 && bs == bsSell) || (c < 0 && bs == bsBuy); }

int64_t CreatedMs(const TTouch* t) { return std::llround(t->CreateTime * 86400000.0); }

} // namespace

// ---- Common parts -------------------------------------------------------------------------------

QString TfrmQuickTrade::FillTouchCaption() const
{
    if (const TExFtr* x = core_.ExFtr()) return x->FullID();
    return TouchCaption();
}

void TfrmQuickTrade::ArmFillTouch(TTouchKind kind, TBS aBS, Currency price, int qty)
{
    TQuote* q = core_.Quote();
    TXAcc* xacc = core_.XAcc();
    const QString key = xacc->AccNo + (aBS == bsBuy ? u'B' : u'S') + F104(price);
    TTouch* t = q->TouchList.findObject(key);
    if (!t) {
        core_.QTLog(xacc->AccNo + u'.' + TouchProductId() + QStringLiteral(" FTR Touch Add!") + key);
        core_.QTLog(TouchProductId() + u'.' + key);
        auto made = std::make_unique<TTouch>(kind, q, xacc, q->RefPrice(), price, aBS, 0, olROD, QStringLiteral("0"),
                                             QStringLiteral("0"));
        t = TTouchBook(q->TouchList).Add(key, std::move(made));
    }
    t->aCaption = FillTouchCaption();
    t->QTY = t->Enabled ? t->QTY + qty : qty;
    TTouchBook(q->TouchList).SetEnabled(t, true);
    t->FHandle = core_.FHandle;
    t->OpenCode = QStringLiteral("2");
    t->OdrLmt = olROD;
    UpdateXAccTouch(xacc, core_.FtrOpt());
}

bool TfrmQuickTrade::StopLossGate(TXMat* m, bool takeProfit)
{
    TXAcc* xacc = core_.XAcc();
    TXOdr* odr = m ? m->XOdr() : nullptr;
    if (!odr || !m->XAcc() || !xacc || xacc != m->XAcc()) return false;
    if (takeProfit ? !GetTakeProfit() || GetTakeProfitTick() <= 0 : !GetStopLoss() || GetStopLossTick() <= 0)
        return false;
    // Only an order sent while a switch was on carries the window's GUID.
    if (odr->GUID().isEmpty() || odr->GUID() != core_.FGUID) return false;
    if (GetTouchIndex() != kTouchLaw || !core_.IsOwnProduct(odr)) return false;
    TOdrEntry* e = OdrEntry();
    if (!e) return false;
    if (e->ChkSuperAcc(xacc)) {
        AddErrKind(takeProfit ? QString() : QStringLiteral("K"), AccText(xacc) + QStringLiteral(" 為母帳，不可下單!"));
        return false;
    }
    if (e->ChkAllAcc()) return false;
    if (e->ChkKey()) {
        const QString what = takeProfit ? QStringLiteral("停利單!") : QStringLiteral("停損單!");
        if (!xacc->ekeyed) {
            AddErrKind(QStringLiteral("K"), AccText(xacc) + QStringLiteral(" 尚未設定憑證，不可下") + what);
            return false;
        }
        if (!xacc->logined) {
            AddErrKind(QStringLiteral("K"), AccText(xacc) + QStringLiteral(" 尚未驗證電子密碼，不可下") + what);
            return false;
        }
    }
    return true;
}

// ---- Stop-loss and take-profit ------------------------------------------------------------------

bool TfrmQuickTrade::UpdateStopLoss(TXMat* m)
{
    TXAcc* xacc = core_.XAcc();
    if (m && m->XAcc() && xacc)
        core_.QTLog(QStringLiteral("UpdateStopLoss ") + m->XAcc()->AccNo + xacc->AccNo
                    + QString::number(GetTouchIndex()));
    if (!StopLossGate(m, false)) return false;
    TQuote* q = core_.Quote();
    const TBS bs = m->BS();
    int qty = m->Qty();
    const int c = PositionBefore(xacc, q, m);
    if (Reduces(c, bs)) {
        const int d = bs == bsBuy ? c + qty : c - qty;
        core_.QTLog(QStringLiteral("UpdateStopLoss A ") + QString::number(c) + QStringLiteral("||")
                    + QString::number(qty));
        struct TAged {
            int64_t ms;
            qsizetype index;
            TTouch* touch;
        };
        std::vector<TAged> stops;
        for (qsizetype i = 0; i < q->TouchList.count(); ++i) {
            TTouch* t = q->TouchList.object(i);
            if (!t || t->FAccObj != xacc) continue;
            const bool own = t->FHandle == core_.FHandle;
            if ((t->TouchKind == tkStopLoss || t->TouchKind == tkMove) && t->QTY != 0 && t->Enabled && own)
                stops.push_back({CreatedMs(t), i, t});
            else
                core_.QTLog(QStringLiteral(" Touch.QTY = ") + QString::number(t->QTY) + QStringLiteral(" Handle:")
                            + TF(!own) + QStringLiteral(" Enabled:") + TF(t->Enabled));
        }
        std::sort(stops.begin(), stops.end(),
                  [](const TAged& a, const TAged& b) { return a.ms != b.ms ? a.ms < b.ms : a.index < b.index; });
        for (size_t j = 0; j < stops.size() && qty > 0; ++j) {
            TTouch* t = stops[j].touch;
            core_.QTLog(QStringLiteral("停損反向成交 刪除停損 ") + QString::number(j) + u' ' + t->DPrice.toString());
            if (t->Enabled && t->QTY > 0) {
                if (t->QTY >= qty) {
                    t->QTY -= qty;
                    qty = 0;
                } else {
                    qty -= t->QTY;
                    t->QTY = 0;
                    TTouchBook(q->TouchList).SetEnabled(t, false);
                    core_.QTLog(QStringLiteral("停損觸價 反向成交刪除數量"));
                }
            } else {
                core_.QTLog(QStringLiteral(" Touch.QTY = ") + QString::number(t->QTY) + QStringLiteral(" Handle:F")
                            + QStringLiteral(" Enabled:") + TF(t->Enabled));
            }
        }
        RefreshAllTouchCols();
        core_.QTLog(QStringLiteral("UpdateStopLoss B ") + QString::number(c) + QStringLiteral("||")
                    + QString::number(qty));
        if (qty > 0) {
            // What is left opened a position of the other side.
            qty = bs == bsSell ? -d : d;
            core_.QTLog(QStringLiteral("UpdateStopLoss C ") + QString::number(c) + QStringLiteral("||")
                        + QString::number(qty));
        }
    }
    if (qty <= 0) return false;
    const TBS side = bs == bsSell ? bsBuy : bsSell;
    const int ticks = GetStopLossTick();
    const Currency price = GetPriceByTicks(q, side == bsBuy ? ticks : -ticks, m->Price());
    ArmFillTouch(tkStopLoss, side, price, qty);
    return true;
}

bool TfrmQuickTrade::UpdateTakeProfit(TXMat* m)
{
    if (!StopLossGate(m, true)) return false;
    TQuote* q = core_.Quote();
    const TBS side = m->BS() == bsSell ? bsBuy : bsSell;
    const int ticks = GetTakeProfitTick();
    const Currency price = GetPriceByTicks(q, side == bsBuy ? -ticks : ticks, m->Price());
    if (dlgConfig()
        && dlgConfig()->ChkOdrConfirm(core_.AccObj(), core_.Quote(), QString(), price.toString(),
                                      QString::number(m->Qty()), side)
               != QDialog::Accepted)
        return false;
    ArmFillTouch(tkTakeProfit, side, price, m->Qty());
    return true;
}

// ---- OCO pair and the special multi-order follow-up ---------------------------------------------

bool TfrmQuickTrade::CheckMat(TXMat* aXMat)
{
    const bool oco = CheckOCO(aXMat);
    const bool mosp = SendMOSPOrders(aXMat);
    return oco || mosp;
}

bool TfrmQuickTrade::CheckOCO(TXMat* m)
{
    TAccObj* acc = core_.AccObj();
    if (GetTouchIndex() != kOCOLaw || !m || !acc) return false;
    TXOdr* odr = m->XOdr();
    if (!odr || m->XAcc() != acc || odr->xGUID() != core_.FGUID || odr->OCOSLTick == 0 || odr->OCOTPTick == 0)
        return false;
    if (!core_.IsOwnProduct(odr)) return false;
    TQuote* q = core_.Quote();
    const TBS bs = m->BS();
    const TBS side = bs == bsBuy ? bsSell : bsBuy;
    const bool secondRound = odr->IsOCO;
    int s = m->Qty();
    const int c = PositionBefore(core_.XAcc(), q, m);
    if (Reduces(c, bs)) {
        const int g = bs == bsBuy ? c + s : c - s;
        core_.QTLog(QStringLiteral("CheckOCO A ") + QString::number(c) + QStringLiteral("||") + QString::number(s));
        struct TAged {
            int64_t ms;
            qsizetype index;
            TTouch* touch;
        };
        std::vector<TAged> legs;
        for (qsizetype i = 0; i < q->TouchList.count(); ++i) {
            TTouch* t = q->TouchList.object(i);
            if (!t || t->FAccObj != acc) continue;
            const bool own = t->FHandle == core_.FHandle;
            if (t->TouchKind == tkMatOCO && t->QTY != 0 && t->Enabled && own)
                legs.push_back({CreatedMs(t), i, t});
            else
                core_.QTLog(QStringLiteral(" Touch.QTY = ") + QString::number(t->QTY) + QStringLiteral(" Handle:")
                            + TF(!own) + QStringLiteral(" Enabled:") + TF(t->Enabled));
        }
        std::sort(legs.begin(), legs.end(),
                  [](const TAged& a, const TAged& b) { return a.ms != b.ms ? a.ms < b.ms : a.index < b.index; });
        for (size_t j = 0; j < legs.size() && s > 0; ++j) {
            TTouch* t = legs[j].touch;
            core_.QTLog(QStringLiteral("OCO反向成交 刪除OCO ") + QString::number(j) + u' ' + t->DPrice.toString());
            if (!(t->Enabled && t->QTY > 0)) continue;
            TTouch* partner = t->OCOTouch;
            if (t->QTY >= s) {
                t->QTY -= s;
                if (partner) partner->QTY = std::max(0, partner->QTY - s);
                s = 0;
            } else {
                s -= t->QTY;
                t->QTY = 0;
                TTouchBook(q->TouchList).SetEnabled(t, false);
                if (partner) {
                    partner->QTY = 0;
                    TTouchBook(q->TouchList).SetEnabled(partner, false);
                }
                core_.QTLog(QStringLiteral("OCO觸價 反向成交刪除數量"));
            }
        }
        RefreshAllTouchCols();
        core_.QTLog(QStringLiteral("CheckOCO B ") + QString::number(c) + QStringLiteral("||") + QString::number(s));
        if (s > 0) {
            s = bs == bsSell ? -g : g;
            core_.QTLog(QStringLiteral("CheckOCO C ") + QString::number(c) + QStringLiteral("||")
                        + QString::number(s));
        }
    }
    if (s <= 0) return false;
    const Currency fill = m->Price();
    const bool buyPair = side == bsBuy;
    const Currency stop = GetPriceByTicks(q, buyPair ? odr->OCOSLTick : -odr->OCOSLTick, fill);
    const Currency target = GetPriceByTicks(q, buyPair ? -odr->OCOTPTick : odr->OCOTPTick, fill);
    // The time in the key, and a tie-breaker when the clock has not moved
    // since another leg: a pair never merges with another.
    const QString stamp = u'_' + TWenloIni::FloatToStr(NowUtc8());
    const QString prefix = GetAccNoText() + (buyPair ? u'B' : u'S');
    const QString stopKey = prefix + F104(stop) + stamp;
    const QString targetKey = prefix + F104(target) + stamp;
    core_.QTLog(TouchProductId() + QStringLiteral(" Touch Add!") + stopKey);
    core_.QTLog(TouchProductId() + QStringLiteral(" Touch Add!") + targetKey);
    const auto leg = [&](Currency price, const QString& key) {
        auto made = std::make_unique<TTouch>(tkMatOCO, q, acc, q->RefPrice(), price, side, s, olROD,
                                             QStringLiteral("0"), QStringLiteral("0"));
        made->aCaption = FillTouchCaption();
        made->FHandle = core_.FHandle;
        made->isOCOMATTouch = secondRound;
        return TTouchBook(q->TouchList).AddApart(key, std::move(made));
    };
    TTouch* a = leg(stop, stopKey);
    TTouch* b = leg(target, targetKey);
    a->OCOTouch = b;
    b->OCOTouch = a;
    TTouchBook(q->TouchList).SetEnabled(a, true);
    TTouchBook(q->TouchList).SetEnabled(b, true);
    UpdateXAccTouch(core_.XAcc(), core_.FtrOpt());
    return true;
}

bool TfrmQuickTrade::SendMOSPOrders(TXMat* m)
{
    TdlgQuickTradeSettings* s = dlgQuickTradeSettings();
    TAccObj* acc = core_.AccObj();
    if (!cbxMulOrds_->isChecked() || !s || !s->GetScopeMulOrds_SP() || s->GetMulOrdsMode() == 0 || !m || !acc)
        return false;
    TXOdr* odr = m->XOdr();
    if (!odr || m->XAcc() != acc || odr->xGUID() != core_.FGUID || !odr->isMOSP || odr->Status() != osAllDealed)
        return false;
    if (!core_.IsOwnProduct(odr)) return false;
    TQuote* q = core_.Quote();
    const QString openCode = GetOpenCode();
    const TOdrLimit limit = GetOdrLmt();
    TOType* type = GetOType(q, m->BS());
    const bool oco = GetTouchIndex() == kOCOLaw && cbOCO_->isChecked();
    const bool buy = m->BS() == bsBuy;
    for (int i = 0; i < int(s->MulOrdsSPs.size()); ++i) {
        const TMulOrdsSPRow& row = s->MulOrdsSPs[size_t(i)];
        if (!TdlgQuickTradeSettings::IsMulOrdsSPRowValid(row)) continue;
        const Currency price = GetPriceByTicks(q, buy ? -row.TickEdit : row.TickEdit, m->Price());
        core_.QTLog(QStringLiteral("QT MOSP(") + QString::number(i) + QStringLiteral("/5) : ") + acc->AccNo + u'-'
                    + TouchProductId() + QStringLiteral("--") + QString::number(row.QtyEdit) + u'-' + price.toString()
                    + u'-' + openCode);
        if (TOdrEntry* e = OdrEntry())
            e->GoSendOdr(q, acc, openCode, Currency(), Currency(), Currency(), false, m->BS(), row.QtyEdit, price,
                         core_.FGUID, GetStopLoss() || GetTakeProfit(), false, type, kMOSPSource, mtLimit, limit,
                         oco ? GetStopLossTick() : 0, oco ? GetTakeProfitTick() : 0);
    }
    return true;
}

// ---- The registry's hand-over ----------------------------------------------------------------------

namespace {

template <typename Fn>
void OfferUntilTaken(const TdlgSelFtrOpt& registry, const char* what, Fn&& take)
{
    // A copy: a window may close while it handles the fill.
    const QList<TQuickTradeEntry> forms = registry.QuickTradeForms();
    for (const TQuickTradeEntry& e : forms) {
        auto* w = qobject_cast<TfrmQuickTrade*>(e.Form);
        if (!w) continue;
        try {
            if (take(*w)) return;
        } catch (const std::exception& ex) {
            QelLog(QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(ex.what()));
        }
    }
}

} // namespace

void QuickTradeUpDateStopLoss(const TdlgSelFtrOpt& registry, TXMat* m)
{
    if (!m || !m->XOdr()) return;
    QelLog(m->XAcc() ? m->XAcc()->AccNo : QString());
    OfferUntilTaken(registry, "UpDateStopLoss", [m](TfrmQuickTrade& w) { return w.UpdateStopLoss(m); });
}

void QuickTradeUpDateTakeProfit(const TdlgSelFtrOpt& registry, TXMat* m)
{
    if (!m || !m->XOdr()) return;
    if (m->OC() == ocC) {
        QelLog(QStringLiteral("not QT TakeProfit :") + m->Key() + u':' + m->XOdr()->AckNo() + QString::number(m->Qty())
               + QStringLiteral(",,") + m->Price().toString() + u',' + m->OC_Str());
        return;
    }
    OfferUntilTaken(registry, "UpDateTakeProfit", [m](TfrmQuickTrade& w) { return w.UpdateTakeProfit(m); });
}
