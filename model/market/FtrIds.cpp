/*
 * Translates futures and option symbols between short codes and long ids, turns month codes into
 * YYYYMM, and works out price steps and rounding. The code conversions try constant tables first
 * and otherwise build the result from the letters of the input, so a product absent from the
 * tables still gets one. A whole symbol is cut into product and month parts, which are converted
 * separately and joined again. Prices stay scaled integers throughout, and the only state kept
 * between calls is the lookup hashes.
 */
#include "model/market/FtrIds.h"

#include <QHash>
#include "common/Clock.h"

namespace {

struct IdPair {
    const char* shortCode;
    const char* longId;
};

// Futures products: exchange short code <-> broker long id.
constexpr IdPair kFtrIds[] = {
    {"TXF", "FITX"}, {"MXF", "FIMTX"}, {"EXF", "FITE"}, {"FXF", "FITF"}, {"T5F", "FIT5"}, {"GBF", "FIGB"},
    {"CPF", "FICP"}, {"GDF", "FIGD"},  {"MSF", "FIMS"}, {"GTF", "FIGT"}, {"XIF", "FIXI"}, {"TGF", "FITG"},
    {"RTF", "FIRT"}, {"RHF", "FIRH"},  {"TJF", "FITJ"}, {"I5F", "FII5"}, {"XEF", "FIXE"}, {"BTF", "FIBT"},
    {"XJF", "FIXJ"}, {"SPF", "FISP"},  {"UDF", "FIUD"}, {"XAF", "FIXA"}, {"XBF", "FIXB"}, {"BRF", "FIBR"},
    {"UNF", "FIUN"}, {"G2F", "FIG2"},  {"E4F", "FIE4"},
};

// Index options: short code -> long id of the underlying future.
constexpr IdPair kOptIds[] = {
    {"TXO", "FITX"}, {"TEO", "FITE"}, {"TFO", "FITF"}, {"MSO", "FIMS"},
    {"XIO", "FIXI"}, {"GTO", "FIGT"}, {"TGO", "FITG"},
};

// Exact money for the tables: 0.05_cur is read from the literal's digits,
// never through a double, so bands and steps compare exactly.
consteval Currency operator""_cur(const char* s)
{
    int64_t raw = 0;
    int fracDigits = -1;
    for (; *s; ++s) {
        if (*s == '.' && fracDigits < 0) {
            fracDigits = 0;
            continue;
        }
        // A throw reached during compile-time evaluation stops the build, so a malformed or too
        // fine table entry cannot get into the program.
        if (*s < '0' || *s > '9' || fracDigits >= 4) throw "not a plain decimal of at most four places";
        raw = raw * 10 + (*s - '0');
        if (fracDigits >= 0) ++fracDigits;
    }
    // Pads to four decimals so that literals share one scale: 0.05 arrives here as 5 with two
    // decimals and leaves as 500, while 1 leaves as 10000.
    for (int d = fracDigits < 0 ? 0 : fracDigits; d < 4; ++d) raw *= 10;
    return Currency::fromRaw(raw);
}

struct FixedTick {
    const char* longId;
    Currency step;
};
constexpr FixedTick kFtrTicks[] = {
    {"FITX", 1_cur},      {"FIMTX", 1_cur},     {"FIT5", 1_cur},      {"FIXI", 1_cur},      {"FII5", 1_cur},
    {"FIUD", 1_cur},      {"FIG2", 1_cur},      {"FIUN", 1_cur},      {"FIBT", 1_cur},      {"FIE4", 1_cur},
    {"FITE", 0.05_cur},   {"FIGT", 0.05_cur},   {"FITF", 0.2_cur},    {"FIGB", 0.005_cur},  {"FICP", 0.005_cur},
    {"FIGD", 0.1_cur},    {"FIMS", 0.1_cur},    {"FIRH", 0.0001_cur}, {"FIRT", 0.0001_cur}, {"FIXE", 0.0001_cur},
    {"FIXA", 0.0001_cur}, {"FIXB", 0.0001_cur}, {"FITJ", 0.25_cur},   {"FISP", 0.25_cur},   {"FITG", 0.5_cur},
    {"FIBR", 0.5_cur},    {"FIXJ", 0.01_cur},
};

// A tiered tick: below bounds[i] the tick is ticks[i]; at or above the last
// bound the last tick.
struct TickTier {
    // Number of bounds in use. ticks needs one entry more than this, for prices at or above the
    // last bound.
    int count;
    Currency bounds[5];
    Currency ticks[6];
};
constexpr TickTier kTierIndex{4, {10_cur, 50_cur, 500_cur, 1000_cur}, {0.1_cur, 0.5_cur, 1_cur, 5_cur, 10_cur}};
constexpr TickTier kTierTEO{4, {0.5_cur, 2.5_cur, 25_cur, 50_cur}, {0.005_cur, 0.025_cur, 0.05_cur, 0.25_cur, 0.5_cur}};
constexpr TickTier kTierTFO{4, {2_cur, 10_cur, 100_cur, 200_cur}, {0.02_cur, 0.1_cur, 0.2_cur, 1_cur, 2_cur}};
constexpr TickTier kTierXIO{4, {20_cur, 100_cur, 1000_cur, 2000_cur}, {0.2_cur, 1_cur, 2_cur, 10_cur, 20_cur}};
constexpr TickTier kTierStkOpt{
    5, {5_cur, 15_cur, 50_cur, 150_cur, 1000_cur}, {0.01_cur, 0.05_cur, 0.1_cur, 0.5_cur, 1_cur, 5_cur}};

Currency TierTick(const TickTier& t, Currency p)
{
    // Bounds must ascend, because the first one above the price wins. With kTierIndex a price of
    // 10 is not below 10 but is below 50, so the tick is 0.5.
    for (int i = 0; i < t.count; ++i)
        if (p < t.bounds[i]) return t.ticks[i];
    return t.ticks[t.count];
}

// Products whose option symbol carries the whole-number strike.
constexpr const char* kWholeStrikeOpts[] = {
    "TXO", "TX1", "TX2", "TX3", "TX4", "TX5", "TFO", "XIO", "TGO",
};

int64_t Pow10(int n)
{
    int64_t r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

// The tables as hashes: these conversions run for every feed message.
template <size_t N>
QHash<QString, QString> MapOf(const IdPair (&pairs)[N], bool reverse)
{
    QHash<QString, QString> m;
    for (const auto& p : pairs) {
        const QString s = QLatin1String(p.shortCode), l = QLatin1String(p.longId);
        // A table that gets reversed needs unique long ids, or a later pair would overwrite an
        // earlier one.
        if (reverse) m.insert(l, s);
        else m.insert(s, l);
    }
    return m;
}
const QHash<QString, QString>& FtrShortToLong()
{
    // Built once on the first call, with thread-safe initialization, then handed out by reference.
    static const auto m = MapOf(kFtrIds, false);
    return m;
}
const QHash<QString, QString>& FtrLongToShort()
{
    static const auto m = MapOf(kFtrIds, true);
    return m;
}
const QHash<QString, QString>& OptShortToLong()
{
    static const auto m = MapOf(kOptIds, false);
    return m;
}

} // namespace

QString NewId3ToId(const QString& newId3)
{
    if (newId3.size() < 3) return QString();
    QString id;
    // A third letter O selects the option table, except after MX, where it is treated as a series
    // character: MXO becomes FIMTXO.
    if (newId3.at(2) == u'O' && !newId3.startsWith(u"MX")) {
        id = OptShortToLong().value(newId3);
        if (id.isEmpty()) id = QStringLiteral("FI") + newId3;
    } else {
        id = FtrShortToLong().value(newId3);
        if (id.isEmpty()) {
            // Mini contracts of other months' series: MX1 -> FIMTX1.
            if (newId3.startsWith(u"MX") && newId3.at(2) != u'F') id = QStringLiteral("FIMTX") + newId3.at(2);
            else id = QStringLiteral("FI") + newId3;
        }
    }
    // Pads short ids with spaces and cuts longer ones, so the result has a fixed width.
    return id.leftJustified(FtrIdWidth, u' ', true);
}

// Expects the id without padding, since the comparisons and the hash lookup are exact. Ids
// containing a slash come back unchanged.
QString IdToNewId3(const QString& id)
{
    if (id.contains(u'/')) return id;
    if (id == u"FITX") return QStringLiteral("TXF");
    if (id == u"FIMTX") return QStringLiteral("MXF");
    // Must follow the exact FIMTX test, which would otherwise end here as MXX. FIMTX1 gives MX1.
    if (id.contains(u"FIMTX")) return QStringLiteral("MX") + id.right(1);
    const QString mapped = FtrLongToShort().value(id);
    if (!mapped.isEmpty()) return mapped;
    // Undoes the FI prefix for ids outside the table: FICDF gives CDF, and a two-character
    // remainder gets an F appended.
    QString code = id.mid(2, 3).trimmed();
    if (code.size() == 2) code += u'F';
    return code;
}

QString MonthCodeToYYYYMM(const QString& monthCode)
{
    if (monthCode.size() < 2) return QString();
    const int letter = monthCode.at(0).unicode() - 'A';
    // Characters below "A" would give no month at all.
    if (letter < 0) return QString();
    // The modulo lets call and put letters share months: C is 2 and O is 14, and both give March.
    const int month = letter % 12 + 1;
    const QChar d = monthCode.at(1);
    const int digit = (d >= u'0' && d <= u'9') ? d.unicode() - '0' : 0;

    // The year comes from the UTC+8 date, not from the machine date that MonthFromNow uses.
    const int y = DecodeDate(TodayUtc8()).year;
    const int decade = y - y % 10;
    int year;
    // One digit has to be placed in a decade. In a year ending in 9, other digits move to the next
    // decade, so 0 read in 2029 means 2030; otherwise the current decade is kept.
    if (digit == y % 10) year = y;
    else if (y % 10 == 9) year = decade + 10 + digit;
    else year = decade + digit;
    return QString::asprintf("%4.4d%2.2d", year, month);
}

QString YYYYMMToMY(const QString& yyyymm)
{
    if (yyyymm.size() < 6) return QString();
    bool ok = false;
    const int mm = yyyymm.mid(4, 2).toInt(&ok);
    if (!ok || mm < 1 || mm > 12) return QString();
    // Month letter plus last year digit: 202503 gives C5.
    return QChar(u'A' + mm - 1) + yyyymm.mid(3, 1);
}

QString NewIdToId20YYYYMM(const QString& newId)
{
    const QString product = NewId3ToId(newId.left(3));
    const qsizetype p = newId.indexOf(u'/');
    if (p < 0) return product + MonthCodeToYYYYMM(newId.right(2));
    const QString nearMonth = MonthCodeToYYYYMM(p >= 2 ? newId.mid(p - 2, 2) : QString());
    const QString after = newId.mid(p + 1);
    // At most two characters after the slash are a bare month, so the far leg reuses the near
    // product, as in TXFC5/D5. Anything longer brings its own product code.
    if (after.size() <= 2) return product + nearMonth + u'/' + product + MonthCodeToYYYYMM(newId.right(2));
    return product + nearMonth + u'/' + NewId3ToId(after.left(3)) + MonthCodeToYYYYMM(newId.right(2));
}

QString GetOptId10(const QString& newId3, const QString& yyyymm, TCP cp, const QString& spLocator, Currency strike)
{
    if (newId3.size() != 3 || yyyymm.size() != 6) return QString();
    bool ok = false;
    const int mm = yyyymm.mid(4, 2).toInt(&ok);
    if (!ok || mm < 1 || mm > 12) return QString();
    const QChar yearDigit = yyyymm.at(3);
    if (!yearDigit.isDigit()) return QString();
    // Calls use A to L and puts M to X, the ranges MonthCodeToYYYYMM folds back together.
    const QChar monthLetter((cp == cpCall ? u'A' : u'M') + mm - 1);

    // Strike digits, computed on the exact scaled value.
    const int64_t raw = strike.raw();
    int64_t n;
    bool whole = false;
    for (const char* code : kWholeStrikeOpts)
        if (newId3 == QLatin1String(code)) {
            whole = true;
            break;
        }
    if (whole) {
        n = raw / Currency::Scale;
    } else {
        bool lok = false;
        int l = spLocator.trimmed().toInt(&lok);
        // A missing, unreadable or negative locator counts as one decimal.
        if (!lok || l < 0) l = 1;
        if (l > 9) l = 9;
        // Multiplies before dividing to keep the decimals: strike 52.5 with two places gives 5250.
        // The 128-bit product leaves room for nine places, where 64 bits could overflow.
        n = int64_t(__int128(raw) * Pow10(l) / Currency::Scale);
        if (newId3 == u"RTO" || newId3 == u"RHO") n = int64_t(__int128(raw) * 100 / Currency::Scale);
    }
    // The strike is zero-filled to five digits, which makes ten characters: a March 2025 TXO put
    // at 18000 becomes TXO18000O5.
    return newId3 + QString::asprintf("%5.5lld", static_cast<long long>(n)) + monthLetter + yearDigit;
}

// Leaves step untouched when it returns false, so check the result before using it.
bool FtrFixedPriceStep(const QString& id, Currency& step)
{
    for (const auto& t : kFtrTicks)
        if (id == QLatin1String(t.longId)) {
            step = t.step;
            return true;
        }
    return false;
}

Currency FtrVariablePriceStep(const QString& id, const QString& name, Currency price, bool isSpread)
{
    // Whole units decide, cut toward zero.
    const int64_t p = price.raw() / Currency::Scale;
    if (name.contains(u"ETF")) {
        if (p < 50) return 0.01_cur;
        if (p <= 100000) return 0.05_cur;
        return 1_cur;
    }
    if (id.size() == 5) {
        const QChar last = id.at(4);
        if (last == u'F' || (last >= u'1' && last <= u'9')) {
            // Tested before the bands, so a spread gets the finest step whatever its price.
            if (isSpread) return 0.01_cur;
            if (p < 10) return 0.01_cur;
            if (p < 50) return 0.05_cur;
            if (p < 100) return 0.1_cur;
            if (p < 500) return 0.5_cur;
            if (p < 1000) return 1_cur;
            if (p <= 100000) return 5_cur;
            return 1_cur;
        }
    }
    return 1_cur;
}

Currency OptPriceStepById(const QString& id, Currency price)
{
    // Takes the short code, unlike the futures functions above. The prefix test also covers the
    // TX1 to TX5 series.
    if (id.startsWith(u"TX")) return TierTick(kTierIndex, price);
    if (id == u"TEO" || id == u"MSO" || id == u"GTO") return TierTick(kTierTEO, price);
    if (id == u"TFO") return TierTick(kTierTFO, price);
    if (id == u"XIO") return TierTick(kTierXIO, price);
    if (id == u"TGO") return 0.5_cur;
    if (id == u"RTO" || id == u"RHO") return 0.0001_cur;
    // Codes not matched above share the stock option bands.
    return TierTick(kTierStkOpt, price);
}

Currency RoundToPriceStep(Currency step, Currency price)
{
    // A zero or negative step means no rounding, and also keeps the modulo below from dividing by
    // zero.
    if (step.raw() <= 0) return price;
    // Decimals of the step as printed; at most the four a Currency holds.
    const QString s = step.toString();
    const qsizetype dot = s.indexOf(u'.');
    const int k = dot < 0 ? 0 : int(s.size() - dot - 1);
    const int64_t unit = Pow10(4 - k); // raw units per 10^-k

    // Work on the magnitude so a negative (spread) price rounds like its
    // mirror image instead of always toward zero.
    const bool neg = price.raw() < 0;
    const int64_t a = neg ? -price.raw() : price.raw();
    // Half up to k decimals; exact on the scaled integer.
    const int64_t p = (a + unit / 2) / unit;
    const int64_t st = step.raw() / unit;
    const int64_t r = p % st;
    // A remainder of exactly half goes to the lower multiple: price 15 with step 10 gives 10. With
    // step 0.05, 12.37 leaves 0.02 over and becomes 12.35.
    const int64_t q = (2 * r <= st) ? p - r : p - r + st;
    const int64_t out = q * unit;
    return Currency::fromRaw(neg ? -out : out);
}

TDateTime MachineToday()
{
    // The nearest-month requests count from the machine's calendar date.
    return DateOf(NowLocal());
}

// Only year and month survive, and the year carries over: three months after November 2024 is
// 202502.
QString MonthAfter(TDateTime day, int months)
{
    const DateParts dp = DecodeDate(IncMonth(day, months));
    return QString::asprintf("%4.4d%2.2d", dp.year, dp.month);
}

QString MonthFromNow(int months) { return MonthAfter(MachineToday(), months); }

// Zero tells the caller that the character carries no rank.
int NearestRankOf(QChar c)
{
    if (c == u'&') return 1;
    if (c == u'@') return 2;
    return 0;
}
