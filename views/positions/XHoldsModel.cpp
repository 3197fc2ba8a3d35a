/*
 * Turns the fixed-width lines of a holdings reply into a detail table and a second table merged by
 * instrument. Reload encodes each line to bytes, Cut219Line cuts it into fields, T219Finder looks
 * up the instrument, and the result becomes a row of Detail. SG01Snd then builds Sum from the
 * texts shown in Detail, so it has to run after Detail is filled. One table class serves both
 * grids, with a flag choosing its columns. DemoXHoldLines goes the other way and writes lines in
 * the same layout from the listed options.
 */
#include "views/positions/XHoldsModel.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include "common/AnsiCodec.h"
#include "common/Clock.h"
#include "common/Currency.h"
#include "common/DateTime.h"
#include "common/TextUtil.h"
#include "model/market/Contracts.h"
#include "model/market/FtrDefs.h"
#include "model/market/FtrIds.h"
#include "views/positions/HoldsModel.h"

namespace {

const QString kClose = QStringLiteral("平倉");
const QString kMissing = QStringLiteral("不存在T30V : ");
constexpr int kNameWidth = 17;
constexpr int kDemoMaxLines = 200;
// Delisted rows are greyed.
const QColor kDelistedBack(Qt::lightGray);

// clang-format off
const char16_t* const kDetailCaptions[xcCount] = {
    u"", u"成交日期", u"委託單號", u"BS", u"商品", u"幣別", u"成交價", u"即時價", u"留倉口數", u"現值",
    u"浮動損益", u"下市", u"當沖", u"當沖留倉", u"平倉"};
const char16_t* const kSumCaptions[scCount] = {
    u"", u"商品", u"買賣", u"均價", u"留倉口數", u"浮動損益", u"市值", u"當沖留倉", u"下市", u"平倉"};

// Horizontal alignment of the data cells; 0: the grid's default.
constexpr int L = Qt::AlignLeft, R = Qt::AlignRight, C = Qt::AlignHCenter;
// Both arrays are indexed by column number and must keep the order of the column enums, as must
// the captions above.
const int kDetailAlign[xcCount] = {0, C, C, C, L, C, R, R, R, R, R, C, C, R, 0};
const int kSumAlign[scCount] = {R, L, C, R, R, R, R, R, C, 0};
// clang-format on

bool IsAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (uchar(c) >= 0x80) return false;
    return true;
}

// Bytes pos (from 1) to pos + width - 1, as far as the line goes; no copy.
QByteArrayView Slice(const QByteArray& line, int pos, int width)
{
    // A start past the end of the line gives an empty view, so a missing field reads as blank or
    // 0. The view points into line, which must outlive it, and pos must be at least 1.
    const qsizetype from = std::min<qsizetype>(pos - 1, line.size());
    return QByteArrayView(line).sliced(from, std::min<qsizetype>(width, line.size() - from));
}

// Most lines are plain ASCII: the code-page converter only where they are not.
QString Field(const QByteArray& line, int pos, int width, bool ascii)
{
    const QByteArrayView bytes = Slice(line, pos, width).trimmed();
    return ascii ? QString::fromLatin1(bytes) : FromAnsi(bytes.data(), bytes.size()).trimmed();
}

// A decimal integer between blanks; 0 when it is anything else or too large.
qint64 Number(const QByteArray& line, int pos, int width)
{
    const QByteArrayView t = Slice(line, pos, width).trimmed();
    qsizetype i = 0;
    const bool negative = !t.isEmpty() && t[0] == '-';
    if (!t.isEmpty() && (t[0] == '-' || t[0] == '+')) ++i;
    // A blank field or a lone sign has no digits left here and reads as 0.
    if (i == t.size()) return 0;
    qint64 n = 0;
    for (; i < t.size(); ++i) {
        // The size test comes before the multiplication, so n * 10 + 9 still fits and the sum
        // cannot overflow. A point is not a digit: "12.5" reads as 0, not 12.
        if (t[i] < '0' || t[i] > '9' || n > (INT64_MAX - 9) / 10) return 0;
        n = n * 10 + (t[i] - '0');
    }
    return negative ? -n : n;
}

// Field positions count bytes of the ANSI code page, not characters, so a line has to be encoded
// before it is cut. Pure ASCII text has the same bytes either way and takes the shorter route.
QByteArray Encoded(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80) return ToAnsi(text);
    return text.toLatin1();
}

// The reply's amounts are already in Currency's raw unit, so a price needs no scaling; Whole
// divides by the scale because it shows whole money.
QString Price(qint64 raw) { return Currency::fromRaw(raw).toString(); }
QString Whole(qint64 raw) { return FormatWhole(double(raw) / double(Currency::Scale), true); }

// A shown figure read back: separators dropped, unreadable as 0. Read in
// place: the merge reads several cells of every row.
double Shown(const QString& text)
{
    // Room for 63 characters and the terminator; a longer figure reads as 0.
    char buf[64];
    int n = 0;
    for (QChar c : text) {
        if (c == u',') continue;
        if (c.unicode() >= 0x80 || n >= int(sizeof buf) - 1) return 0;
        buf[n++] = char(c.unicode());
    }
    if (n == 0) return 0;
    buf[n] = '\0';
    char* end = nullptr;
    const double v = std::strtod(buf, &end);
    // The whole text must be used up, so "12x" is 0 and not 12. strtod also accepts words such as
    // "inf" and "nan", which the finite test turns into 0.
    return end == buf + n && std::isfinite(v) ? v : 0;
}

} // namespace

bool Cut219Line(const QByteArray& line, bool edition98, T219Line& out)
{
    // A line that is too short leaves out untouched. The limit must stay at 70 or more, because
    // the kind is read below with at(70), which needs a 71st byte.
    if (line.size() <= k219ShortLine) return false;
    // With edition98 the P&L field is 16 bytes wide instead of 12, which moves the call price from
    // 88 to 92 and the value from 100 to 104.
    const int k = edition98 ? 4 : 0;
    const bool a = IsAscii(line);
    // Reload passes the same T219Line for line after line, so without this reset the day-trade
    // fields of one line would show up in a later, shorter one.
    out = T219Line{};
    out.AckNo = Field(line, 4, 8, a);
    out.Date = Field(line, 12, 8, a);
    out.Price = Number(line, 20, 12);
    out.Side = Field(line, 32, 1, a);
    out.Id = Field(line, 33, 20, a);
    out.Month = Field(line, 53, 6, a);
    out.Strike = Number(line, 59, 12);
    out.Kind = QChar::fromLatin1(line.at(70));
    out.Qty = int(Number(line, 72, 4));
    out.PL = Number(line, 76, 12 + k);
    out.CallPrice = Number(line, 88 + k, 12);
    out.Value = Number(line, 100 + k, 12);
    out.Delisted = Field(line, 112 + k, 1, a);
    out.Cur = Field(line, 113 + k, 3, a);
    // The flag tells a line without day-trade fields from one that says no: Reload leaves the
    // cells blank for the first and writes "N" for the second. The length limit must cover
    // at(115).
    if (line.size() >= k219DayTradeLine) {
        out.HasDayTrade = true;
        out.DayTrade = line.at(115) == '2';
        out.DayQty = int(Number(line, 117, 4));
    }
    return true;
}

TFtrOpt* T219Finder::Find(const T219Line& line)
{
    if (line.Kind == u'F') {
        // An id that does not start with "FI" is translated first; an empty translation ends the
        // search with null.
        const QString id = line.Id.startsWith(QLatin1String("FI")) ? line.Id : NewId3ToId(line.Id);
        return FtrList && !id.isEmpty() ? FtrList->FindFtr(id, line.Month) : nullptr;
    }
    // Any kind other than F is looked up as an option, and any other than C as a put.
    return FindOpt(line.Id, line.Month, line.Strike, line.Kind == u'C');
}

TOpt* T219Finder::FindOpt(const QString& id, const QString& month, qint64 strike, bool call)
{
    auto key = [](const QString& i, const QString& m, qint64 s, bool c) {
        // The strike goes into the key as its raw integer, the unit the line carries, so no
        // decimal text has to match. The bars keep id, month and strike from running together.
        return i + u'|' + m + u'|' + QString::number(s) + (c ? u'C' : u'P');
    };
    // The index is filled on the first option lookup and not refreshed here, so a finder should
    // live no longer than one pass over a reply, as in Reload.
    if (!indexed_) {
        indexed_ = true;
        // A reply can name many options: one pass over the list, the first of a key kept.
        for (int i = 0; OptList && i < OptList->Count(); ++i) {
            TOpt* o = OptList->GetOpt(i);
            if (o) opts_.insert(key(o->Id, o->YYYYMM, o->SPrice().raw(), o->CP == cpCall), o);
        }
    }
    const QString k = key(id, month, strike, call);
    auto it = opts_.constFind(k);
    return it != opts_.cend() ? it.value() : nullptr;
}

// SG01Snd merges rows by this text, so it must differ between instruments that are to stay apart.
// Padding does not cut: an id part longer than 17 characters is kept whole and the name follows
// it. A null inst gives blanks only.
QString XHoldInstrumentText(TFtrOpt* inst)
{
    QString text;
    if (auto* f = dynamic_cast<TFtr*>(inst)) text = f->Id + u' ' + f->YYYYMM;
    else if (auto* o = dynamic_cast<TOpt*>(inst))
        text = o->Id + u'-' + o->YYYYMM + u'-' + o->SPriceStr() + u'-' + o->CPStr();
    const QString name = inst && inst->Contract() ? inst->Contract()->Name : QString();
    return text.leftJustified(kNameWidth) + u' ' + name;
}

// ---- TXHoldsTable -------------------------------------------------------------

TXHoldsTable::TXHoldsTable(bool summary, QObject* parent) : QAbstractTableModel(parent), summary_(summary) {}

TXHoldsTable::TRow TXHoldsTable::NewRow() const
{
    TRow row;
    row.Cells.resize(size_t(columnCount()));
    return row;
}

void TXHoldsTable::SetRows(std::vector<TRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Writes the row numbers into the cells, so it must run after SetRows. A later sort carries each
// number along with its row, and sorting by column 0 ascending brings the numbered order back.
void TXHoldsTable::Number()
{
    for (size_t r = 0; r < rows_.size(); ++r) rows_[r].Cells[0] = QString::number(r + 1);
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

int TXHoldsTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int TXHoldsTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : (summary_ ? int(scCount) : int(xcCount));
}

QVariant TXHoldsTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TRow& row = rows_[size_t(index.row())];
    const int c = index.column();
    const bool button = c == ButtonColumn();
    switch (role) {
    case Qt::DisplayRole: return button ? QString() : row.Cells[size_t(c)];
    // The button's caption is handed out under its own role while the display text stays empty, so
    // the default text drawing puts nothing under the button.
    case ButtonRole: return button ? row.Cells[size_t(c)] : QString();
    case Qt::TextAlignmentRole: {
        // A 0 in the table falls back to left.
        const int h = (summary_ ? kSumAlign : kDetailAlign)[c];
        return int(Qt::AlignTop | (h ? Qt::Alignment(Qt::AlignmentFlag(h)) : Qt::Alignment(Qt::AlignLeft)));
    }
    case Qt::ForegroundRole: {
        if (button) return {};
        const QString& side = row.Cells[size_t(summary_ ? int(scBS) : int(xcBS))];
        return QColor(side == u"B" ? Qt::red : Qt::blue);
    }
    case Qt::BackgroundRole:
        if (button || row.Cells[size_t(summary_ ? int(scDelisted) : int(xcDelisted))] != u"Y") return {};
        return QBrush(kDelistedBack);
    default: return {};
    }
}

QVariant TXHoldsTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
    return QString::fromUtf16(summary_ ? kSumCaptions[section] : kDetailCaptions[section]);
}

void TXHoldsTable::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount()) return;
    emit layoutAboutToBeChanged();
    std::stable_sort(rows_.begin(), rows_.end(), [&](const TRow& x, const TRow& y) {
        const QString& a = x.Cells[size_t(column)];
        const QString& b = y.Cells[size_t(column)];
        bool okA = false, okB = false;
        // The numeric comparison is used only when both cells read as numbers; one blank or worded
        // cell makes that pair compare as text.
        const double na = QString(a).remove(u',').toDouble(&okA);
        const double nb = QString(b).remove(u',').toDouble(&okB);
        const bool less = okA && okB ? na < nb : a < b;
        const bool greater = okA && okB ? nb < na : b < a;
        return order == Qt::AscendingOrder ? less : greater;
    });
    emit layoutChanged();
}

// ---- TXHoldsModel -------------------------------------------------------------

void TXHoldsModel::Reload(const QStringList& lines, bool edition98, QStringList* log)
{
    std::vector<TXHoldsTable::TRow> rows;
    rows.reserve(size_t(lines.size()) + 1);
    T219Finder finder;
    T219Line l;
    // Each instrument's text once: rows of one instrument share it.
    QHash<TFtrOpt*, QString> names;
    for (const QString& text : lines) {
        // Lines that are too short are dropped without a log entry.
        if (!Cut219Line(Encoded(text), edition98, l)) continue;
        TFtrOpt* inst = finder.Find(l);
        // This test comes before the quantity test, so an unknown instrument is logged even when
        // its line holds 0 lots.
        if (!inst) {
            if (log) log->append(kMissing + EscapeControls(text));
            continue;
        }
        if (l.Qty == 0) continue;
        TXHoldsTable::TRow row = Detail.NewRow();
        row.Inst = inst;
        auto& c = row.Cells;
        c[xcDate] = l.Date;
        c[xcAckNo] = l.AckNo;
        c[xcBS] = l.Side;
        auto name = names.constFind(inst);
        if (name == names.cend()) name = names.insert(inst, XHoldInstrumentText(inst));
        c[xcName] = name.value();
        c[xcCur] = l.Cur;
        c[xcPrice] = Price(l.Price);
        c[xcCallPrice] = Price(l.CallPrice);
        c[xcQty] = QString::number(l.Qty);
        c[xcValue] = Whole(l.Value);
        c[xcPL] = Whole(l.PL);
        c[xcDelisted] = l.Delisted;
        if (l.HasDayTrade) {
            c[xcDayTrade] = l.DayTrade ? QStringLiteral("Y") : QStringLiteral("N");
            c[xcDayQty] = QString::number(l.DayQty);
        }
        c[xcClose] = kClose;
        rows.push_back(std::move(row));
    }
    // One empty row stays in view when nothing was usable.
    if (rows.empty()) rows.push_back(Detail.NewRow());
    // The order matters: Number needs the rows in place, and SG01Snd reads them from Detail.
    Detail.SetRows(std::move(rows));
    Detail.Number();
    SG01Snd();
}

void TXHoldsModel::Clear()
{
    Detail.Clear();
    Sum.Clear();
}

void TXHoldsModel::SG01Snd()
{
    struct TTotals {
        double PriceQty = 0;
        qint64 Qty = 0;
        qint64 Net = 0;
        double PL = 0, Value = 0, DayQty = 0;
    };
    std::vector<TXHoldsTable::TRow> rows;
    std::vector<TTotals> totals;
    // Maps an instrument's text to its place in rows and totals. An index is kept and not a
    // pointer, since both vectors may move their elements as they grow.
    QHash<QString, size_t> at;
    for (int r = 0; r < Detail.rowCount(); ++r) {
        const TXHoldsTable::TRow& d = Detail.Row(r);
        // The empty row left when nothing was usable makes no merged row.
        if (!d.Inst) continue;
        const QString& name = d.Cells[xcName];
        auto it = at.constFind(name);
        size_t i;
        if (it == at.cend()) {
            i = rows.size();
            at.insert(name, i);
            TXHoldsTable::TRow s = Sum.NewRow();
            s.Inst = d.Inst;
            s.Cells[scName] = name;
            // The delisted mark is taken from the instrument's first detail row; later rows do not
            // change it.
            s.Cells[scDelisted] = d.Cells[xcDelisted];
            s.Cells[scClose] = kClose;
            rows.push_back(std::move(s));
            totals.emplace_back();
        } else {
            i = it.value();
        }
        TTotals& t = totals[i];
        // Quantities and money are read back from the cells, so the sums agree with the rounded
        // whole figures on screen. Two rows showing 1,200 and -300 give 900.
        const int qty = int(Shown(d.Cells[xcQty]));
        t.PriceQty += Shown(d.Cells[xcPrice]) * qty;
        t.Qty += qty;
        t.Net += d.Cells[xcBS] == u"B" ? qty : -qty;
        t.PL += Shown(d.Cells[xcPL]);
        t.Value += Shown(d.Cells[xcValue]);
        t.DayQty += Shown(d.Cells[xcDayQty]);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        // Bought 2 at 100 and sold 1 at 130: the average is (200 + 130) / 3 = 110.00, while the
        // net is 2 - 1 = 1 on side B. The average divides by all lots, the quantity cell shows the
        // net.
        const TTotals& t = totals[i];
        auto& c = rows[i].Cells;
        // Both sides weigh in the average, as the reply's rows stand.
        c[scAvg] = QString::asprintf("%4.2f", t.Qty > 0 ? t.PriceQty / double(t.Qty) : 0.0);
        // A net of 0 is shown as B with quantity 0. S comes with a negative net, whose sign the
        // quantity cell drops.
        c[scBS] = t.Net >= 0 ? QStringLiteral("B") : QStringLiteral("S");
        c[scQty] = FormatWhole(double(std::llabs(t.Net)), true);
        c[scPL] = FormatWhole(t.PL, true);
        c[scValue] = FormatWhole(t.Value, true);
        c[scDayQty] = FormatWhole(t.DayQty, true);
    }
    Sum.SetRows(std::move(rows));
    Sum.Number();
}

// next(n) must return 0 to n - 1, because one result is used directly as an index into OptList.
// The result has 1 to 200 lines, less one for each null option drawn, and none when no options are
// listed.
QStringList DemoXHoldLines(bool edition98, const std::function<int(int)>& next)
{
    QStringList lines;
    const int options = OptList ? OptList->Count() : 0;
    if (options == 0) return lines;
    const int count = 1 + next(kDemoMaxLines);
    const int k = edition98 ? 4 : 0;
    const TDateTime today = TodayUtc8();
    // Pads on the left and cuts what is too long, so that every field keeps its width and the
    // fields after it stay in place.
    auto num = [](qint64 n, int width) { return QString::number(n).rightJustified(width, u' ', true); };
    for (int i = 0; i < count; ++i) {
        TOpt* o = OptList->GetOpt(next(options));
        if (!o) continue;
        const int qty = 1 + next(20);
        const qint64 price = qint64(1 + next(500)) * Currency::Scale;
        const qint64 call = qint64(1 + next(500)) * Currency::Scale;
        // Three blanks fill bytes 1 to 3, as the order number starts at byte 4. Each piece
        // appended below must have the exact width that Cut219Line expects.
        QString l = QStringLiteral("   ");
        l += QString::number(10000000 + next(90000000));
        // The date lies between today and 29 days ago.
        l += FormatDateTime(QStringLiteral("yyyymmdd"), today - next(30));
        l += num(price, 12);
        l += next(2) ? u'B' : u'S';
        l += o->Id.leftJustified(20, u' ', true);
        l += o->YYYYMM.leftJustified(6, u' ', true);
        l += num(o->SPrice().raw(), 12);
        l += o->CP == cpCall ? u'C' : u'P';
        l += num(qty, 4);
        l += num((call - price) * 50 * qty, 12 + k);
        l += num(call, 12);
        l += num(call * 50 * qty, 12);
        l += u'N';
        l += QStringLiteral("NTD");
        // One byte for the day-trade mark, where 2 means yes, then four for the day-trade
        // quantity, 1234.
        l += QStringLiteral("21234");
        lines.append(l);
    }
    return lines;
}
