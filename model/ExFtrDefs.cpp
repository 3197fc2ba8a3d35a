/*
 * Computes and formats futures prices quoted in fractions of a point, and maps products of one
 * exchange to those of another. A fraction price stores its numerator in the three decimals, so it
 * is split into points and fractions before any arithmetic. The base pBase says how many fractions
 * make a point; zero or less means an ordinary decimal price. The maps are keyed by exchange and
 * commodity padded to a fixed width, and each lookup must use a key built the same way.
 */
#include "ExFtrDefs.h"

#include <QLocale>
#include <cstdlib>
#include "PubLib.h"

TExFtrMapping* ExFtrMapping = nullptr;

namespace {

// Three decimals hold the fraction count of a fraction price.
constexpr int64_t FracUnit = Currency::Scale / 1000;
constexpr int ThirtySecond = 32;
// Decimals beyond the price's own precision say nothing.
constexpr int MaxSubFracDecimals = 4;

// The fewest digits that read back as the same double; very small or large values come out with an
// exponent.
QString ShortestDecimal(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Decimals needed to write 1/m (0.5 -> 1, 0.25 -> 2, 0.125 -> 3).
int DecimalsOfReciprocal(int64_t m)
{
    const QString text = ShortestDecimal(1.0 / double(m));
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // In exponent form the characters after the point do not count the decimals, so the limit is
    // used.
    if (text.contains(QLatin1Char('e'))) return MaxSubFracDecimals;
    const int n = dot < 0 ? 0 : int(text.size() - dot - 1);
    return std::min(n, MaxSubFracDecimals);
}

} // namespace

// 110.165 gives 110 points and 165 fractions, whatever the base. Division cuts toward zero, so a
// negative price yields two parts that are not positive.
TExFracPrice SplitExPrice(Currency price)
{
    TExFracPrice p;
    p.Points = price.raw() / Currency::Scale;
    p.Fracs = (price.raw() % Currency::Scale) / FracUnit;
    return p;
}

QString ExPriceByPtr(int n, Currency price, Currency tkpnt, int pBase)
{
    if (pBase <= 0) return (price + tkpnt * int64_t(n)).toString();

    const TExFracPrice p = SplitExPrice(price);
    const int64_t t = tkpnt.raw() / Currency::Scale;
    // Everything is counted in fractions so that ticks carry over into points: base 32, price
    // 110.031, tick 1 and n = 2 give 2 + 31 + 3520 = 3553, which is 111 points and 1 fraction,
    // written 111'01.
    const int64_t l = int64_t(n) * t + p.Fracs + p.Points * pBase;
    const int64_t points = l / pBase;
    const int64_t f = l % pBase;

    // Bases that are not multiples of 32 are written as decimals: 5 points and 4 fractions of base
    // 8 become 5.5.
    if (pBase < ThirtySecond || pBase % ThirtySecond != 0)
        return ShortestDecimal(double(points) + double(f) / double(pBase));

    const QString head = QString::number(points) + QLatin1Char('\'');
    if (pBase == ThirtySecond) return head + QString::number(f).rightJustified(2, QLatin1Char('0'));

    // Each 32nd has m parts. With base 128, m is 4, so 70 fractions are 17 whole 32nds and 2
    // parts, 0.50, and 110 points read 110'17.50.
    const int64_t m = pBase / ThirtySecond;
    const int decimals = DecimalsOfReciprocal(m);
    const QString part = QString::number(double(std::llabs(f % m)) / double(m), 'f', decimals);
    const qsizetype dot = part.indexOf(QLatin1Char('.'));
    return head + QString::number(f / m).rightJustified(2, QLatin1Char('0')) + QLatin1Char('.')
        + (dot < 0 ? part : part.mid(dot + 1));
}

double ExCalcPrice(Currency price, int pBase)
{
    if (pBase <= 0) return price.toDouble();
    const TExFracPrice p = SplitExPrice(price);
    return double(p.Points) + double(p.Fracs) / double(pBase);
}

// ---- Id maps --------------------------------------------------------------

QString MapKey(const QString& exchange, const QString& commodity)
{
    // Padding keeps the two parts from running together: without it "AB" + "C" and "A" + "BC"
    // would share a key.
    return PadRight(exchange, MapKeyPartWidth, QLatin1Char(' '))
        + PadRight(commodity, MapKeyPartWidth, QLatin1Char(' '));
}

// The first three characters are the exchange and up to six more the commodity; anything after
// them is ignored.
QString MapKeyOfProductId(const QString& productId)
{
    return MapKey(productId.left(3), productId.mid(3, 6));
}

namespace {
// Empty or unreadable text counts as 1, but a written 0 stays 0.
int IntOrOne(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 1;
}
} // namespace

// A repeated source keeps its row, along with the Mul and Method first given. Only the destination
// is replaced, and a blank commodity leaves even that alone.
void TMappings::AddMapping(const QString& srcExchange, const QString& srcCommodity,
                           const QString& dstExchange, const QString& dstCommodity,
                           const QString& mulText, const QString& methodText)
{
    const QString key = MapKey(srcExchange, srcCommodity);
    if (TMapping* row = rows_.findObject(key)) {
        if (!dstCommodity.trimmed().isEmpty()) {
            row->Exchange = dstExchange;
            row->Commodity = dstCommodity;
        }
        return;
    }
    auto* row = new TMapping;
    row->sourceId = key;
    row->Exchange = dstExchange;
    row->Commodity = dstCommodity;
    row->Mul = IntOrOne(mulText);
    row->Method = IntOrOne(methodText);
    rows_.add(key, row);
}

// The id must be in the padded form MapKey builds; an unknown one gives null.
TMapping* TMappings::FindMappingById(const QString& aSourceId) const
{
    return rows_.findObject(aSourceId);
}
