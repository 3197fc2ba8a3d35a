/*
 * Turns an account's stock holdings into rows of ready-made cell texts. Reload asks each holding
 * to recompute, makes a row for each kind that is shown and not empty, and has FillHoldRow write
 * its texts. Sorting, the value totals and most colours then work from those texts, so they stay
 * as they were at the last Reload. The price colour and RemainingShares go back through the row's
 * Holding pointer instead, so the holdings must stay alive until Clear or the next Reload drops
 * the rows.
 */
#include "views/positions/HoldsModel.h"

#include <QColor>
#include <QFont>
#include <algorithm>
#include <cmath>
#include "common/WenloIni.h"
#include "model/core/Services.h"
#include "model/market/StkDefs.h"
#include "model/trading/AccDefs.h"
#include "views/orders/XOdrCells.h"

namespace {

const THoldRec& Rec(const THoldsModel::TRow& row) { return row.Holding->Holds[size_t(row.Kind)]; }

// Decides whether a kind gets a row at all. CurQty takes no part in the test.
bool AllZero(const THoldRec& r)
{
    return r.QryQty == 0 && r.BuyLeftQty == 0 && r.SellLeftQty == 0 && r.BuyQty == 0 && r.SellQty == 0
           && r.BuyAmt == Currency() && r.SellAmt == Currency();
}

// A cell's number as the sort and the totals read it: separators and a
// trailing "%" ignored; empty or unreadable text is 0.
double CellNumber(QString text)
{
    // "1,234" reads as 1234 and "-2.50%" as -2.5. The percent sign must be the very last
    // character, because it is cut before the blanks are trimmed.
    text.remove(u',');
    if (text.endsWith(u'%')) text.chop(1);
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

// Indexed by THoldCol, so the order here must follow the enum. The two average and amount pairs
// share their captions and are told apart only by position.
const QString kHeaders[hcCount] = {
    QString(),
    QStringLiteral("股　票"),
    QString(),
    QStringLiteral("昨庫存"),
    QStringLiteral("餘庫存\n(含委賣)"),
    QStringLiteral("漲　幅"),
    QStringLiteral("現　價"),
    QStringLiteral("市　值"),
    QStringLiteral("委　買"),
    QStringLiteral("委　賣"),
    QStringLiteral("買成交"),
    QStringLiteral("均　價"),
    QStringLiteral("金　額"),
    QStringLiteral("賣成交"),
    QStringLiteral("均　價"),
    QStringLiteral("金　額"),
};

} // namespace

// The lookup goes by trimmed id but the answer is by object: another TStk with the same id does
// not count.
bool IsEmergingStk(const TStk* stk) { return stk && GwFindEStk(stk->Id.trimmed()) == stk; }

QString FormatWhole(double v, bool thousands)
{
    // Digits come from the rounded magnitude and the sign from the rounded value, so -0.4 gives
    // "0" and not "-0".
    const QString digits = QString::number(std::llround(std::fabs(v)));
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
        // with six left and one with three left, giving 1,234,567.
        if (thousands && i > 0 && (digits.size() - i) % 3 == 0) out += u',';
        out += digits[i];
    }
    return std::llround(v) < 0 ? u'-' + out : out;
}

THoldsModel::THoldsModel(QObject* parent) : QAbstractTableModel(parent) {}

const QString& THoldsModel::KindText(THoldType kind)
{
    // Indexed by the kind's numeric value, like Holds and Show, so the order must match THoldType.
    static const QString texts[3] = {QStringLiteral("集保"), QStringLiteral("融資"), QStringLiteral("融券")};
    return texts[size_t(kind)];
}

void THoldsModel::Clear()
{
    beginResetModel();
    rows_.clear();
    awaitsFigures_ = false;
    endResetModel();
}

void THoldsModel::Reload(TAcc* acc, const THoldsOptions& options)
{
    beginResetModel();
    options_ = options;
    rows_.clear();
    awaitsFigures_ = false;
    if (acc && acc->AccStks) {
        TAccStks& holdings = *acc->AccStks;
        rows_.reserve(size_t(holdings.count()) * 3);
        for (qsizetype i = 0; i < holdings.count(); ++i) {
            TAccStk* holding = holdings.GetAccStk(i);
            // Update comes before Dirty is read, so a recomputation it has just started is noticed
            // too. The row is still built, from the figures at hand.
            holding->Update();
            if (holding->Dirty) awaitsFigures_ = true;
            for (THoldType kind : {htC, htBC, htBS}) {
                if (!options_.Show[size_t(kind)] || AllZero(holding->Holds[size_t(kind)])) continue;
                TRow row;
                row.Holding = holding;
                row.Kind = kind;
                row.Cells[hcStk] = holding->StkId() + QStringLiteral("  ") + holding->StkName();
                row.Cells[hcKind] = KindText(kind);
                FillHoldRow(row);
                rows_.push_back(std::move(row));
            }
        }
    }
    // The button needs at least one whole tradable unit. With an ExUnit of 1000, 999 shares divide
    // to 0 and get no button, while a single share of an emerging stock is enough.
    for (TRow& row : rows_) {
        const int shares = Rec(row).CurQty;
        if (shares == 0) continue;
        const TStk* stk = row.Holding->Stk();
        if (!stk) continue;
        const int shown = IsEmergingStk(stk) ? shares : shares / stk->ExUnit();
        row.Button = shown != 0;
    }
    endResetModel();
}

// Writes only the cells that have something to show and never empties one, so it relies on being
// given a fresh row.
void THoldsModel::FillHoldRow(TRow& row) const
{
    const THoldRec& r = Rec(row);
    const TStk* stk = row.Holding->Stk();
    // When lots are shown, a holding without a stock record falls back to 1000 shares a lot.
    const double factor = !options_.Lots ? 1.0 : stk ? 1.0 / stk->ExUnit() : 0.001;
    const bool sep = options_.Thousands;
    auto qty = [&](int shares) {
        const double v = shares * factor;
        // 1500 shares at 1000 a lot show as "1.500". Only whole results go through FormatWhole and
        // can get separators.
        if (v != std::trunc(v)) return QString::asprintf("%.3f", v);
        return FormatWhole(v, sep);
    };
    auto& c = row.Cells;
    if (r.QryQty > 0) c[hcQry] = qty(r.QryQty);
    // Unlike its neighbours this cell also shows negative quantities; data() looks for the minus
    // sign to colour the stock's name.
    if (r.CurQty != 0) c[hcCur] = qty(r.CurQty);
    if (r.BuyLeftQty > 0) c[hcBuyLeft] = qty(r.BuyLeftQty);
    if (r.SellLeftQty > 0) c[hcSellLeft] = qty(r.SellLeftQty);
    if (r.BuyQty > 0) c[hcBuy] = qty(r.BuyQty);
    if (r.SellQty > 0) c[hcSell] = qty(r.SellQty);

    Currency price;
    // Before the first trade the reference price stands in. With neither, the price cell stays
    // empty and a positive quantity is valued at "0".
    if (stk) price = stk->SalPrice() != Currency() ? stk->SalPrice() : stk->RefPrice();
    if (price > Currency()) c[hcPrice] = TWenloIni::FloatToStr(price.toDouble());
    // Valued from the shares, not from the shown quantity, so switching to lots leaves it
    // unchanged.
    if (r.CurQty > 0) c[hcValue] = FormatWhole(r.CurQty * price.toDouble(), sep);
    if (stk) c[hcChange] = QString::asprintf("%4.2f", stk->PercentChange()) + u'%';

    // The test also guards the division. 2000 shares for 101000 give an average of "50.50", per
    // share even when lots are shown.
    if (r.BuyQty > 0) {
        c[hcBuyAvg] = QString::asprintf("%.2f", r.BuyAmt.toDouble() / r.BuyQty);
        c[hcBuyAmt] = FormatWhole(r.BuyAmt.toDouble(), sep);
    }
    if (r.SellQty > 0) {
        c[hcSellAvg] = QString::asprintf("%.2f", r.SellAmt.toDouble() / r.SellQty);
        c[hcSellAmt] = FormatWhole(r.SellAmt.toDouble(), sep);
    }
}

int THoldsModel::RemainingShares(int row) const { return Rec(Row(row)).CurQty; }

std::array<double, 3> THoldsModel::ValueTotals() const
{
    std::array<double, 3> totals{};
    // Adds the rounded amounts, so the total agrees with the column: two rows worth 10.4 each show
    // 10 and total 20. Empty cells add 0.
    for (const TRow& row : rows_) totals[size_t(row.Kind)] += CellNumber(row.Cells[hcValue]);
    return totals;
}

int THoldsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int THoldsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : hcCount; }

QVariant THoldsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TRow& row = rows_[size_t(index.row())];
    const int col = index.column();
    switch (role) {
    // The number is taken from the row's present place, so it still runs from 1 downwards after a
    // sort.
    case Qt::DisplayRole: return col == hcNo ? QString::number(index.row() + 1) : row.Cells[size_t(col)];
    case Qt::TextAlignmentRole: {
        const Qt::Alignment h = col == hcNo ? Qt::AlignLeft : col == hcStk ? Qt::AlignHCenter : Qt::AlignRight;
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    case Qt::ForegroundRole: {
        const QColor &red = xodrcolor::Red, &blue = xodrcolor::Blue;
        const QColor green(0, 128, 0);
        switch (col) {
        case hcNo: return xodrcolor::DarkShadow;
        case hcKind:
            if (row.Kind == htBC) return red;
            if (row.Kind == htBS) return blue;
            return {};
        case hcPrice: {
            const TStk* stk = row.Holding->Stk();
            if (!stk) return {};
            // Read from the stock at paint time, so the colour can move on while the price text
            // waits for the next Reload.
            const TPriceType t = stk->SalPriceType();
            if (t == ptFloor || t == ptDown) return green;
            if (t == ptUp || t == ptCeil) return red;
            return {};
        }
        case hcStk:
            if (row.Kind == htC && row.Cells[hcCur].contains(u'-')) return red;
            return {};
        case hcChange: {
            const double v = CellNumber(row.Cells[hcChange]);
            if (v > 0) return red;
            if (v < 0) return green;
            return {};
        }
        case hcBuyLeft:
        case hcBuy:
        case hcBuyAvg:
        case hcBuyAmt: return red;
        case hcSellLeft:
        case hcSell:
        case hcSellAvg:
        case hcSellAmt: return blue;
        default: return {};
        }
    }
    case Qt::FontRole: {
        if (col == hcBuyLeft || col == hcSellLeft || col == hcBuy || col == hcSell || col == hcCur) {
            QFont f;
            f.setPointSize(10);
            f.setBold(true);
            return f;
        }
        return {};
    }
    default: return {};
    }
}

QVariant THoldsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= hcCount) return {};
    if (role == Qt::DisplayRole) return kHeaders[section];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
    return {};
}

void THoldsModel::sort(int column, Qt::SortOrder order)
{
    // The number column cannot be sorted by, and this also turns away the -1 that Qt uses for no
    // sort column.
    if (column <= hcNo || column >= hcCount) return;
    const bool asText = column == hcStk || column == hcKind;
    layoutAboutToBeChanged();
    std::stable_sort(rows_.begin(), rows_.end(), [&](const TRow& a, const TRow& b) {
        const QString& x = a.Cells[size_t(column)];
        const QString& y = b.Cells[size_t(column)];
        // Empty cells compare as 0 in the number columns. Descending swaps the operands instead of
        // negating the result, which keeps the ordering strict and leaves equal rows in their
        // earlier order either way.
        const bool less = asText ? x.compare(y, Qt::CaseInsensitive) < 0 : CellNumber(x) < CellNumber(y);
        const bool more = asText ? y.compare(x, Qt::CaseInsensitive) < 0 : CellNumber(y) < CellNumber(x);
        return order == Qt::AscendingOrder ? less : more;
    });
    layoutChanged();
}
