/*
 * Builds the rows of two grids of foreign futures from an account's positions and keeps their
 * price cells current. Each Reload turns positions into rows of text, and SetRows puts them below
 * the caption rows. The price, difference and P&L cells stay blank until RefreshPrices runs, so a
 * filled grid needs both calls in that order. The price step reads cost, side and quantity back
 * from the cell texts, which makes those cells working data as well as display. Rows hold plain
 * pointers to products and positions, so they must be cleared or reloaded before those objects go
 * away.
 */
#include "views/positions/XExHoldsModel.h"

#include <QColor>
#include <QHash>
#include <algorithm>
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/TextUtil.h"
#include "model/market/Contracts.h"
#include "model/market/ExFtrDefs.h"
#include "model/trading/AccDefs.h"
#include "model/trading/XPosDefs.h"
#include "views/positions/HoldsModel.h"

namespace {

const QString kClosed = QStringLiteral("沖");
const QString kDelisted = QStringLiteral("Y");
const QString kFlash = QStringLiteral("閃電");
// Fractions are held as three digits after the point.
constexpr int kFracDigits = 3;

// The fill date's pattern; FormatDateTime reads "mm" after no hour as the month.
const QString kDateFormat = QStringLiteral("yyyy/mm/dd");

QString Plain(Currency v) { return v.toString(); }

// "#,##0" of a lot count.
QString Lots(int n) { return FormatWhole(double(n), true); }

// Zero or less gives a blank cell, so a side without working orders shows nothing instead of 0.
QString Positive(int n) { return n > 0 ? QString::number(n) : QString(); }

} // namespace

Currency RecPriceToFrac(int pBase, Currency price)
{
    if (pBase <= 1) return price;
    const QString text = price.toString();
    const qsizetype dot = text.indexOf(u'.');
    // A price without a point is whole points only, which reads the same in both forms.
    if (dot < 0) return price;
    // The digits after the point are a numerator, not a decimal part, so they are handled as text.
    // With pBase 32 the width is 2: a text of 105.1 has its fraction padded to "10", then to
    // "010", and comes out as 105.010, that is 10/32.
    const int width = int(QString::number(pBase).size());
    QString frac = text.mid(dot + 1).left(width);
    frac = frac.leftJustified(width, u'0').rightJustified(kFracDigits, u'0');
    Currency out;
    return Currency::tryParse(text.left(dot) + u'.' + frac, out) ? out : price;
}

Currency ExHoldMultiplier(const TExFtr* product)
{
    if (!product) return Currency(1);
    Currency m;
    if (ExContracts && ExContracts->FindContract(QStringLiteral("1") + product->Id)) m = product->TKAMT / product->TKPNT;
    // The zero test comes before the price base is applied. A tick value of 10 over a tick of 0.5
    // gives 20, and a PBase of 4 makes it 80; an unknown product with the same PBase gives 1 x 4 =
    // 4, not 0.
    if (m.isZero()) m = Currency(1);
    if (product->PBase > 0) m *= int64_t(product->PBase);
    return m;
}

QString ExHoldName(const TExFtr* product)
{
    return product ? product->Name() + u' ' + product->YYYYMM + u' ' + product->Id : QString();
}

// Weighs each price by its lots, over the records on the net's side only. With a net of 2 from
// buys of 2 at 100 and 1 at 103 and a sell of 1 at 90, the sell is left out and the result is (200
// + 103) / 3 = 101. The divisor is the lots of that side, not the net.
Currency ExHoldAvgPrice(const TExHoldRecs& recs, const TExFtr* product)
{
    const int net = recs.GetQty();
    if (net == 0 || !product) return Currency();
    const TBS side = net > 0 ? bsBuy : bsSell;
    Currency total;
    int64_t qty = 0;
    for (qsizetype i = 0; i < recs.Count(); ++i) {
        const TExHoldRec* r = recs.GetRec(i);
        if (r->BS != side) continue;
        total += Currency::fromDouble(product->GetCalcPrice(RecPriceToFrac(product->PBase, r->Price))) * int64_t(r->Qty);
        qty += r->Qty;
    }
    return qty > 0 ? total / qty : Currency();
}

Currency ExCellValue(const QString& text)
{
    Currency v;
    return Currency::tryParse(QString(text).remove(u',').trimmed(), v) ? v : Currency();
}

// ---- TXExGridModel ------------------------------------------------------------------

TXExGridModel::TXExGridModel(int columns, int fixedRows, int flashCol, TPriceCols priceCols, QObject* parent)
    : QAbstractTableModel(parent),
      columns_(columns),
      fixedRows_(fixedRows),
      flashCol_(flashCol),
      priceCols_(priceCols)
{
    // Done in the body because NewRow sizes the cells from columns_, which is declared after rows_
    // and so is initialized later. From here on rows_ holds at least fixedRows_ rows, which sort
    // relies on when it skips the captions.
    rows_.resize(size_t(fixedRows_), NewRow());
}

TXExGridModel::TRow TXExGridModel::NewRow() const
{
    TRow row;
    row.Cells.resize(size_t(columns_));
    return row;
}

QString TXExGridModel::CellText(int r, int c) const
{
    if (r < 0 || r >= rowCount() || c < 0 || c >= columns_) return QString();
    return rows_[size_t(r)].Cells[size_t(c)];
}

void TXExGridModel::ClearRows()
{
    beginResetModel();
    rows_.resize(size_t(fixedRows_));
    endResetModel();
}

// The new rows must come from NewRow: data and the price step index Cells by column without
// checking its size. The caption rows survive because the vector is first cut back to them. Rows
// go in as given, so an earlier sort order is not kept.
void TXExGridModel::SetRows(std::vector<TRow> rows)
{
    beginResetModel();
    rows_.resize(size_t(fixedRows_));
    for (TRow& row : rows) rows_.push_back(std::move(row));
    endResetModel();
}

bool TXExGridModel::SetCell(int r, int c, const QString& text)
{
    QString& cell = rows_[size_t(r)].Cells[size_t(c)];
    // An unchanged text sends no signal, so the view repaints only cells that differ. The result
    // is also what RefreshPrices adds up, true counting as 1.
    if (cell == text) return false;
    cell = text;
    emit dataChanged(index(r, c), index(r, c));
    return true;
}

int TXExGridModel::RefreshPrices()
{
    int changed = 0;
    for (int r = fixedRows_; r < rowCount(); ++r) {
        // The reference stays good through the SetCell calls below, since they replace texts in
        // place and do not resize rows_.
        const TRow& row = rows_[size_t(r)];
        if (!row.Inst) continue;
        // The try stands inside the loop so that a conversion error in one row does not stop the
        // rows after it.
        try {
            // GetCalcPrice turns the quote into a decimal price. The cost cell went through the
            // same conversion when the row was built, so the subtraction below compares like with
            // like.
            const Currency price = Currency::fromDouble(row.Inst->GetCalcPrice(row.Inst->CallPrice()));
            // Without any price yet there is nothing to compare the cost
            // with: no price, no difference, and no P&L to speak of, as the
            // domestic positions show it.
            const bool priced = !price.isZero();
            changed += SetCell(r, priceCols_.Price, priced ? Plain(price) : QString());
            const Currency diff = price - ExCellValue(row.Cells[size_t(priceCols_.Cost)]);
            changed += SetCell(r, priceCols_.Diff, priced ? Plain(diff) : QString());
            const Currency pl = priced ? RowPL(row, diff, ExHoldMultiplier(row.Inst)) : Currency();
            changed += SetCell(r, priceCols_.PL, Plain(pl));
        } catch (const EConvertError&) {
            // A value past the money range: the row keeps what it showed.
        }
    }
    return changed;
}

int TXExGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int TXExGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant TXExGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int r = index.row(), c = index.column();
    const TRow& row = rows_[size_t(r)];
    switch (role) {
    case Qt::DisplayRole:
        // The number is worked out from the row's place and is not stored in a cell, so it runs 1,
        // 2, 3 from the top again after a sort.
        if (r >= fixedRows_ && c == 0) return Number(r);
        if (r >= fixedRows_ && c == flashCol_ && row.Inst) return kFlash;
        return row.Cells[size_t(c)];
    case Qt::TextAlignmentRole: return int(Alignment(r, c));
    case Qt::ForegroundRole: return r < fixedRows_ ? QVariant() : Foreground(row, r, c);
    default: return {};
    }
}

void TXExGridModel::sort(int column, Qt::SortOrder order)
{
    // The flash caption of a data row is made up in data and is not in its cell, so there is
    // nothing to sort that column by.
    if (column < 0 || column >= columns_ || column == flashCol_) return;
    emit layoutAboutToBeChanged();
    // Separators are dropped before comparing, so 950 comes before 1,200, where plain text would
    // put "1,200" first. Descending order tests for greater instead of negating less, so equal
    // rows keep their order both ways.
    std::stable_sort(rows_.begin() + fixedRows_, rows_.end(), [&](const TRow& a, const TRow& b) {
        const QString& x = a.Cells[size_t(column)];
        const QString& y = b.Cells[size_t(column)];
        Currency vx, vy;
        const bool numbers = Currency::tryParse(QString(x).remove(u','), vx) && Currency::tryParse(QString(y).remove(u','), vy);
        const int cmp = numbers ? (vx < vy ? -1 : vy < vx ? 1 : 0) : x.compare(y, Qt::CaseInsensitive);
        return order == Qt::AscendingOrder ? cmp < 0 : cmp > 0;
    });
    emit layoutChanged();
}

// ---- TXExHoldsModel -----------------------------------------------------------------

TXExHoldsModel::TXExHoldsModel(QObject* parent)
    : TXExGridModel(xhCount, 1, xhFlash, {xhPrice, xhPL, xhFill, xhDiff}, parent)
{
    // The captions stand in the order of TXExHoldCol; a column added or moved there needs the same
    // change here.
    static const char16_t* const captions[xhCount] = {
        u"",   u"成交日期", u"委託單號",   u"商品", u"BS",   u"留倉口數", u"即時價位",  u"成交價", u"價差",
        u"幣別", u"沖",     u"選擇權市值", u"浮動損益", u"下市", u"當沖",   u"當沖留倉", u"閃電"};
    for (int c = 0; c < xhCount; ++c) rows_[0].Cells[size_t(c)] = DispStr(QString::fromUtf16(captions[c]));
}

void TXExHoldsModel::Reload(TXAcc* acc, const std::function<void(TExFtr*)>& subscribe)
{
    std::vector<TRow> rows;
    QHash<const TExFtr*, bool> subscribed;
    TXAccFtrOpts* positions = acc ? acc->XAccFtrOpts.get() : nullptr;
    for (qsizetype i = 0; positions && i < positions->count(); ++i) {
        TXAccFtrOpt* pos = positions->GetXAccFtrOpt(i);
        // The cast picks out the foreign futures; positions in anything else are skipped.
        auto* product = pos ? dynamic_cast<TExFtr*>(pos->FtrOpt()) : nullptr;
        if (!product) continue;
        for (qsizetype k = 0; k < pos->ExHoldRecs.Count(); ++k) {
            const TExHoldRec* rec = pos->ExHoldRecs.GetRec(k);
            // The test sits inside the record loop, so a position without records subscribes to
            // nothing.
            if (!subscribed.contains(product)) {
                subscribed.insert(product, true);
                if (subscribe) subscribe(product);
            }
            TRow row = NewRow();
            row.Inst = product;
            auto& c = row.Cells;
            c[xhDate] = FormatDateTime(kDateFormat, rec->MatDate);
            c[xhOdrNo] = rec->MatOdrno;
            c[xhName] = ExHoldName(product);
            c[xhBS] = rec->BS == bsBuy ? QStringLiteral("B") : QStringLiteral("S");
            c[xhQty] = QString::number(rec->Qty);
            c[xhCurr] = rec->Curr;
            c[xhClose] = rec->IsClose ? kClosed : QString();
            c[xhFill] = Plain(Currency::fromDouble(product->GetCalcPrice(RecPriceToFrac(product->PBase, rec->Price))));
            rows.push_back(std::move(row));
        }
    }
    // The filler row has no Inst, so the price step passes over it and it shows neither a number
    // nor the flash caption.
    if (rows.empty()) rows.push_back(NewRow());
    SetRows(std::move(rows));
}

Currency TXExHoldsModel::RowPL(const TRow& row, Currency diff, Currency multiplier) const
{
    // Anything but "B" counts as sold. Two lots sold with a difference of -0.5 and a multiplier of
    // 1000 give 2 x -0.5 x 1000 x -1 = 1000, a gain.
    const int64_t sign = row.Cells[xhBS] == u"B" ? 1 : -1;
    return ExCellValue(row.Cells[xhQty]) * diff * multiplier * sign;
}

QVariant TXExHoldsModel::Foreground(const TRow& row, int, int c) const
{
    if (c == xhFlash) return {};
    if (row.Cells[xhDelisted] == kDelisted) return QColor(Qt::gray);
    return row.Cells[xhBS] == u"B" ? QColor(Qt::red) : QColor(Qt::blue);
}

Qt::Alignment TXExHoldsModel::Alignment(int r, int c) const
{
    if (r < FixedRows()) return Qt::AlignCenter;
    switch (c) {
    case xhName: return Qt::AlignLeft | Qt::AlignTop;
    case xhQty:
    case xhPrice:
    case xhFill:
    case xhOptValue:
    case xhPL:
    case xhDayTradeLeft: return Qt::AlignRight | Qt::AlignTop;
    case xhDate:
    case xhOdrNo:
    case xhBS:
    case xhCurr:
    case xhClose:
    case xhDelisted:
    case xhDayTrade: return Qt::AlignHCenter | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
    }
}

// With one caption row, the grid row is already the record's number: row 1 is record 1.
QString TXExHoldsModel::Number(int r) const { return Row(r).Inst ? QString::number(r) : QString(); }

// ---- TXExSumModel -------------------------------------------------------------------

TXExSumModel::TXExSumModel(QObject* parent)
    : TXExGridModel(xsCount, 2, xsFlash, {xsPrice, xsPL, xsAvg, xsDiff}, parent)
{
    const std::pair<int, const char16_t*> top[] = {
        {xsName, u"商　品"}, {xsWorkB, u"目前委託"}, {xsNetB, u"目前留倉"}, {xsPrice, u"即時價位"},
        {xsAvg, u"平均成本"}, {xsDiff, u"價  差"},   {xsCurr, u"幣別"},     {xsPL, u"浮動損益"},
        {xsClose, u"沖"},     {xsFlash, u"閃電"},
    };
    for (const auto& [c, text] : top) rows_[0].Cells[size_t(c)] = DispStr(QString::fromUtf16(text));
    // The sell caption goes into the next column, so each sell column must directly follow its buy
    // column in TXExSumCol.
    for (int c : {int(xsWorkB), int(xsNetB)}) {
        rows_[1].Cells[size_t(c)] = DispStr(QStringLiteral("買"));
        rows_[1].Cells[size_t(c + 1)] = DispStr(QStringLiteral("賣"));
    }
}

const std::vector<TXExSumModel::TSpan>& TXExSumModel::Spans()
{
    // Single columns merge their two caption rows into one cell. The two buy and sell pairs merge
    // across instead, in the upper row only, which leaves 買 and 賣 visible below.
    static const std::vector<TSpan> spans = [] {
        std::vector<TSpan> s;
        for (int c : {int(xsNo), int(xsName), int(xsPrice), int(xsAvg), int(xsDiff), int(xsCurr), int(xsPL),
                      int(xsClose), int(xsFlash)})
            s.push_back({0, c, 2, 1});
        s.push_back({0, xsWorkB, 1, 2});
        s.push_back({0, xsNetB, 1, 2});
        return s;
    }();
    return spans;
}

void TXExSumModel::Reload(TXAcc* acc)
{
    std::vector<TRow> rows;
    TXAccFtrOpts* positions = acc ? acc->XAccFtrOpts.get() : nullptr;
    for (qsizetype i = 0; positions && i < positions->count(); ++i) {
        TXAccFtrOpt* pos = positions->GetXAccFtrOpt(i);
        auto* product = pos ? dynamic_cast<TExFtr*>(pos->FtrOpt()) : nullptr;
        if (!product) continue;
        // Must come before Buying and Selling are read, or the row could show the counts from
        // before the update.
        pos->Update();
        TRow row = NewRow();
        row.Inst = product;
        row.Pos = pos;
        auto& c = row.Cells;
        c[xsName] = ExHoldName(product);
        c[xsWorkB] = Positive(pos->Buying);
        c[xsWorkS] = Positive(pos->Selling);
        // At most one of the two net cells is filled, without a sign; a flat position leaves both
        // blank. RowPL and Foreground read the side back from which cell has text.
        const int net = pos->ExHoldRecs.GetQty();
        if (net > 0) c[xsNetB] = Lots(net);
        else if (net < 0) c[xsNetS] = Lots(-net);
        // The records' own average reads a fraction price as if it were held
        // already ("105.16" as 105 and 160/32): the detail's reading here too.
        c[xsAvg] = Plain(ExHoldAvgPrice(pos->ExHoldRecs, product));
        c[xsCurr] = pos->ExHoldRecs.Curr;
        rows.push_back(std::move(row));
    }
    SetRows(std::move(rows));
}

Currency TXExSumModel::RowPL(const TRow& row, Currency diff, Currency multiplier) const
{
    // The blank side reads as 0, so a short of 3 becomes 0 - 3 = -3. With a difference of -2 and a
    // multiplier of 50 the P&L is 300.
    const Currency net = ExCellValue(row.Cells[xsNetB]) - ExCellValue(row.Cells[xsNetS]);
    return net * diff * multiplier;
}

// A flat position has an empty buy cell too and is therefore blue, like a short one. Caption rows
// have no Pos and get no colour.
QVariant TXExSumModel::Foreground(const TRow& row, int, int) const
{
    if (!row.Pos) return {};
    // A long net open quantity is the only one written under 買.
    return row.Cells[xsNetB].isEmpty() ? QColor(Qt::blue) : QColor(Qt::red);
}

Qt::Alignment TXExSumModel::Alignment(int r, int c) const
{
    // The tests compare column numbers, so moving a column in TXExSumCol can change its alignment.
    if (c <= xsName) return Qt::AlignLeft | Qt::AlignTop;
    if (c <= xsCurr) return (r == 1 ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignTop;
    return Qt::AlignHCenter | Qt::AlignTop;
}

// Two caption rows come first, so grid row 2 is position 1.
QString TXExSumModel::Number(int r) const { return Row(r).Pos ? QString::number(r - 1) : QString(); }
