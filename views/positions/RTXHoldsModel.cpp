/*
 * Shows the futures and options positions of an account, taken together with the accounts under
 * it, as heading rows, one row per instrument and a closing subtotal. Reload gathers and sorts the
 * instruments, SumPosition adds up each one over the accounts, and PriceCells writes the price and
 * profit texts. RefreshPrices repeats only the price part between reloads. The heading rows must
 * exist before Reload, which keeps them and replaces what follows. A row's Inst pointer ties it to
 * its positions; heading and subtotal rows have none.
 */
#include "views/positions/RTXHoldsModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <algorithm>
#include "common/WenloIni.h"
#include "model/core/ProgramState.h"
#include "model/market/Contracts.h"
#include "model/market/FtrDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/XPosDefs.h"
#include "views/positions/HoldsModel.h"

namespace {

const QString kSubtotal = QStringLiteral("小計");
const QString kFlash = QStringLiteral("閃電");
const QColor kDarkShadow(0x69, 0x69, 0x69);
// The stored settlement price stands in for a trade (blue-green-red bytes FF 80 FF).
const QColor kCallPriceBack(0xFF, 0x80, 0xFF);

// Zero becomes an empty cell, which data() also relies on when it picks a row's colour from the
// net cells.
QString Qty(int n) { return n != 0 ? QString::number(n) : QString(); }

// Gives an empty text for nullptr or for a quote that is neither a future nor an option.
QString IdOf(const TQuote* inst)
{
    if (auto* f = dynamic_cast<const TFtr*>(inst)) return f->Id;
    if (auto* o = dynamic_cast<const TOpt*>(inst)) return o->Id;
    return QString();
}

// Working days to the last trading day, counted afresh: nothing else keeps them.
int WorkingDaysOf(TQuote* inst)
{
    // The update changes the instrument itself and has to run before the count is read. The final
    // -1 means no count, which IsShownByExpiry takes as a reason to show.
    if (auto* f = dynamic_cast<TFtr*>(inst)) {
        f->UpdateTimeToMaturity();
        return f->WorkingDays();
    }
    if (auto* o = dynamic_cast<TOpt*>(inst)) {
        o->UpdateTimeToMaturity();
        return o->WorkingDays();
    }
    return -1;
}

} // namespace

// The account itself plus those that name its number as their super account. Without an account
// list the account stands alone.
QList<TXAcc*> AccountsTogether(TXAcc* a)
{
    QList<TXAcc*> out;
    if (!a) return out;
    TXAccList* list = XAccList();
    if (!list) return {a};
    for (qsizetype i = 0; i < list->count(); ++i) {
        TXAcc* s = list->GetXAcc(i);
        if (s == a || (s && s->GetSuperAcc() == a->AccNo)) out.append(s);
    }
    // The account is part of the result even when the list does not hold it, so its own position
    // is not lost from the sums.
    if (!out.contains(a)) out.prepend(a);
    return out;
}

// Working and today's quantities are summed over all the accounts, but yesterday's come from the
// chosen account alone. If it carried 5 bought and the group bought 2 and sold 1 today, Net is 5 +
// 2 - 1 = 6. An instrument without a contract gets no group sums, only the account's own carried
// quantity.
TRTXPos SumPosition(const QList<TXAcc*>& together, TXAcc* a, TQuote* inst)
{
    TRTXPos r;
    if (!a || !inst) return r;
    r.Own = a->XAccFtrOpts ? a->XAccFtrOpts->FindXAccFtrOpt(inst) : nullptr;
    auto* product = dynamic_cast<TFtrOpt*>(inst);
    QList<TXAccFtrOpt*> held;
    if (product && product->Contract())
        for (TXAcc* s : together) {
            // An account keeps one position per instrument.
            TXAccFtrOpt* p = s->XAccFtrOpts ? s->XAccFtrOpts->FindXAccFtrOpt(inst) : nullptr;
            if (!p) continue;
            // The working counts follow every order as it changes, so they
            // need no recount over the day's orders here.
            r.BuyWorking += p->Buying;
            r.SellWorking += p->Selling;
            r.BoughtToday += p->XMats.BQty();
            r.SoldToday += p->XMats.SQty();
            held.append(p);
        }
    r.Net = r.BoughtToday - r.SoldToday;
    if (r.Own) r.Net += r.Own->OldXMats.BQty() - r.Own->OldXMats.SQty();
    // Each account's average weighs by what it holds on the side of the net.
    Currency sum;
    int64_t qty = 0;
    for (TXAccFtrOpt* p : held) {
        const int open = p->CanUse();
        // Accounts holding the opposite side are left out of the average. With a net of 3, one
        // holding 5 at 100 counts and one holding -2 does not, so the average is 100. A flat net
        // has no average.
        if (r.Net == 0 || open == 0 || (open > 0) != (r.Net > 0)) continue;
        // Widened before the sign is turned, so the smallest int cannot overflow.
        const int64_t q = open > 0 ? open : -int64_t(open);
        sum = sum + p->CanUseAvgPrice() * q;
        qty += q;
        const TAvgCost cost = p->CanUseCost();
        // The exact cost is taken only where it covers the whole open quantity. One account
        // falling short leaves Cost.Qty below qty, which discards the cost for the group and makes
        // PriceCells calculate from the average.
        if (cost.Qty == q) {
            r.Cost.Total += cost.Total;
            r.Cost.Qty += q;
        }
    }
    // 4 at 100 and 2 at 103 give 606 / 6 = 101. With nothing counted it stays zero and the
    // division is avoided.
    r.AvgPrice = qty > 0 ? sum / qty : Currency();
    // An account whose records do not cover what it holds has no exact cost.
    if (r.Cost.Qty != qty) r.Cost = TAvgCost();
    return r;
}

// Only instruments with 0 or 1 working days left can be hidden; without a flow group there is no
// closing time to judge by, so they are shown.
bool IsShownByExpiry(TQuote* inst, bool hideSettled, TDateTime now)
{
    if (!hideSettled) return true;
    const int days = WorkingDaysOf(inst);
    if (days < 0 || days > 1) return true;
    auto* product = dynamic_cast<TFtrOpt*>(inst);
    if (!product || !product->FlowGroup) return true;
    // Compared as text, so both sides need the same four-digit form. Taking off a minute gives
    // some grace: with an ETime of "1345" the row is still there at 13:46 and goes at 13:47.
    const QString past = FormatDateTime(QStringLiteral("hhnn"), now - EncodeTime(0, 1, 0, 0));
    return !(product->FlowGroup->ETime() < past);
}

// Rounds to three decimals and then drops the last one: 12.3456 becomes "12.346" and then "12.34",
// where two-decimal rounding would give "12.35".
QString CutThirdDecimal(Currency v) { return QString::asprintf("%.3f", v.toDouble()).chopped(1); }

// A price of 105 against 100 with ratio 200 and net 2 gives 5 x 200 x 2 = 2000; a net of -2 turns
// it into -2000. The raw product is formed in long double because multiplying two scaled values
// could overflow 64 bits.
Currency FloatingPL(Currency call, Currency avg, Currency ratio, int net)
{
    // raw(diff) x raw(ratio) / 10^4 is the product's raw value, before the net.
    const long double raw = (long double)((call - avg).raw()) * (long double)ratio.raw() * net / Currency::Scale;
    return Currency::fromRaw(int64_t(std::llrintl(raw)));
}

// An unknown or zero ratio counts as 1, so the profit does not vanish by being multiplied with 0.
Currency RatioOf(TQuote* inst)
{
    TContract* family = Contracts ? Contracts->FindContract(IdOf(inst)) : nullptr;
    if (!family || family->ratio == Currency()) return Currency(1);
    return family->ratio;
}

// The id closes the text in both forms. Without a contract the name is empty and the text starts
// with a blank.
QString InstrumentText(TQuote* inst)
{
    auto* product = dynamic_cast<TFtrOpt*>(inst);
    const QString name = product && product->Contract() ? product->Contract()->Name : QString();
    if (auto* f = dynamic_cast<TFtr*>(inst)) return name + u' ' + f->YYYYMM + u' ' + f->Id;
    if (auto* o = dynamic_cast<TOpt*>(inst))
        return name + u' ' + o->YYYYMM + u'-' + o->SPriceStr() + u'-' + o->CPStr() + u' ' + o->Id;
    return QString();
}

// ---- TRTXHoldsModel ---------------------------------------------------------------

TRTXHoldsModel::TRTXHoldsModel(QObject* parent) : QAbstractTableModel(parent) { SetHeaders(); }

// Leaves just the heading rows, cutting off whatever followed. It sends no model signals itself,
// so on a model in use the caller must wrap it in a reset, as Clear does.
void TRTXHoldsModel::SetHeaders()
{
    rows_.resize(kRTXHeaderRows);
    auto& top = rows_[0].Cells;
    auto& sub = rows_[1].Cells;
    top.fill(QString());
    sub.fill(QString());
    // clang-format off
    const std::pair<int, const char16_t*> captions[] = {
        {rcName, u"商　品"},  {rcBS, u"BS"},         {rcOldB, u"昨日留倉"}, {rcWorkB, u"目前委託"},
        {rcTodayB, u"本日成交"}, {rcNetTodayB, u"淨成交"}, {rcNetB, u"目前留倉"}, {rcPrice, u"即時價位"},
        {rcAvg, u"平均成本"}, {rcDiff, u"價  差"},     {rcPL, u"浮動損益"},   {rcFlash, u"閃電"},
    };
    // clang-format on
    for (const auto& [col, text] : captions) top[size_t(col)] = QString::fromUtf16(text);
    // Relies on the columns from rcOldB to rcNetS lying in pairs, buy before sell. The captions
    // above them sit on the buy column of each pair.
    for (int c = rcOldB; c <= rcNetS; c += 2) {
        sub[size_t(c)] = QStringLiteral("買");
        sub[size_t(c + 1)] = QStringLiteral("賣");
    }
}

void TRTXHoldsModel::Clear()
{
    beginResetModel();
    rows_.clear();
    SetHeaders();
    endResetModel();
}

int TRTXHoldsModel::RowOf(const TQuote* inst) const
{
    for (size_t r = kRTXHeaderRows; r < rows_.size(); ++r)
        if (rows_[r].Inst == inst) return int(r);
    return -1;
}

// Returns the profit as shown, not the exact amount, so that the subtotal matches the column.
double TRTXHoldsModel::PriceCells(TRow& row, const TRTXPos& sum, QString* logLine) const
{
    auto& c = row.Cells;
    const Currency call = row.Inst->CallPrice();
    const Currency ratio = RatioOf(row.Inst);
    c[rcAvg] = CutThirdDecimal(sum.AvgPrice);
    c[rcPrice] = TFtrOpt::GetPriceString(call);
    c[rcDiff] = CutThirdDecimal(call - sum.AvgPrice);
    // The exact cost avoids the rounding in the average, and is used whenever SumPosition could
    // supply it.
    const Currency pl = sum.Cost.Qty > 0 ? ExactCostPL(call, sum.Cost, ratio, sum.Net)
                                         : FloatingPL(call, sum.AvgPrice, ratio, sum.Net);
    // Without a price the difference would be the whole cost, so the profit is shown as 0 instead.
    c[rcPL] = call != Currency() ? FormatWhole(pl.toDouble(), true) : QStringLiteral("0");
    // The line names the average, ratio and net even when the amount came from the exact cost, so
    // working it out again may differ slightly.
    if (logLine)
        *logLine = QStringLiteral("uu = ") + row.Inst->FullID() + u';' + c[rcPL] + u','
                   + TWenloIni::FloatToStr(call.toDouble()) + u'-' + TWenloIni::FloatToStr(sum.AvgPrice.toDouble())
                   + u'*' + TWenloIni::FloatToStr(ratio.toDouble()) + u'*' + QString::number(sum.Net);
    // The subtotal adds the shown texts.
    bool ok = false;
    const double shown = QString(c[rcPL]).remove(u',').toDouble(&ok);
    return ok ? shown : 0;
}

// Returns whether the number of rows changed, hidden ones included, not whether their contents
// did.
bool TRTXHoldsModel::Reload(TXAcc* a, const TRTXOptions& options, TDateTime now, QStringList* log)
{
    const int before = rowCount();
    beginResetModel();
    options_ = options;
    // Cutting back to the headings keeps their captions and drops the old instruments and
    // subtotal. Without an account it ends there, with no subtotal row, but Reloaded is still
    // sent.
    rows_.resize(kRTXHeaderRows);
    if (!a) {
        endResetModel();
        emit Reloaded();
        return rowCount() != before;
    }
    const QList<TXAcc*> together = AccountsTogether(a);
    // Each instrument once, in the order the accounts' positions give them.
    QHash<const TQuote*, bool> seen;
    for (TXAcc* s : together) {
        if (!s->XAccFtrOpts) continue;
        for (qsizetype i = 0; i < s->XAccFtrOpts->count(); ++i) {
            TXAccFtrOpt* p = s->XAccFtrOpts->GetXAccFtrOpt(i);
            auto* inst = dynamic_cast<TFtrOpt*>(p->FtrOpt());
            if (!inst || !inst->Contract() || seen.contains(inst)) continue;
            if (!IsShownByExpiry(inst, options.HideSettled, now)) continue;
            seen.insert(inst, true);
            TRow row;
            row.Inst = inst;
            // For now the name cell carries a sort key, "0" or "1" before the id; the real name
            // replaces it once the rows are in order.
            row.Cells[rcName] = (inst->Stk ? QStringLiteral("1") : QStringLiteral("0")) + IdOf(inst);
            rows_.push_back(std::move(row));
        }
    }
    // Index products before stock products, each by id.
    std::stable_sort(rows_.begin() + kRTXHeaderRows, rows_.end(),
                     [](const TRow& x, const TRow& y) { return x.Cells[rcName] < y.Cells[rcName]; });

    double subtotal = 0;
    for (size_t r = kRTXHeaderRows; r < rows_.size(); ++r) {
        TRow& row = rows_[r];
        const TRTXPos sum = SumPosition(together, a, row.Inst);
        auto& c = row.Cells;
        c[rcName] = InstrumentText(row.Inst);
        c[rcBS] = QStringLiteral("B");
        const int oldB = sum.Own ? sum.Own->OldXMats.BQty() : 0;
        const int oldS = sum.Own ? sum.Own->OldXMats.SQty() : 0;
        const int activity = oldB + oldS + sum.BuyWorking + sum.SellWorking + sum.BoughtToday + sum.SoldToday;
        // Flat rows stay in the model and are only flagged. With 2 bought and 2 sold today the net
        // is 0 and the activity 4, so the row shows only under ShowFlat. Its profit is 0, so
        // hiding it does not upset the subtotal.
        row.Hidden = sum.Net == 0 && !(options.ShowFlat && activity != 0);
        c[rcOldB] = Qty(oldB);
        c[rcOldS] = Qty(oldS);
        c[rcWorkB] = Qty(sum.BuyWorking);
        c[rcWorkS] = Qty(sum.SellWorking);
        c[rcTodayB] = Qty(sum.BoughtToday);
        c[rcTodayS] = Qty(sum.SoldToday);
        const int netToday = sum.BoughtToday - sum.SoldToday;
        // Exactly one side can be filled: 3 bought and 5 sold put "2" under sell, and a zero
        // leaves both cells empty.
        c[rcNetTodayB] = netToday > 0 ? Qty(netToday) : QString();
        c[rcNetTodayS] = netToday > 0 ? QString() : Qty(-netToday);
        c[rcNetB] = sum.Net > 0 ? Qty(sum.Net) : QString();
        c[rcNetS] = sum.Net > 0 ? QString() : Qty(-sum.Net);
        QString line;
        subtotal += PriceCells(row, sum, log ? &line : nullptr);
        if (log) log->append(line);
        c[rcFlash] = kFlash;
    }
    // Must stay the last row, since RefreshPrices finds it with back().
    TRow total;
    total.Cells[rcDiff] = kSubtotal;
    total.Cells[rcPL] = FormatWhole(subtotal, true);
    rows_.push_back(std::move(total));
    endResetModel();
    emit Reloaded();
    return rowCount() != before;
}

// Updates in place without a model reset, so views keep their selection and scroll position.
// Quantities and names wait for the next Reload.
void TRTXHoldsModel::RefreshPrices(TXAcc* a)
{
    // With headings alone there is no subtotal, and back() would overwrite a heading.
    if (rows_.size() <= kRTXHeaderRows) return;
    const QList<TXAcc*> together = AccountsTogether(a);
    double subtotal = 0;
    int first = -1, last = -1;
    // Remaining headings and the subtotal are passed over by the Inst test.
    for (size_t r = 1; r < rows_.size(); ++r) {
        TRow& row = rows_[r];
        if (!row.Inst) continue;
        const std::array<QString, rcCount> was = row.Cells;
        const TRTXPos sum = SumPosition(together, a, row.Inst);
        // Only the price columns change here; the average stays as the rebuild wrote it.
        const QString avg = row.Cells[rcAvg];
        subtotal += PriceCells(row, sum, nullptr);
        // The difference and profit have already been worked out with the fresh average; only the
        // shown average is put back. This must come before the comparison, or a new average alone
        // would count as a change.
        row.Cells[rcAvg] = avg;
        if (row.Cells != was) {
            if (first < 0) first = int(r);
            last = int(r);
        }
    }
    TRow& end = rows_.back();
    const QString total = FormatWhole(subtotal, true);
    if (end.Cells[rcPL] != total) {
        end.Cells[rcPL] = total;
        if (first < 0) first = int(rows_.size()) - 1;
        last = int(rows_.size()) - 1;
    }
    // One signal spans the first to the last changed row, including unchanged ones between, and
    // none is sent when every text stayed the same.
    if (first >= 0) emit dataChanged(index(first, rcPrice), index(last, rcPL));
}

int TRTXHoldsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int TRTXHoldsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rcCount; }

QVariant TRTXHoldsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int r = index.row(), c = index.column();
    const TRow& row = rows_[size_t(r)];
    const bool header = r < kRTXHeaderRows;
    switch (role) {
    case Qt::DisplayRole: return row.Cells[size_t(c)];
    case Qt::TextAlignmentRole:
        if (header) return int(Qt::AlignCenter);
        return int((c == rcName ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    case Qt::FontRole: {
        QFont f;
        f.setBold(true);
        if (!header && (c == rcNetB || c == rcNetS)) f.setUnderline(true);
        return f;
    }
    case Qt::ForegroundRole:
        if (header) return {};
        // The whole row takes its colour from the net side: red for long, blue for short, grey
        // when both net cells are empty.
        if (!row.Cells[rcNetB].isEmpty()) return QColor(Qt::red);
        if (!row.Cells[rcNetS].isEmpty()) return QColor(Qt::blue);
        return kDarkShadow;
    case Qt::BackgroundRole:
        if (header || c != rcPrice || !options_.CallPriceHint || !row.Inst) return {};
        // The price is marked only when RealCallPrice is set. In an after-hours session an actual
        // trade price removes the mark again.
        if (row.Inst->RealCallPrice() == Currency()) return {};
        if (row.Inst->FlowGroup && row.Inst->FlowGroup->IsAfterHours() && row.Inst->SalPrice() != Currency()) return {};
        return QBrush(kCallPriceBack);
    default: return {};
    }
}
