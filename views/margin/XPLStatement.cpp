/*
 * Cuts money fields out of fixed-position statement lines and turns them into the strings the
 * grids show. AcceptedLines makes code-page bytes of the text and filters by length; CurrencyView
 * then fills one currency's column through a layout table, and SummaryValues builds the compact
 * view from that column. The account's figures take a second path: TotalLineIndex finds the line,
 * ReadFigures reads it and StoreFigures copies the result. Derived cells are calculated from
 * strings already formatted, so they agree with the screen, rounding included. Nothing is kept
 * between calls.
 */
#include "views/margin/XPLStatement.h"

#include <array>
#include <cmath>
#include "common/AnsiCodec.h"
#include "model/trading/AccDefs.h"

namespace {

// clang-format off
constexpr TPLRow kTableA[] = {
    {0, 7, 12, 0.01, u"前日餘額", u"前一營業日之本日餘額"},
    {1, 19, 12, 0.01, u"存提", u"本日之出入金及手續費調整金額合計"},
    {2, 31, 12, 0.01, u"到期履約損益", u"本日期貨及選擇權到期履約損益"},
    {3, 43, 12, 0.01, u"權利金收入與支出", u"本日選擇權權利金淨收付金額"},
    {4, 55, 12, 0.01, u"本日期貨平倉損益淨額", u"本日期貨平倉損益。"},
    {5, 67, 12, 0.01, u"手續費", u"本日交易手續費"},
    {6, 79, 12, 0.01, u"期交稅", u"本日交易期交稅"},
    {7, 91, 12, 0.01, u"本日餘額", u"本日帳戶餘額，不含當日部位損益"},
    {8, 103, 12, 0.01, u"未沖銷期貨浮動損益(未實現利得)", u"本日期貨部位未平倉利得"},
    {9, 115, 12, 0.01, u"未沖銷期貨浮動損益(未實現損失)", u"本日期貨部位未平倉損失"},
    {10, 127, 12, 0.01, u"有價證券抵繳總額", u"有價證券抵繳金額為未平倉部位的SPAN結算保證金的一半"},
    {11, 139, 12, 0.01, u"權益數", u"本日帳戶之淨值，含當日期貨部位損益及有價證券抵繳總額"},
    {12, 151, 12, 0.01, u"未沖銷買方選擇權市值", u"本日選擇權買方部位之市場價值加總"},
    {13, 163, 12, 0.01, u"未沖銷賣方選擇權市值", u"本日選擇權賣方部位之市場價值加總"},
    {14, 175, 12, 0.01, u"權益總值", u"本日帳戶之清算值，含未沖銷選擇權之市值"},
    {15, 187, 12, 0.01, u"原始保證金", u"本日期、權部位所需原始保證金"},
    {16, 199, 12, 0.01, u"維持保證金", u"本日期、權部位所需維持保證金"},
    {17, 211, 12, 0.01, u"委託保證金及委託權利金", u"本日委託成功尚未成交期、權部位所需之原始保證金及權利金"},
    {18, 223, 12, 0.01, u"依「加收保證金指標」所加收之保證金",
     u"期貨交易人單一商品未沖銷部位超過依「加收保證金指標」計算之部位時，期貨商針對超過部分應加收保證金，其加收之部分應不低於原始保證金之20%"},
    {19, 235, 12, 0.01, u"可動用(出金)保證金", u"本日帳戶之可委託下單或可出金金額"},
    {20, 247, 12, 0.01, u"超額/追繳保證金", u"本日帳戶之超額(正數)或不足(負數)保證金"},
    {21, 259, 12, 0.01, u"風險指標(%)", u"帳戶權益總值相對於原始保證金加上未沖銷選擇權市值之風險比率"},
};

// Row must equal the entry's index: RowOf picks entries by index, while CurrencyView writes cells
// by Row. Offsets follow the line, not the grid. Row 1 covers bytes 19 to 30, inside row 8's 18 to
// 31, hence the derived 存提 in CurrencyView.
constexpr TPLRow kTableB1[] = {
    {0, 116, 14, 0.01, u"前日餘額", u"(a)前一營業日之本日餘額"},
    {1, 19, 12, 0.01, u"存提", u"(b)本日之出入金及手續費調整金額合計"},
    {2, 268, 12, 0.001, u"手續費", u"(c1)當日成交手續費合計"},
    {3, 280, 12, 0.001, u"交易稅", u"(c2)當日成交期交稅合計"},
    {4, 130, 14, 0.01, u"期貨平倉損益淨額", u"(d)當日期貨平倉部位的損益"},
    {5, 170, 14, 0.01, u"權利金收入與支出", u"(e)當日選擇權交易所產生之權利金收入/支出"},
    {6, 74, 14, 0.01, u"本日餘額", u"(a)+(b)-(c1)-(c2)+(d)+(e)"},
    {7, 144, 14, 0.01, u"未沖銷期貨浮動損益", u"本日期貨部位未平倉利得或損失"},
    {8, 18, 14, 0.01, u"原始保證金", u"所有未平倉與委託成功部位所需原始保證金總合"},
    {9, 240, 14, 0.01, u"有價證券抵繳總額", u"未平倉部位的SPAN結算保證金的一半"},
    {10, 32, 14, 0.01, u"維持保證金", u"所有未平倉與委託成功部位所需維持保證金總合"},
    {11, 226, 14, 0.01, u"當沖節省保證金", u"所有當沖未平倉部位所節省保證金總合"},
    {12, 254, 14, 0.01, u"加收保證金", u"單一未沖消部位超過[加收保證金指標],對超過部份加收原始保證金之20%"},
    {13, 4, 14, 0.01, u"可動用(出金)保證金", u"可委託新單之金額[*說明:出金金額需衝節省保險金]"},
    {14, 184, 14, 0.01, u"委託預扣權利金", u"委託成功後的預扣權利金"},
    {15, 212, 14, 0.01, u"選擇權浮動損益", u"以即時價計算選擇權未平倉部位的損益"},
    {16, 198, 14, 0.01, u"未沖銷選擇權市值", u"本日選擇權未沖銷部位之市場價值加總"},
    {17, 268, 14, 0.01, u"權益總值", u"本日權益+未平倉損益+選擇市值"},
    {18, 88, 14, 0.01, u"風險指數", u"權益總值/(原始保證金+未沖銷選擇權市值+當沖節省保證金+加收保證金)"},
};

// Fee and tax share row 2 here, so from row 3 on each meaning sits one row higher up than in B1.
// The row numbers in CurrencyView and SummarySources depend on that shift.
constexpr TPLRow kTableB2[] = {
    {0, 116, 14, 0.01, u"前日餘額", u"(a)前一營業日之本日餘額"},
    {1, 19, 12, 0.01, u"存提", u"(b)本日之出入金及手續費調整金額合計"},
    {2, 158, 12, 0.001, u"手續費/交易稅", u"(c)當日成交手續費及期交稅合計"},
    {3, 130, 14, 0.01, u"期貨平倉損益淨額", u"(d)當日期貨平倉部位的損益"},
    {4, 170, 14, 0.01, u"權利金收入與支出", u"(e)當日選擇權交易所產生之權利金收入/支出"},
    {5, 74, 14, 0.01, u"本日餘額", u"(a)+(b)-(c)+(d)+(e)"},
    {6, 144, 14, 0.01, u"未沖銷期貨浮動損益", u"本日期貨部位未平倉利得或損失"},
    {7, 18, 14, 0.01, u"原始保證金", u"所有未平倉與委託成功部位所需原始保證金總合"},
    {8, 240, 14, 0.01, u"有價證券抵繳總額", u"未平倉部位的SPAN結算保證金的一半"},
    {9, 32, 14, 0.01, u"維持保證金", u"所有未平倉與委託成功部位所需維持保證金總合"},
    {10, 226, 14, 0.01, u"當沖節省保證金", u"所有當沖未平倉部位所節省保證金總合"},
    {11, 254, 14, 0.01, u"加收保證金", u"單一未沖消部位超過[加收保證金指標],對超過部份加收原始保證金之20%"},
    {12, 4, 14, 0.01, u"可動用(出金)保證金", u"可委託新單之金額[*說明:出金金額需衝節省保險金]"},
    {13, 184, 14, 0.01, u"委託預扣權利金", u"委託成功後的預扣權利金"},
    {14, 212, 14, 0.01, u"選擇權浮動損益", u"以即時價計算選擇權未平倉部位的損益"},
    {15, 198, 14, 0.01, u"未沖銷選擇權市值", u"本日選擇權未沖銷部位之市場價值加總"},
    {16, 268, 14, 0.01, u"權益總值", u"本日權益+未平倉損益+選擇市值"},
    {17, 88, 14, 0.01, u"風險指數", u"權益總值/(原始保證金+未沖銷選擇權市值+當沖節省保證金+加收保證金)"},
};
// clang-format on

const TPLRow& RowOf(std::span<const TPLRow> rows, int r) { return rows[size_t(r)]; }

// Gives v as a whole number of its last kept decimal; decimals must be 0 to 4. With 2 decimals,
// 1.2350 has raw 12350 and div 100: q is 123, rest 50, and 2 * 50 reaches 100, so the result is
// 124.
int64_t RoundedUnits(Currency v, int decimals)
{
    // raw holds 4 decimals: drop 4 - decimals of them, halves away from zero.
    int64_t div = 1;
    for (int i = decimals; i < 4; ++i) div *= 10;
    const int64_t raw = v.raw();
    const int64_t q = raw / div, rest = raw % div;
    // The sign comes from raw because q may already be 0: -0.5 at 0 decimals leaves q 0 and rest
    // -5000, and must become -1.
    if (2 * (rest < 0 ? -rest : rest) >= div) return raw < 0 ? q - 1 : q + 1;
    return q;
}

} // namespace

std::span<const TPLRow> PLRows(TPLTable table)
{
    switch (table) {
    case TPLTable::A: return kTableA;
    case TPLTable::B1: return kTableB1;
    case TPLTable::B2: break;
    }
    // The spans point at constants of static storage, so callers may keep them.
    return kTableB2;
}

TPLTable ActivePLTable(int xplFun, bool rolkEdition, bool enDMA)
{
    if (xplFun == 218) return TPLTable::A;
    return rolkEdition && !enDMA ? TPLTable::B1 : TPLTable::B2;
}

bool IsStatementLength(qsizetype len)
{
    // An accepted length does not mean that every field is there: a 210-byte line ends just before
    // table A's row 17 at byte 211, which ReadPLValue then gives as 0.
    return len == 210 || len == 234 || len == 267 || len == 270 || len == 281 || len == 291 || len >= 294;
}

QString CurrencyCode(const QByteArray& line, int xplFun)
{
    return FromAnsi(line.mid(xplFun == 218 ? 3 : 0, 3));
}

Currency ReadPLValue(const QByteArray& line, const TPLRow& row)
{
    // A start outside the line gives 0; Offset is 1-based, so the cut begins one byte earlier.
    if (row.Offset < 1 || row.Offset > line.size()) return Currency();
    QByteArray field = line.mid(row.Offset - 1, row.Len).trimmed();
    if (field.startsWith('+')) field.remove(0, 1);
    Currency v;
    if (field.isEmpty() || !Currency::tryParse(QString::fromLatin1(field), v)) return Currency();
    // Rounding makes an exact integer of the inverse, 100 for 0.01 and 1000 for 0.001, whatever
    // the binary error of prec. The digits 000000012345 thus become 123.45 or 12.345.
    const int64_t divisor = std::llround(1.0 / row.prec);
    return divisor > 0 ? v / divisor : Currency();
}

QList<QByteArray> AcceptedLines(const QStringList& lines)
{
    QList<QByteArray> out;
    for (const QString& line : lines) {
        QByteArray bytes = ToAnsi(line);
        // The length is tested after the conversion because the offsets count code-page bytes, not
        // the characters of the QString.
        if (IsStatementLength(bytes.size())) out.append(std::move(bytes));
    }
    return out;
}

int ChooseCurrency(const QStringList& codes, int remembered, int xplFun)
{
    if (codes.isEmpty()) return -1;
    // With the codes USD and NTD, a remembered 5 is out of range, so a 225 statement goes on to
    // find NTD and gives 1.
    if (remembered != -1 && remembered >= 0 && remembered < codes.size()) return remembered;
    if (codes.size() < 2) return 0;
    const int home = int(codes.indexOf(xplFun == 218 ? QStringLiteral("TWD") : QStringLiteral("NTD")));
    return home >= 0 ? home : 0;
}

// 1234567.891 with 2 decimals becomes 123456789 units; divided by scale 100 they give 1234567 and
// 89, shown as "1,234,567.89".
QString FormatN(Currency v, int decimals)
{
    const int64_t units = RoundedUnits(v, decimals);
    // Negating as unsigned keeps the smallest int64_t from overflowing.
    uint64_t mag = units < 0 ? uint64_t(0) - uint64_t(units) : uint64_t(units);
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const QString whole = QString::number(mag / scale);
    QString out;
    out.reserve(whole.size() + whole.size() / 3 + decimals + 2);
    // The sign follows the rounded units, so -0.4 at 0 decimals shows "0" and not "-0".
    if (units < 0) out += u'-';
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += u',';
        out += whole[i];
    }
    // Padding keeps leading zeros: 5.05 leaves a remainder of 5, which must show as "05".
    if (decimals > 0) out += QStringLiteral(".") + QString::number(mag % scale).rightJustified(decimals, u'0');
    return out;
}

Currency ShownValue(const QString& text)
{
    QString plain = text;
    plain.remove(u',');
    Currency v;
    return Currency::tryParse(plain.trimmed(), v) ? v : Currency();
}

TPLCurrencyView CurrencyView(const QList<QByteArray>& lines, const QString& code, TPLTable table,
                             const TPLOptions& options)
{
    const std::span<const TPLRow> rows = PLRows(table);
    TPLCurrencyView view;
    // One empty string per row comes first, since the loop below assigns by index; without a
    // matching line the column stays empty and Found false.
    for (size_t i = 0; i < rows.size(); ++i) view.Values.append(QString());
    // The risk row keeps two decimals under 225. Table A's caption has a "%" to tell it by, B1's
    // and B2's do not, so they need the row number; -1 matches no row.
    const int riskRow = table == TPLTable::B1 ? 18 : table == TPLTable::B2 ? 17 : -1;
    for (const QByteArray& line : lines) {
        if (CurrencyCode(line, options.XPLfun) != code) continue;
        view.Found = true;
        view.Note = options.Edition99 ? QString()
                    : code.startsWith(QStringLiteral("US")) ? QStringLiteral("美元計價商品")
                                                            : QStringLiteral("國內台幣商品");
        for (const TPLRow& row : rows) {
            const Currency v = ReadPLValue(line, row);
            QString& cell = view.Values[row.Row];
            if (options.XPLfun == 218) {
                cell = FormatN(v, 2);
            } else if (options.XPLfun == 225) {
                const bool twoPlaces =
                    QString::fromUtf16(row.Cap).contains(u'%') || row.Row == riskRow || options.Edition99;
                cell = FormatN(v, twoPlaces ? 2 : 0);
            }
        }
        if (options.XPLfun != 225 || table == TPLTable::A) continue;
        // The transfer field overlaps another: it is worked out from the balances.
        auto shown = [&](int r) { return ShownValue(view.Values[r]); };
        // This must follow the loop over the rows, because shown reads the cells just written.
        if (table == TPLTable::B1) {
            // Row 6's formula solved for (b). With a balance of 1,000, 900 the day before, fee 20,
            // tax 10, closing profit 50 and no premium: 1000 - 900 + 20 + 10 - 50 - 0 = 80.
            view.Values[1] = FormatN(shown(6) - shown(0) + shown(2) + shown(3) - shown(4) - shown(5), 0);
            if (!options.EnDMA && !options.PROXYF) view.Values[17] = FormatN(shown(6) + shown(7) + shown(16), 0);
        } else {
            view.Values[1] = FormatN(shown(5) - shown(0) + shown(2) - shown(3) - shown(4), 0);
            if (!options.EnDMA && !options.PROXYF) view.Values[16] = FormatN(shown(5) + shown(6) + shown(15), 0);
        }
    }
    return view;
}

int TotalLineIndex(const QList<QByteArray>& lines, int xplFun)
{
    // Searching from the end makes the last blank line win. The code is trimmed here, whereas
    // CurrencyView compares it untrimmed.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (CurrencyCode(lines[i], xplFun).trimmed().isEmpty()) return int(i);
    return -1;
}

TPLFigures ReadFigures(const QByteArray& totalLine, int xplFun)
{
    TPLFigures f;
    auto at = [&](TPLTable t, int r) { return ReadPLValue(totalLine, RowOf(PLRows(t), r)); };
    if (xplFun == 218) {
        // A 218 line holds other fields at B1's positions.
        f.ClosePL = at(TPLTable::A, 4);
        f.Fee = at(TPLTable::A, 5);
        f.Tax = at(TPLTable::A, 6);
        f.Ku = at(TPLTable::A, 19);
        f.Ce = at(TPLTable::A, 14);
        return f;
    }
    f.ClosePL = at(TPLTable::B1, 4);
    f.Fee = at(TPLTable::B1, 2);
    f.Tax = at(TPLTable::B1, 3);
    f.Ku = at(TPLTable::B1, 13);
    // The same three rows that CurrencyView adds for 權益總值, but taken from the line before any
    // rounding for display.
    f.Ce = at(TPLTable::B1, 6) + at(TPLTable::B1, 7) + at(TPLTable::B1, 16);
    return f;
}

void StoreFigures(TXAcc& acc, const TPLFigures& f)
{
    acc.XPLClosePL = f.ClosePL;
    acc.XPLFee = f.Fee;
    acc.XPLTax = f.Tax;
    acc.XPLku = f.Ku;
    acc.XPLce = f.Ce;
}

const char16_t* const kSummaryCaps[9] = {u"未平倉損益",     u"平倉損益",     u"淨損益",
                                         u"帳戶總市值",     u"目前可用保證金", u"手續費/交易稅",
                                         u"提/存款",       u"風險比率%",     u"更新時間"};

// The position in the array is the caption's index in kSummaryCaps, so both must change together.
// Plus names a second row to add: B1 sums fee row 2 and tax row 3, while B2's row 2 already holds
// both.
std::array<TSummarySource, 9> SummarySources(TPLTable table)
{
    // Each layout's rows of the same meaning; -1: computed.
    switch (table) {
    case TPLTable::A: return {{{8, 9}, {4, -1}, {-1, -1}, {14, -1}, {19, -1}, {5, 6}, {1, -1}, {21, -1}, {-1, -1}}};
    case TPLTable::B1: return {{{7, -1}, {4, -1}, {-1, -1}, {17, -1}, {13, -1}, {2, 3}, {1, -1}, {18, -1}, {-1, -1}}};
    case TPLTable::B2: break;
    }
    return {{{6, -1}, {3, -1}, {-1, -1}, {16, -1}, {12, -1}, {2, -1}, {1, -1}, {17, -1}, {-1, -1}}};
}

QStringList SummaryValues(const QStringList& values, TPLTable table, const QString& timeText)
{
    const int decimals = table == TPLTable::A ? 2 : 0;
    QStringList out;
    for (const TSummarySource& s : SummarySources(table)) {
        // Two empty sources stay empty instead of turning into a zero; value() also gives an empty
        // string for a row the list lacks.
        if (s.Row < 0) out.append(QString());
        else if (s.Plus < 0) out.append(values.value(s.Row));
        else if (values.value(s.Row).isEmpty() && values.value(s.Plus).isEmpty()) out.append(QString());
        else out.append(FormatN(ShownValue(values.value(s.Row)) + ShownValue(values.value(s.Plus)), decimals));
    }
    // Needs out[0] and out[1], so it comes after the loop: "1,200" and "-300" give "900".
    out[2] = FormatN(ShownValue(out[0]) + ShownValue(out[1]), 0);
    out[8] = timeText;
    return out;
}

QString CountdownText(int64_t remainingMs)
{
    // Whole seconds are cut, not rounded: 1999 ms shows 1, and 999 ms already gives the empty
    // text.
    const int64_t n = remainingMs > 0 ? remainingMs / 1000 : 0;
    return n > 0 ? QStringLiteral("倒數 ") + QString::number(n) + QStringLiteral(" 秒後自動查詢") : QString();
}

int ReQuerySeconds(int index)
{
    switch (index) {
    case 1: return 20;
    case 2: return 40;
    case 3: return 60;
    default: return 0;
    }
}

bool AutoXPLMatches(const QString& autoXPLID, const QString& accNo)
{
    // Every string contains the empty one, so without the first test an account with no number
    // would match any setting.
    return !accNo.isEmpty() && autoXPLID.contains(accNo);
}

QString Sign233Text(const QString& companyId, const QString& accNo, TDateTime now)
{
    // In this format "nn" stands for minutes, as "mm" is the month.
    return QStringLiteral("func=233|branch=") + companyId + QStringLiteral("|acc=") + accNo
           + QStringLiteral("|DateTime=") + FormatDateTime(QStringLiteral("yyyymmdd-hhnnss"), now);
}

// Each line has 6 + 19 * 12 = 234 bytes, a length IsStatementLength accepts. The fields fall on
// table A's rows 0 to 18: i = 3 lands at byte 7 and its 30000 reads as 300.00 in NTD. Rows 19 to
// 21 begin past the end and read as 0.
QStringList DemoStatement()
{
    QString ntd = QStringLiteral("TIMNTD"), usd = QStringLiteral("TIMUSD");
    for (int i = 3; i <= 21; ++i) {
        ntd += QString::number(i * 10000).rightJustified(12, u'0');
        usd += QString::number(i * 100).rightJustified(12, u'0');
    }
    return {ntd, usd};
}

bool IsPlainFileName(const QString& name)
{
    // Two dots are refused anywhere, so "a..b" fails as well.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")))
        return false;
    for (QChar c : name)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}
